"""Which C++ file comes from which schema file.

A header for each schema keeps includes narrow. A source for each domain keeps the build short, since
the codec templates are then instantiated a few times only.
"""

from pathlib import Path

FORWARD_HEADER = "records/RecordsFwd.h"
UMBRELLA_HEADER = "records/Records.h"
CATALOG_SOURCE = "records/Catalog.cpp"

# Its files declare enumerations only, and so need no source of their own.
ENUM_DOMAIN = "enums"

# Beside them, and no schema: the order in which the enumerations' texts are registered.
TEXT_ORDER_FILE = Path(ENUM_DOMAIN, "registration.toml")


def schema_files(folder: Path) -> list[Path]:
    return sorted(file for file in folder.glob("*/*.toml") if file != folder / TEXT_ORDER_FILE)


def domain_of(file: Path) -> str:
    return file.parent.name


def record_domains(files: list[Path]) -> list[str]:
    return sorted({domain_of(file) for file in files} - {ENUM_DOMAIN})


def header_of(file: Path) -> str:
    """orders/order_command.toml gives records/orders/OrderCommand.h."""
    return f"records/{domain_of(file)}/{_pascal_case(file.stem)}.h"


def source_of(domain: str) -> str:
    return f"records/{domain}/{_pascal_case(domain)}.cpp"


def output_names(files: list[Path]) -> list[str]:
    return [
        FORWARD_HEADER,
        UMBRELLA_HEADER,
        CATALOG_SOURCE,
        *map(header_of, files),
        *map(source_of, record_domains(files)),
    ]


def _pascal_case(name: str) -> str:
    return "".join(word.capitalize() for word in name.split("_"))
