"""The rules that a parsed schema must meet before any C++ is written."""

import math
from graphlib import CycleError, TopologicalSorter
from pathlib import Path

from ..schema import Place, SchemaError
from .model import FIELD_IDS_PER_RECORD, Enumeration, Member, Record, Schema

_INT32 = range(-(2**31), 2**31)
_INT64 = range(-(2**63), 2**63)
_TYPE_IDS = range(1, _INT32.stop // FIELD_IDS_PER_RECORD)
_KEY_CODES = {"Bool", "Int", "Long", "Enum", "String"}


def check(schema: Schema) -> None:
    for enumeration in schema.enumerations.values():
        _check_enumeration(enumeration)
    _check_text_order(schema)
    _check_type_ids(schema)
    for record in schema.records.values():
        _check_base(schema, record)
        _check_members(schema, record)
        _check_key(schema, record)
    _check_definition_order(schema)


def _check_int32(place: Place, what: str, value: int) -> None:
    _check_range(place, what, value, _INT32)


def _check_range(place: Place, what: str, value: int, bits: range) -> None:
    if value not in bits:
        raise SchemaError(place, f"{what} {value} does not fit {bits.stop.bit_length()} bits")


def _check_enumeration(enumeration: Enumeration) -> None:
    # A value may come twice, and its later label wins; a name may not.
    names = set()
    for value in enumeration.values:
        _check_int32(value.place, "value", value.value)
        if value.name and value.name in names:
            raise SchemaError(value.place, "declared twice")
        names.add(value.name)


def _check_text_order(schema: Schema) -> None:
    order = schema.text_order
    listed = set()
    for name in order.names:
        enumeration = schema.enumerations.get(name)
        if enumeration is None:
            raise SchemaError(order.place, f"'{name}' is no enumeration")
        if not enumeration.values:
            raise SchemaError(order.place, f"{name} has no values to register")
        if name in listed:
            raise SchemaError(order.place, f"{name} comes twice")
        listed.add(name)
    for enumeration in schema.enumerations.values():
        if enumeration.values and enumeration.name not in listed:
            raise SchemaError(enumeration.place, f"has no place in the order of {order.place.file}")


def _check_type_ids(schema: Schema) -> None:
    owners: dict[int, Record] = {}
    for record in schema.records.values():
        if record.id not in _TYPE_IDS:
            raise SchemaError(record.place, f"id {record.id} is outside {_TYPE_IDS[0]} to {_TYPE_IDS[-1]}")
        if (owner := owners.setdefault(record.id, record)) is not record:
            raise SchemaError(record.place, f"id {record.id} already belongs to {owner.name}")


def _check_base(schema: Schema, record: Record) -> None:
    if record.base is None:
        return
    base = schema.records.get(record.base)
    if base is None:
        raise SchemaError(record.place, f"unknown base '{record.base}'")
    if base.base:
        raise SchemaError(record.place, f"base {base.name} is itself derived, and the compact form has two levels")
    if base.id > record.id:
        raise SchemaError(record.place, f"base {base.name} has a higher id and would be registered later")


def _check_members(schema: Schema, record: Record) -> None:
    if len(record.members) >= FIELD_IDS_PER_RECORD:
        raise SchemaError(record.place, f"more than {FIELD_IDS_PER_RECORD - 1} members")
    names = [member.name for member in schema.members_with_inherited(record)]
    for member in record.members:
        if names.count(member.name) > 1:
            raise SchemaError(member.place, "declared twice")
        _check_default(member)
        _check_display(member)


def _check_display(member: Member) -> None:
    """A number out of range would otherwise stop the compiler, with a message that names no schema."""
    _check_int32(member.place, "format", member.format)
    for option in member.options:
        _check_int32(member.place, "option", option)
    for name, paths in member.attributes.items():
        if [] in paths:
            raise SchemaError(member.place, f"attribute '{name}' has an empty path")
        for path in paths:
            for field_id in path:
                _check_int32(member.place, "field id", field_id)
    if member.precision is not None and not math.isfinite(member.precision):
        raise SchemaError(member.place, "the precision must be finite")


def _check_default(member: Member) -> None:
    if member.default is None:
        return
    if member.type.code in ("Int", "Enum"):
        _check_int32(member.place, "default", member.default)
    if member.type.code == "Long":
        _check_range(member.place, "default", member.default, _INT64)
    if member.type.code == "Double" and not math.isfinite(member.default):
        raise SchemaError(member.place, "the default must be finite")


def _check_key(schema: Schema, record: Record) -> None:
    types = {member.name: member.type for member in schema.members_with_inherited(record)}
    for name in record.key:
        if name not in types:
            raise SchemaError(record.place, f"the key names '{name}', which is no member")
        part = types[name]
        is_one_record = part.code == "Object" and (part.embeds or part.points_to)
        if part.code not in _KEY_CODES and not is_one_record:
            raise SchemaError(record.place.child(name), f"a member of type '{part.text}' cannot be part of a key")


def _check_definition_order(schema: Schema) -> None:
    """A base or a record held by value must be defined first: among the records, and among their headers."""
    try:
        TopologicalSorter({record.name: record.needs() for record in schema.records.values()}).prepare()
    except CycleError as error:
        cycle = error.args[1]
        raise SchemaError(schema.records[cycle[0]].place, f"contains itself: {' in '.join(cycle)}") from error

    includes: dict[Path, set[Path]] = {file: set() for file in schema.files}
    for record in schema.records.values():
        needed = {schema.records[name].place.file for name in record.needs()}
        includes[record.place.file] |= needed - {record.place.file}
    try:
        TopologicalSorter(includes).prepare()
    except CycleError as error:
        cycle = error.args[1]
        names = ", ".join(file.name for file in cycle[1:])
        raise SchemaError(Place(cycle[0]), f"these files need each other's records: {names}") from error
