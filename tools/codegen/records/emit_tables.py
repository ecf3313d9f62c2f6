"""The constant tables from which the descriptors and the registry are filled at start-up."""

from .. import cpp
from .model import Member, Record, Schema


def type_name(member: Member) -> str:
    """The declared type as one would write it inside the namespace."""
    return member.type.text.replace(f"{cpp.NAMESPACE}::", "").replace("< ", "<").replace(" >", ">")


def member_table_name(record: Record) -> str:
    return f"k{record.name}Members"


def member_table(record: Record) -> list[str]:
    if not record.members:
        return []
    codecs = [f"using {_codec(record, m)} = MemberCodec<{type_name(m)}>;" for m in record.members]
    rows = [line for member in record.members for line in _member_row(record, member)]
    attributes = [_attribute_table(record, member) for member in record.members if member.attributes]
    return cpp.namespace("", [codecs, *attributes, _array("MemberDeclaration", member_table_name(record), rows)])


def catalog(schema: Schema) -> list[list[str]]:
    """The definitions of what records/Catalog.h declares."""
    records = sorted(schema.records.values(), key=lambda record: record.id)
    record_rows = [f"{{{record.name}::kTypeId, &{record.name}::registerTypeInfo}}," for record in records]
    text_rows = [
        f'{{"{cpp.NAMESPACE}::{name}", {value.value}, {cpp.commented_literal(value.label)}}},'
        for name in schema.text_order.names
        for value in schema.enumerations[name].values
    ]
    tables = [_array("RecordEntry", "kRecords", record_rows), _array("EnumTextEntry", "kEnumTexts", text_rows)]
    return [
        cpp.namespace("", tables),
        ["std::span<const RecordEntry> recordCatalog()", "{", "    return kRecords;", "}"],
        ["std::span<const EnumTextEntry> enumTextCatalog()", "{", "    return kEnumTexts;", "}"],
    ]


def _array(element: str, name: str, rows: list[str]) -> list[str]:
    return [f"constexpr {element} {name}[] = {{", *cpp.indent(rows), "};"]


def _codec(record: Record, member: Member) -> str:
    return f"{record.name}_{member.name}"


def _attribute_table_name(record: Record, member: Member) -> str:
    return f"k{_codec(record, member)}Attributes"


def _attribute_table(record: Record, member: Member) -> list[str]:
    rows = [
        f"{{{cpp.string_literal(name)}, {cpp.braces(path)}}},"
        for name, paths in member.attributes.items()
        for path in paths or [[]]
    ]
    return _array("AttributePath", _attribute_table_name(record, member), rows)


def _member_row(record: Record, member: Member) -> list[str]:
    """A MemberDeclaration, without the fields that keep their default."""
    fields = {
        "name": cpp.string_literal(member.name),
        "type": cpp.string_literal(member.type.text),
        "code": f"TypeCode::{member.type.code}",
        "bind": f"bindMember<{_codec(record, member)}, &{record.name}::{member.name}>",
        "nestedTypeId": member.type.points_to and f"{member.type.points_to}::kTypeId",
        "labels": member.labels and cpp.commented_literal(member.labels),
        "flags": member.flags and cpp.string_literal(member.flags),
        "precision": member.precision is not None and str(member.precision),
        "format": member.format and hex(member.format),
        "options": member.options and cpp.braces(member.options),
        "attributes": member.attributes and _attribute_table_name(record, member),
    }
    return ["{", *cpp.indent(f".{field} = {value}," for field, value in fields.items() if value), "},"]
