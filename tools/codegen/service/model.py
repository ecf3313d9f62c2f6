"""A service as the emitter sees it, and the types its values may have."""

from dataclasses import dataclass
from pathlib import Path


@dataclass(frozen=True)
class ValueType:
    text: str
    writer: str | None = None  # the statement that appends a {name} of this type to `params`
    readable: bool = False

    @property
    def argument(self) -> str:
        return self.text if self.text in ("bool", "int") else f"const {self.text}&"


_APPEND_VALUE = 'appendValue("{name}", params, {name});'

TYPES = {
    value_type.text: value_type
    for value_type in [
        ValueType("bool", _APPEND_VALUE, readable=True),
        ValueType("int", _APPEND_VALUE, readable=True),
        ValueType("std::string", _APPEND_VALUE, readable=True),
        ValueType("bson::BSONObj", _APPEND_VALUE, readable=True),
        ValueType("IDataPtr", 'appendRecordCompact(params, "{name}", {name});', readable=True),
        ValueType("std::vector<IDataPtr>", 'appendRecordArrayCompact({name}, params, "{name}");', readable=True),
        ValueType("CAccountCommissionPtr"),
        ValueType("CTradeConfig"),
        ValueType("utils::PQError", readable=True),
        ValueType("CAccountInfoPtr", readable=True),
        ValueType("CAccountSettlementInfoPtr", readable=True),
        ValueType("CCreateTaskReqPtr", readable=True),
        ValueType("CProductPtr", readable=True),
        ValueType("std::vector<std::string>", readable=True),
        ValueType("std::vector<utils::PQError>", readable=True),
        ValueType("std::vector<CAccountSettlementInfoPtr>", readable=True),
        ValueType("std::vector<CCreateTaskReqPtr>", readable=True),
    ]
}

# The parameters that "records/RequestParameters.h" has a writer for, by name and type.
_NAMED_WRITERS = {
    ("req", "IDataPtr"): "appendRequestReq(params, req);",
    ("op", "IDataPtr"): "appendRequestOp(params, op);",
    ("reqs", "std::vector<IDataPtr>"): "appendRequestReqs(reqs, params);",
    ("req", "CAccountCommissionPtr"): "appendCommissionRequest(params, req);",
    ("req", "CTradeConfig"): "appendTradeConfigRequest(params, req);",
}


@dataclass(frozen=True)
class Value:
    """A request parameter, or a field of a reply or a push."""

    name: str
    type: ValueType

    @property
    def writer(self) -> str | None:
        general = self.type.writer and self.type.writer.format(name=self.name)
        return _NAMED_WRITERS.get((self.name, self.type.text), general)


@dataclass(frozen=True)
class Method:
    name: str
    doc: str
    request: list[Value]
    reply: list[Value]


@dataclass(frozen=True)
class Push:
    name: str
    doc: str
    fields: list[Value]


@dataclass(frozen=True)
class Service:
    file: Path
    name: str
    doc: str
    methods: list[Method]
    pushes: list[Push]
