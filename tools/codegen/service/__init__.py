"""The client stub of a remote service: one schema file gives one class."""

from pathlib import Path

from .emit import emit, file_names
from .parse import parse


def output_names(schema: Path) -> list[str]:
    return list(file_names(schema))


def generate(schema: Path) -> dict[str, str]:
    return emit(parse(schema))
