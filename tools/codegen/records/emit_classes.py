"""The enumerations, the record classes and their operations."""

from .. import cpp
from . import emit_tables
from .model import Enumeration, Member, Record, Schema

# What a member starts as when its schema gives no default. Every other type has a constructor.
_IMPLICIT_DEFAULTS = {"Bool": "false", "Int": "kUnsetInt", "Long": "0", "Double": "kUnsetDouble"}


def enum_definition(enumeration: Enumeration) -> list[str]:
    enumerators = [f"{v.name} = {v.value},{_remark(v.label)}" for v in enumeration.values if v.name]
    opening = f"enum class {enumeration.name} : int {{"
    return [*cpp.doc_comment(enumeration.doc), opening, *cpp.indent(enumerators), "};"]


def forward_declaration(name: str) -> list[str]:
    return [f"class {name};", f"using {name}Ptr = std::shared_ptr<{name}>;"]


def class_definition(schema: Schema, record: Record) -> list[str]:
    overrides = ["const TypeInfo& getTypeInfo() const override;", "IDataPtr clone() const override;"]
    if _writes_key(record):
        overrides.append("std::ostream& writeKey(std::ostream& out) const override;")
    body = cpp.paragraphs([
        [f"static constexpr int kTypeId = {record.id};"],
        ["static void registerTypeInfo();"],
        overrides,
        [_data_member(schema, member) for member in record.members],
    ])
    opening = f"class {record.name} : public {record.base or 'IData'} {{"
    return [*cpp.doc_comment(record.doc), opening, "public:", *cpp.indent(body), "};"]


def operations(record: Record) -> list[list[str]]:
    name = record.name
    classes = f"{name}, {record.base}" if record.base else name
    table = emit_tables.member_table_name(record) if record.members else "{}"
    functions = {
        f"void {name}::registerTypeInfo()": f'registerRecord<{classes}>("{name}", {table});',
        f"const TypeInfo& {name}::getTypeInfo() const": f"return staticTypeInfo<{name}>();",
        f"IDataPtr {name}::clone() const": f"return std::make_shared<{name}>(*this);",
    }
    if _writes_key(record):
        functions[f"std::ostream& {name}::writeKey(std::ostream& out) const"] = (
            f"return writeKeyParts({', '.join(['out', *record.key])});" if record.key else "return out;"
        )
    return [[signature, "{", *cpp.indent([body]), "}"] for signature, body in functions.items()]


def _writes_key(record: Record) -> bool:
    """A derived record without a key of its own inherits its base's."""
    return bool(record.key) or record.base is None


def _data_member(schema: Schema, member: Member) -> str:
    value = _initial_value(schema, member)
    initializer = f" = {value}" if value else ""
    return f"{emit_tables.type_name(member)} {member.name}{initializer};{_remark(member.labels)}"


def _initial_value(schema: Schema, member: Member) -> str | None:
    if member.type.enumeration:
        return _enumerator(schema.enumerations[member.type.enumeration], member.default or 0)
    if member.default is None:
        return _IMPLICIT_DEFAULTS.get(member.type.code)
    match member.type.code:
        case "Bool":
            return "true" if member.default else "false"
        case "Double":
            return repr(float(member.default))
        case "String":
            return cpp.commented_literal(member.default)
        case _:
            return str(member.default)


def _enumerator(enumeration: Enumeration, number: int) -> str:
    name = next((value.name for value in enumeration.values if value.value == number and value.name), None)
    return f"{enumeration.name}::{name}" if name else f"{enumeration.name}{{{number}}}"


def _remark(label: str) -> str:
    return f" ///< {label}" if label else ""
