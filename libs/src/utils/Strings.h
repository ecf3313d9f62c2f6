#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace utils {

/// The characters that count as white space, in any locale.
inline constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

/// Splits "host:port". The port is a decimal number from 1 to 65535 with nothing before or after it; any other
/// port text gives the port 0 and keeps the host. An address without exactly one ":" gives the host "0.0.0.0" and
/// the port 0. So the port 0 marks an address that no connect may use.
void parseHostPort(std::string_view address, std::string& host, std::uint16_t& port);

/// Replaces from left to right and never searches a replacement again. An empty `from` changes nothing.
void replaceAll(std::string& text, std::string_view from, std::string_view to);

void replaceChar(std::string& text, char character, std::string_view with);

/// Replaces the character by the upper-case hexadecimal digits of its code: "a|b" becomes "a7Cb".
std::string escapeChar(char character, std::string text);

/// Removes at most one double quote from each end.
std::string stripQuotes(std::string_view text);

/// Removes blanks from both ends. Tabs stay.
std::string trimSpaces(std::string_view text);

/// The part of the text that is left when the given characters are taken off both ends.
std::string_view trim(std::string_view text, std::string_view characters = kWhiteSpace);

/// Lowers the ASCII letters, whatever the locale. The second byte of a GBK character may look like a letter, and is
/// left alone.
std::string toLower(std::string_view text);

std::string join(const std::vector<std::string>& parts, std::string_view separator);

/// printf into a string.
[[gnu::format(printf, 1, 2)]] std::string formatText(const char* format, ...);

} // namespace utils
