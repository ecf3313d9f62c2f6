"""Strict reading of TOML tables, with errors that say where the mistake is."""

import re
import tomllib
from dataclasses import dataclass
from pathlib import Path
from typing import Any, Iterator, get_args, get_origin

_REQUIRED = object()
_IDENTIFIER = re.compile(r"[A-Za-z][A-Za-z0-9_]*")


@dataclass(frozen=True)
class Place:
    """A schema file and the names that lead to a declaration in it."""

    file: Path
    names: tuple[str, ...] = ()

    def child(self, name: str) -> "Place":
        return Place(self.file, (*self.names, name))

    def __str__(self) -> str:
        return f"{self.file}: {'.'.join(self.names)}" if self.names else str(self.file)


class SchemaError(Exception):
    def __init__(self, place: Place, problem: str):
        super().__init__(f"{place}: error: {problem}")


def _has_type(value: Any, expected: Any) -> bool:
    """Exact, because isinstance takes a bool for an int. `expected` may be a list[...] or a union."""
    if get_origin(expected) is list:
        return type(value) is list and all(_has_type(item, get_args(expected)[0]) for item in value)
    return expected is object or type(value) in (get_args(expected) or (expected,))


class Table:
    """A TOML table whose entries are taken one by one; `finish` refuses those that are left."""

    def __init__(self, place: Place, entries: dict[str, Any]):
        self.place = place
        self._entries = dict(entries)

    @classmethod
    def load(cls, file: Path) -> "Table":
        try:
            return cls(Place(file), tomllib.loads(file.read_text(encoding="utf-8")))
        except (tomllib.TOMLDecodeError, UnicodeDecodeError) as error:
            raise SchemaError(Place(file), str(error)) from error

    def __contains__(self, key: str) -> bool:
        return key in self._entries

    def keys(self) -> list[str]:
        return list(self._entries)

    def take(self, key: str, expected: Any, default: Any = _REQUIRED) -> Any:
        if key not in self._entries:
            if default is _REQUIRED:
                raise SchemaError(self.place, f"'{key}' is missing")
            return default
        value = self._entries.pop(key)
        if not _has_type(value, expected):
            wanted = expected.__name__ if type(expected) is type else str(expected)
            raise SchemaError(self.place, f"'{key}' must be of type {wanted}, not {value!r}")
        return value

    def take_identifier(self, key: str, default: Any = _REQUIRED) -> Any:
        name = self.take(key, str, default)
        return name if name is default else self._identifier(name)

    def take_text(self, key: str, default: Any = _REQUIRED) -> str:
        """A text that the library holds as GBK bytes."""
        text = self.take(key, str, default)
        try:
            text.encode("gbk")
        except UnicodeEncodeError as error:
            raise SchemaError(self.place, f"'{key}' holds {text[error.start]!r}, which GBK lacks") from error
        return text

    def take_table(self, key: str) -> "Table":
        """An optional sub-table."""
        return Table(self.place.child(key), self.take(key, dict, {}))

    def take_rows(self, key: str) -> Iterator["Table"]:
        """An optional array of tables. Errors call a row by its `name`, or else by its position."""
        for position, row in enumerate(self.take(key, list[dict], [])):
            yield Table(self.place.child(str(row.get("name", f"{key}[{position}]"))), row)

    def take_declarations(self) -> Iterator[tuple[str, "Table"]]:
        """Every entry, as a sub-table under an identifier."""
        for name in self.keys():
            yield self._identifier(name), self.take_table(name)

    def finish(self) -> None:
        if self._entries:
            raise SchemaError(self.place, f"unknown entry '{self.keys()[0]}'")

    def _identifier(self, name: str) -> str:
        if not _IDENTIFIER.fullmatch(name):
            raise SchemaError(self.place, f"'{name}' is not an identifier")
        return name
