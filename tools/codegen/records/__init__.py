"""Records and enumerations: one folder of schema files for each domain."""

from pathlib import Path

from . import layout
from .check import check
from .emit import emit
from .parse import parse


def output_names(schemas: Path) -> list[str]:
    return layout.output_names(layout.schema_files(schemas))


def generate(schemas: Path) -> dict[str, str]:
    schema = parse(layout.schema_files(schemas), schemas / layout.TEXT_ORDER_FILE)
    check(schema)
    return emit(schema)
