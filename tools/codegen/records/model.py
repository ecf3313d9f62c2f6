"""What the schemas declare."""

from dataclasses import dataclass
from pathlib import Path

from ..schema import Place

# A member's field id is its record's type id times this, plus its position from 1.
FIELD_IDS_PER_RECORD = 100


@dataclass(frozen=True)
class EnumValue:
    place: Place
    value: int
    name: str | None
    label: str


@dataclass(frozen=True)
class Enumeration:
    place: Place
    name: str
    doc: str
    values: list[EnumValue]


@dataclass(frozen=True)
class MemberType:
    """What follows from a declared type text."""

    text: str
    code: str  # an enumerator of pqservice::TypeCode
    includes: frozenset[str] = frozenset()  # hand-written and standard headers
    enumeration: str | None = None
    embeds: str | None = None  # a record held by value, whose definition must come first
    points_to: str | None = None  # the record behind a single pointer


@dataclass(frozen=True)
class Member:
    place: Place
    name: str
    type: MemberType
    default: bool | int | float | str | None
    labels: str
    flags: str
    precision: int | float | None
    format: int
    options: list[int]
    attributes: dict[str, list[list[int]]]


@dataclass(frozen=True)
class Record:
    place: Place
    name: str
    id: int
    base: str | None
    doc: str
    key: list[str]
    members: list[Member]

    def needs(self) -> list[str]:
        """The records that must be defined before this one."""
        return [name for name in (self.base, *(member.type.embeds for member in self.members)) if name]


@dataclass(frozen=True)
class TextOrder:
    """The enumerations whose texts are registered, in that order."""

    place: Place
    names: list[str]


@dataclass(frozen=True)
class Schema:
    files: list[Path]
    enumerations: dict[str, Enumeration]
    records: dict[str, Record]
    text_order: TextOrder

    def members_with_inherited(self, record: Record) -> list[Member]:
        return record.members + (self.records[record.base].members if record.base else [])
