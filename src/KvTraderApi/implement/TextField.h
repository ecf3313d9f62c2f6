#pragma once

// Texts as they cross the public interface: in fixed-width fields, and as pointers that may be null.

#include <cstddef>
#include <cstring>
#include <string_view>

namespace kvi {

/// The text of a field that the application filled, and perhaps did not terminate.
template <std::size_t Width>
std::string_view textOf(const char (&field)[Width]) {
    return {field, strnlen(field, Width)};
}

/// Stores as much of the text as fits in front of a terminator.
template <std::size_t Width>
void copyText(char (&field)[Width], std::string_view text) {
    field[text.copy(field, Width - 1)] = '\0';
}

bool anyNull(const auto*... texts) {
    return ((texts == nullptr) || ...);
}

/// For handing a caller's text back to it: callbacks never get a null text.
inline const char* orEmpty(const char* text) {
    return text != nullptr ? text : "";
}

} // namespace kvi
