"""The constant tables from which the descriptors and the registry are filled at start-up."""

from .. import cpp
from .model import Member, Record, Schema


def type_name(member: Member) -> str:
    """The declared type as one would write it inside the namespace."""
    return member.type.text.replace(f"{cpp.NAMESPACE}::", "").replace("< ", "<").replace(" >", ">")


def member_table_name(record: Record) -> str:
    """The constant that describes the class's members to its registration."""
    return f"k{record.name}Tables"


def member_table(record: Record) -> list[str]:
    if not record.members:
        return []
    codecs = [f"using {_codec(record, m)} = MemberCodec<{type_name(m)}>;" for m in record.members]
    texts = _Texts()
    options: list[str] = []
    attributes: list[str] = []
    rows = [line for member in record.members for line in _member_row(member, texts, options, attributes)]
    binds = [f"bindMember<{_codec(record, m)}, &{record.name}::{m.name}>," for m in record.members]
    name = record.name
    tables = [
        [f"constexpr char k{name}Texts[] =", *cpp.indent(texts.literals()), ";"],
        _array("MemberDeclaration", f"k{name}Members", rows),
        _array("BindMember", f"k{name}Binds", binds),
    ]
    if options:
        tables.append(_array("int", f"k{name}Options", [", ".join(options) + ","]))
    if attributes:
        tables.append(_array("AttributePath", f"k{name}Attributes", attributes))
    spans = [
        f"std::string_view(k{name}Texts, sizeof k{name}Texts - 1)",
        f"k{name}Members",
        f"k{name}Binds",
        f"k{name}Options" if options else "{}",
        f"k{name}Attributes" if attributes else "{}",
    ]
    summary = [f"constexpr MemberTables {member_table_name(record)}{{", *cpp.indent(f"{span}," for span in spans), "};"]
    return cpp.namespace("", [codecs, *tables, summary])


class _Texts:
    """The texts of one class's declarations, each kept once, in one constant."""

    def __init__(self) -> None:
        self._places: dict[str, tuple[int, int]] = {}
        self._size = 0

    def place(self, text: str) -> str:
        """The text's offset and size in bytes among the others, as a DeclaredText."""
        if text not in self._places:
            size = len(text.encode("gbk"))
            self._places[text] = (self._size, size)
            self._size += size
        return cpp.braces(self._places[text])

    def literals(self) -> list[str]:
        return [cpp.commented_literal(text) for text in self._places]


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


def _entries(table: list[str], rows: list[str]) -> str:
    """Appends the rows to the table, and gives where they stand in it as DeclaredEntries."""
    first = len(table)
    table.extend(rows)
    return cpp.braces([first, len(rows)])


def _member_row(member: Member, texts: _Texts, options: list[str], attributes: list[str]) -> list[str]:
    """A MemberDeclaration, without the fields that keep their default."""
    paths = [
        f"{{{cpp.string_literal(name)}, {cpp.braces(path)}}},"
        for name, paths in member.attributes.items()
        for path in paths or [[]]
    ]
    fields = {
        "name": texts.place(member.name),
        "type": texts.place(member.type.text),
        "code": f"TypeCode::{member.type.code}",
        "nestedTypeId": member.type.points_to and f"{member.type.points_to}::kTypeId",
        "labels": member.labels and texts.place(member.labels),
        "flags": member.flags and texts.place(member.flags),
        "precision": member.precision is not None and str(member.precision),
        "format": member.format and hex(member.format),
        "options": member.options and _entries(options, [str(option) for option in member.options]),
        "attributes": member.attributes and _entries(attributes, paths),
    }
    return ["{", *cpp.indent(f".{field} = {value}," for field, value in fields.items() if value), "},"]
