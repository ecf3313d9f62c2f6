"""Pieces of C++ text that every emitter needs."""

from typing import Iterable

NAMESPACE = "pqservice"


def string_literal(text: str) -> str:
    """A literal holding the text's GBK bytes. Octal escapes, unlike hexadecimal ones, have a fixed length."""

    def escape(character: str) -> str:
        if " " <= character <= "~" and character not in '"\\?':
            return character
        return "".join(f"\\{byte:03o}" for byte in character.encode("gbk"))

    return '"' + "".join(map(escape, text)) + '"'


def commented_literal(text: str) -> str:
    """As `string_literal`, with the readable text in front where escapes hide it."""
    return string_literal(text) if text.isascii() else f"/* {text.replace('*/', '* /')} */ {string_literal(text)}"


def braces(items: Iterable[object]) -> str:
    return "{" + ", ".join(map(str, items)) + "}"


def indent(lines: Iterable[str]) -> list[str]:
    return [f"    {line}" if line else "" for line in lines]


def doc_comment(text: str) -> list[str]:
    return [f"/// {line}" for line in text.splitlines()]


def paragraphs(blocks: Iterable[list[str]]) -> list[str]:
    """Joins blocks of lines with an empty line between them."""
    lines: list[str] = []
    for block in filter(None, blocks):
        lines += ["", *block] if lines else block
    return lines


def namespace(name: str, blocks: Iterable[list[str]]) -> list[str]:
    """An empty name gives the unnamed namespace."""
    opening = f"namespace {name}".rstrip()
    return paragraphs([[f"{opening} {{"], *blocks, [f"}} // {opening}"]])


def source(origin: str, includes: Iterable[str], blocks: Iterable[list[str]]) -> str:
    """A source file generated from `origin`. A standard header is given in angle brackets."""
    return _file(origin, [], includes, blocks)


def header(origin: str, includes: Iterable[str], blocks: Iterable[list[str]]) -> str:
    return _file(origin, ["#pragma once"], includes, blocks)


def _file(origin: str, guard: list[str], includes: Iterable[str], blocks: Iterable[list[str]]) -> str:
    names = sorted(set(includes))
    blocks = list(blocks)
    lines = paragraphs([
        [f"// Generated from {origin} by tools/codegen. Do not edit."],
        guard,
        [f'#include "{name}"' for name in names if not name.startswith("<")],
        [f"#include {name}" for name in names if name.startswith("<")],
        namespace(NAMESPACE, blocks) if blocks else [],
    ])
    return "\n".join(lines) + "\n"
