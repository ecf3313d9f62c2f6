"""The member types that have a codec."""

import re
from dataclasses import replace
from typing import Container

from ..cpp import NAMESPACE
from .model import MemberType


def _known(text: str, code: str, *includes: str) -> tuple[str, MemberType]:
    return text, MemberType(text, code, frozenset(includes))


_FIXED = dict([
    _known("bool", "Bool"),
    _known("int", "Int"),
    _known("long long", "Long"),
    _known("double", "Double"),
    _known("std::string", "String", "<string>"),
    _known("bson::bo", "Object", "bson/BSONObj.h"),
    _known("std::map< std::string, int >", "Object", "<map>", "<string>"),
    _known("std::map< std::string, std::vector< std::string > >", "Object", "<map>", "<string>", "<vector>"),
    _known("std::map< std::string, pqservice::IDataPtr >", "Object", "<map>", "<string>"),
    _known("std::vector< int >", "IntVector", "<vector>"),
    _known("std::vector< std::string >", "StringVector", "<string>", "<vector>"),
    _known("std::vector< pqservice::IDataPtr >", "ObjectVector", "<vector>"),
    _known("std::vector< pqservice::CFtConfigAccount >", "ObjectVector", "records/AccountConfig.h", "<vector>"),
])


def resolve(text: str, enumerations: Container[str], records: Container[str]) -> MemberType | None:
    """The type that `text` declares, or None. The text is registered as it stands, so spacing counts."""
    if text in _FIXED:
        return _FIXED[text]
    if vector := re.fullmatch(r"std::vector< (\S+) >", text):
        entry = resolve(vector[1], enumerations, records)
        if entry and (entry.embeds or entry.points_to):
            return replace(entry, text=text, code="ObjectVector", includes=frozenset({"<vector>"}), points_to=None)
    elif declared := re.fullmatch(rf"{NAMESPACE}::(\w+)", text):
        name = declared[1]
        if name in enumerations:
            return MemberType(text, "Enum", enumeration=name)
        if name in records:
            return MemberType(text, "Object", embeds=name)
        if (pointee := name.removesuffix("Ptr")) in records:
            return MemberType(text, "Object", points_to=pointee)
    return None
