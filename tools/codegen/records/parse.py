"""Schema files into the model. Refuses what is malformed in itself; `check` looks at the whole."""

from pathlib import Path
from typing import Callable

from ..schema import Place, SchemaError, Table
from . import layout, member_types
from .model import Enumeration, EnumValue, Member, MemberType, Record, Schema, TextOrder

Resolver = Callable[[str], MemberType | None]

# The TOML type of a member's default, by type code. Other members cannot have one.
_DEFAULT_TYPES = {"Bool": bool, "Int": int, "Long": int, "Enum": int, "Double": int | float}


def parse(files: list[Path], text_order: Path) -> Schema:
    tables: dict[str, Table] = {}
    for file in files:
        for name, table in Table.load(file).take_declarations():
            if name in tables:
                raise SchemaError(table.place, f"already declared in {tables[name].place.file}")
            tables[name] = table

    enum_tables = {name: t for name, t in tables.items() if layout.domain_of(t.place.file) == layout.ENUM_DOMAIN}
    record_tables = {name: t for name, t in tables.items() if name not in enum_tables}

    def resolve(text: str) -> MemberType | None:
        return member_types.resolve(text, enum_tables, record_tables)

    return Schema(
        files=files,
        enumerations={name: _enumeration(name, table) for name, table in enum_tables.items()},
        records={name: _record(name, table, resolve) for name, table in record_tables.items()},
        text_order=_text_order(text_order),
    )


def _text_order(file: Path) -> TextOrder:
    """A missing file lists nothing, which `check` then refuses for each enumeration that has values."""
    if not file.exists():
        return TextOrder(Place(file), [])
    table = Table.load(file)
    order = TextOrder(table.place.child("order"), table.take("order", list[str]))
    table.finish()
    return order


def _enumeration(name: str, table: Table) -> Enumeration:
    enumeration = Enumeration(
        place=table.place,
        name=name,
        doc=table.take("doc", str, ""),
        values=[_enum_value(row) for row in table.take_rows("values")],
    )
    table.finish()
    return enumeration


def _enum_value(row: Table) -> EnumValue:
    value = EnumValue(
        place=row.place,
        value=row.take("value", int),
        name=row.take_identifier("name", None),
        label=row.take_text("label", ""),
    )
    row.finish()
    return value


def _record(name: str, table: Table, resolve: Resolver) -> Record:
    record = Record(
        place=table.place,
        name=name,
        id=table.take("id", int),
        base=table.take_identifier("base", None),
        doc=table.take("doc", str, ""),
        key=table.take("key", list[str], []),
        members=[_member(row, resolve) for row in table.take_rows("members")],
    )
    table.finish()
    return record


def _member(row: Table, resolve: Resolver) -> Member:
    type_text = row.take("type", str)
    member_type = resolve(type_text)
    if member_type is None:
        raise SchemaError(row.place, f"unknown type '{type_text}'")
    attributes = row.take_table("attributes")
    member = Member(
        place=row.place,
        name=row.take_identifier("name"),
        type=member_type,
        default=_default(row, member_type),
        labels=row.take_text("labels", ""),
        flags=row.take_text("flags", ""),
        precision=row.take("precision", int | float, None),
        format=row.take("format", int, 0),
        options=row.take("options", list[int], []),
        attributes={name: attributes.take(name, list[list[int]]) for name in attributes.keys()},
    )
    row.finish()
    return member


def _default(row: Table, member_type: MemberType) -> bool | int | float | str | None:
    if "default" not in row:
        return None
    if member_type.code == "String":
        return row.take_text("default")
    if member_type.code not in _DEFAULT_TYPES:
        raise SchemaError(row.place, f"a member of type '{member_type.text}' cannot have a default")
    return row.take("default", _DEFAULT_TYPES[member_type.code])
