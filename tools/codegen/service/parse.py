"""A service's schema file into the model. Refuses whatever would not compile, or not travel."""

from pathlib import Path

from ..schema import SchemaError, Table
from .model import TYPES, Method, Push, Service, Value

# The generated operations have arguments and variables of these names.
_RESERVED = {"callback", "compression", "errorInfo"}


def parse(file: Path) -> Service:
    table = Table.load(file)
    service = Service(
        file=file,
        name=table.take_identifier("service"),
        doc=table.take("doc", str, ""),
        methods=[_method(name, entry) for name, entry in table.take_table("methods").take_declarations()],
        pushes=[_push(name, entry) for name, entry in table.take_table("pushes").take_declarations()],
    )
    table.finish()
    return service


def _method(name: str, table: Table) -> Method:
    method = Method(name, table.take("doc", str, ""), _values(table, "request"), _received_values(table, "reply"))
    table.finish()
    for value in method.request:
        place = table.place.child(value.name)
        if value.writer is None:
            raise SchemaError(place, f"a '{value.type.text}' cannot be sent under this name")
        if value.name in ["params", *(field.name for field in method.reply)]:
            raise SchemaError(place, "a parameter cannot have this name, or that of a reply field")
    return method


def _push(name: str, table: Table) -> Push:
    if not name.startswith("push"):
        raise SchemaError(table.place, "the name of a push starts with 'push'")
    push = Push(name, table.take("doc", str, ""), _received_values(table, "fields"))
    table.finish()
    return push


def _received_values(table: Table, key: str) -> list[Value]:
    values = _values(table, key)
    for value in values:
        if not value.type.readable:
            raise SchemaError(table.place.child(value.name), f"a '{value.type.text}' cannot be received")
    return values


def _values(table: Table, key: str) -> list[Value]:
    entries = table.take_table(key)
    values = []
    for name in entries.keys():
        text = entries.take(name, str)
        if not name.isidentifier() or name in _RESERVED:
            raise SchemaError(table.place.child(name), "a value cannot have this name")
        if text not in TYPES:
            raise SchemaError(table.place.child(name), f"unknown type '{text}'")
        values.append(Value(name, TYPES[text]))
    return values
