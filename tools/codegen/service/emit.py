"""A service into the header and the source of its stub. Every body is one call into "ServiceStub.h"."""

from dataclasses import dataclass
from pathlib import Path

from .. import cpp
from .model import Method, Push, Service, Value


@dataclass(frozen=True)
class _Operation:
    name: str
    arguments: list[str]
    body: list[str]

    def declaration(self) -> str:
        return f"void {self.name}({', '.join(self.arguments)});"

    def definition(self, stub: str) -> list[str]:
        return [f"void {stub}::{self.name}({', '.join(self.arguments)})", "{", *cpp.indent(self.body), "}"]


def file_names(schema: Path) -> tuple[str, str]:
    return f"implement/{schema.stem}.h", f"implement/{schema.stem}.cpp"


def emit(service: Service) -> dict[str, str]:
    header, source = file_names(service.file)
    stub = f"rpc_{service.name}_client"
    header_includes = [
        "implement/ServiceStub.h",
        "records/RecordsFwd.h",
        "records/RequestParameters.h",
        "<boost/signals2/signal.hpp>",
    ]
    operations = [operation for method in service.methods for operation in _method_operations(stub, method)]
    operations += [_dispatch(service.pushes), *map(_push_handler, service.pushes)]
    definitions = [
        cpp.namespace("", map(_parameter_writer, service.methods)),
        *(operation.definition(stub) for operation in operations),
    ]
    return {
        header: cpp.header(service.file.name, header_includes, [_class(stub, service)]),
        source: cpp.source(service.file.name, [header, "records/NestedRecords.h", "records/Records.h"], definitions),
    }


def _class(stub: str, service: Service) -> list[str]:
    public = cpp.paragraphs([
        *(_method_declarations(stub, method) for method in service.methods),
        *map(_signal_declaration, service.pushes),
        [_dispatch(service.pushes).declaration().replace(";", " final;")],
    ])
    private = [_push_handler(push).declaration() for push in service.pushes]
    return [
        *cpp.doc_comment(service.doc),
        f"class {stub} : public ServiceStub {{",
        "public:",
        *cpp.indent(public),
        "",
        "private:",
        *cpp.indent(private),
        "};",
    ]


def _arguments(values: list[Value]) -> list[str]:
    return [f"{value.type.argument} {value.name}" for value in values]


def _quoted_names(values: list[Value]) -> list[str]:
    return [f'"{value.name}"' for value in values]


def _call(function: str, *arguments: str) -> str:
    return f"{function}({', '.join(arguments)})"


def _callback_type(method: Method) -> str:
    return f"{method.name[0].upper()}{method.name[1:]}Callback"


def _method_declarations(stub: str, method: Method) -> list[str]:
    signature = _call("void", *_arguments(method.reply), "const bson::BSONObj& errorInfo")
    return [
        *cpp.doc_comment(method.doc),
        f"using {_callback_type(method)} = std::function<{signature}>;",
        *(f"virtual {operation.declaration()}" for operation in _method_operations(stub, method)),
    ]


def _parameter_writer(method: Method) -> list[str]:
    body = ["bson::BSONObjBuilder params;", *(value.writer for value in method.request), "return params.obj();"]
    return [_call(f"bson::BSONObj {method.name}Params", *_arguments(method.request)), "{", *cpp.indent(body), "}"]


def _method_operations(stub: str, method: Method) -> list[_Operation]:
    """The blocking form, the asynchronous form and the reply handler."""
    name, handler = f'"{method.name}"', f"on_{method.name}"
    request = _arguments(method.request)
    params = _call(f"{method.name}Params", *(value.name for value in method.request))
    callback = f"const {_callback_type(method)}& callback"
    results = [f"{value.type.text}& {value.name}" for value in method.reply]
    targets = [f'Target{{"{value.name}", {value.name}}}' for value in method.reply]
    return [
        _Operation(
            method.name,
            [*request, *results, "bson::BSONObj* errorInfo", "int compression"],
            [_call("invoke", name, params, "errorInfo", "compression", *targets) + ";"],
        ),
        _Operation(
            method.name,
            [*request, callback, "int compression"],
            [_call("invokeAsync", name, params, f"&{stub}::{handler}", "callback", "compression") + ";"],
        ),
        _Operation(
            handler,
            ["const bson::BSONObj& reply", "const bson::BSONObj& errorInfo", "bool /*first*/", callback],
            [_call("complete", f'"{handler}"', "reply", "errorInfo", "callback", *_quoted_names(method.reply)) + ";"],
        ),
    ]


def _signal_name(push: Push) -> str:
    return f"m_sig{push.name.removeprefix('push')}"


def _signal_declaration(push: Push) -> list[str]:
    signature = _call("void", *_arguments(push.fields))
    return [*cpp.doc_comment(push.doc), f"boost::signals2::signal<{signature}> {_signal_name(push)};"]


def _push_handler(push: Push) -> _Operation:
    body = _call("emit", _signal_name(push), "params", *_quoted_names(push.fields)) + ";"
    return _Operation(f"on_{push.name}", ["const bson::BSONObj& params"], [body])


def _dispatch(pushes: list[Push]) -> _Operation:
    body = [f'if (method == "{push.name}") {{ return on_{push.name}(params); }}' for push in pushes]
    return _Operation("dispatchPush", ["std::string_view method", "const bson::BSONObj& params"], body)
