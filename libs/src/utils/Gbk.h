#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

// Narrow texts in the API, in records and on the wire are GBK whatever the locale, while the sources and
// the log files are UTF-8. Everything here may be called from any thread, also while the process exits.

namespace utils {

/// A byte that is not UTF-8, or a character that GBK lacks, becomes "?".
std::string utf8ToGbk(std::string_view utf8);

/// A byte that is not GBK becomes U+FFFD, so the result is always valid UTF-8.
std::string gbkToUtf8(std::string_view gbk);

/// UTF-16 to GBK. Empty when any part of the text cannot be converted.
std::string wideToAnsi(std::u16string_view wide) noexcept;

/// GBK to UTF-16. Empty when any part of the text cannot be converted.
std::u16string ansiToWide(std::string_view ansi) noexcept;

/// Lets a string literal be the template argument of gbk().
template <std::size_t Size>
struct Utf8Literal {
    consteval Utf8Literal(const char (&literal)[Size]) { std::copy_n(literal, Size, bytes); }

    char bytes[Size]{};
};

template <Utf8Literal Text>
const std::string& gbk();

/// Converts every literal that gbk() is used with while the library loads: a thread caught by a fork halfway
/// through the first conversion would leave the child waiting for it forever.
template <Utf8Literal Text>
inline const std::string& convertedAtLoad = gbk<Text>();

/// The GBK form of a literal, as in `utils::gbk<"超时">()`. Converted once and never freed.
template <Utf8Literal Text>
const std::string& gbk() {
    static const auto* const converted = new std::string(utf8ToGbk({Text.bytes, sizeof Text.bytes - 1}));
    static_cast<void>(&convertedAtLoad<Text>);
    return *converted;
}

} // namespace utils
