#include "utils/Strings.h"

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <system_error>

namespace utils {

void parseHostPort(std::string_view address, std::string& host, std::uint16_t& port) {
    if (std::count(address.begin(), address.end(), ':') != 1) {
        host = "0.0.0.0";
        port = 0;
        return;
    }
    const std::size_t colon = address.find(':');
    const std::string_view digits = address.substr(colon + 1);
    host = address.substr(0, colon);
    // No sign, no blank, and a number that does not fit fails rather than wrapping round onto another port.
    std::uint16_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    port = error == std::errc() && end == digits.data() + digits.size() ? number : 0;
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty()) {
        return;
    }
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

void replaceChar(std::string& text, char character, std::string_view with) {
    replaceAll(text, {&character, 1}, with);
}

std::string escapeChar(char character, std::string text) {
    replaceChar(text, character, formatText("%X", static_cast<unsigned char>(character)));
    return text;
}

std::string stripQuotes(std::string_view text) {
    if (text.starts_with('"')) {
        text.remove_prefix(1);
    }
    if (text.ends_with('"')) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

std::string trimSpaces(std::string_view text) {
    return std::string(trim(text, " "));
}

std::string_view trim(std::string_view text, std::string_view characters) {
    const std::size_t first = text.find_first_not_of(characters);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(characters) - first + 1);
}

std::string toLower(std::string_view text) {
    constexpr unsigned char kFirstGbkLeadByte = 0x81;
    constexpr unsigned char kLastGbkLeadByte = 0xFE;
    const auto isGbkLeadByte = [](char byte) {
        const auto code = static_cast<unsigned char>(byte);
        return code >= kFirstGbkLeadByte && code <= kLastGbkLeadByte;
    };
    std::string lower(text);
    for (std::size_t i = 0; i < lower.size(); ++i) {
        char& character = lower[i];
        if (isGbkLeadByte(character)) {
            ++i; // the byte that completes the character
        } else if (character >= 'A' && character <= 'Z') {
            character = static_cast<char>(character - 'A' + 'a');
        }
    }
    return lower;
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string joined;
    for (const std::string& part : parts) {
        if (&part != &parts.front()) {
            joined += separator;
        }
        joined += part;
    }
    return joined;
}

std::string formatText(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    const int size = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);

    std::string text(static_cast<std::size_t>(std::max(size, 0)), '\0');
    va_start(arguments, format);
    static_cast<void>(std::vsnprintf(text.data(), text.size() + 1, format, arguments));
    va_end(arguments);
    return text;
}

} // namespace utils
