#pragma once

#include "bson/BSONObj.h"

#include <string_view>

namespace bson {

/// How deep objects and arrays may nest; the document itself is level 1. It bounds the stack of every recursive reader.
inline constexpr int kMaxDepth = 100;

/// The gate for bytes from a peer: gives a view of them if they are exactly one well-formed document. A wrong length, a
/// missing terminator, an unknown element type or nesting beyond `kMaxDepth` throws `assertion::kMalformed`. Nothing
/// outside `bytes` is read, and the encoding of strings is not looked at.
BSONObj validate(std::string_view bytes);

} // namespace bson
