"""A checked schema into the texts of its C++ files."""

from graphlib import TopologicalSorter
from pathlib import Path

from .. import cpp
from . import emit_classes, emit_tables, layout
from .model import Record, Schema

_ALL_SCHEMAS = "the record schemas"


def emit(schema: Schema) -> dict[str, str]:
    files = {
        layout.FORWARD_HEADER: _forward_header(schema),
        layout.UMBRELLA_HEADER: cpp.header(_ALL_SCHEMAS, map(layout.header_of, schema.files), []),
        layout.CATALOG_SOURCE: _catalog_source(schema),
    }
    for file in schema.files:
        is_enums = layout.domain_of(file) == layout.ENUM_DOMAIN
        files[layout.header_of(file)] = (_enum_header if is_enums else _record_header)(schema, file)
    for domain in layout.record_domains(schema.files):
        files[layout.source_of(domain)] = _domain_source(schema, domain)
    return files


def _origin(file: Path) -> str:
    return f"{layout.domain_of(file)}/{file.name}"


def _forward_header(schema: Schema) -> str:
    blocks = [emit_classes.forward_declaration(name) for name in sorted(schema.records)]
    return cpp.header(_ALL_SCHEMAS, ["<memory>"], blocks)


def _enum_header(schema: Schema, file: Path) -> str:
    enumerations = [enumeration for enumeration in schema.enumerations.values() if enumeration.place.file == file]
    return cpp.header(_origin(file), [], map(emit_classes.enum_definition, enumerations))


def _record_header(schema: Schema, file: Path) -> str:
    records = _in_definition_order([record for record in schema.records.values() if record.place.file == file])
    includes = {"records/IData.h", layout.FORWARD_HEADER}
    for record in records:
        includes |= {layout.header_of(schema.records[name].place.file) for name in record.needs()}
        for member in record.members:
            includes |= member.type.includes
            if member.type.enumeration:
                includes.add(layout.header_of(schema.enumerations[member.type.enumeration].place.file))
    includes.discard(layout.header_of(file))
    return cpp.header(_origin(file), includes, [emit_classes.class_definition(schema, record) for record in records])


def _in_definition_order(records: list[Record]) -> list[Record]:
    by_name = {record.name: record for record in records}
    order = TopologicalSorter({record.name: record.needs() for record in records}).static_order()
    return [by_name[name] for name in order if name in by_name]


def _domain_source(schema: Schema, domain: str) -> str:
    blocks = []
    for record in schema.records.values():
        if layout.domain_of(record.place.file) == domain:
            blocks += [emit_tables.member_table(record), *emit_classes.operations(record)]
    includes = ["records/KeyText.h", "records/RecordDeclaration.h", layout.UMBRELLA_HEADER]
    return cpp.source(f"{domain}/*.toml", includes, blocks)


def _catalog_source(schema: Schema) -> str:
    return cpp.source(_ALL_SCHEMAS, ["records/Catalog.h", layout.UMBRELLA_HEADER], emit_tables.catalog(schema))
