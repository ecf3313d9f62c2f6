#pragma once

#include "bson/Validate.h"

#include <cstdint>
#include <string_view>

#include <bson/bson.h>

namespace support {

/// What a depth-limited walk with libbson's iterator alone makes of the bytes: whether they are one well-formed
/// document. `bson::validate` must give the same answer, however it gets there.
inline bool libbsonAccepts(std::string_view bytes, int depth = 1) {
    bson_iter_t elements;
    if (depth > bson::kMaxDepth ||
        !bson_iter_init_from_data(&elements, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())) {
        return false;
    }
    while (bson_iter_next(&elements)) {
        std::uint32_t length = 0;
        const std::uint8_t* inner = nullptr;
        if (BSON_ITER_HOLDS_DOCUMENT(&elements)) {
            bson_iter_document(&elements, &length, &inner);
        } else if (BSON_ITER_HOLDS_ARRAY(&elements)) {
            bson_iter_array(&elements, &length, &inner);
        } else {
            continue;
        }
        if (!libbsonAccepts({reinterpret_cast<const char*>(inner), length}, depth + 1)) {
            return false;
        }
    }
    return elements.err_off == 0;
}

} // namespace support
