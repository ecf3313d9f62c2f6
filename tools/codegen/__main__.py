"""Command line of the generator: python3 -m codegen KIND SCHEMAS OUTPUT, run from tools/.

Each kind of schema is a package with two functions:

    output_names(schemas) -> the files it writes, known from the schemas' file names alone
    generate(schemas)     -> those files' texts by name
"""

import argparse
import sys
from pathlib import Path

from . import records, service
from .schema import SchemaError

KINDS = {"records": records, "service": service}


def write_changed(folder: Path, files: dict[str, str]) -> None:
    """Leaves an unchanged file alone, so that the build does not compile it again."""
    for name, text in files.items():
        path = folder / name
        content = text.encode("utf-8")
        if not path.exists() or path.read_bytes() != content:
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(content)


def main() -> int:
    parser = argparse.ArgumentParser(prog="codegen", description="Generates C++ from TOML schemas.")
    parser.add_argument("kind", choices=KINDS)
    parser.add_argument("schemas", type=Path, help="where the schemas are")
    parser.add_argument("output", type=Path, help="the folder that receives the C++ files")
    parser.add_argument("--list", action="store_true", help="print the files' paths and write nothing")
    arguments = parser.parse_args()
    kind = KINDS[arguments.kind]

    if arguments.list:
        for name in kind.output_names(arguments.schemas):
            print(arguments.output / name)
        return 0
    try:
        write_changed(arguments.output, kind.generate(arguments.schemas))
    except SchemaError as error:
        print(error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
