#pragma once

#include <string>

namespace utils {

/// Replaces `text` by the bytes of a file. Returns false, leaving `text` alone, when the file cannot be read.
bool readFile(const std::string& path, std::string& text);

/// Why a file gives nothing, as the system puts it ("No such file or directory", "Is a directory"); empty when it
/// can be read.
std::string whyUnreadable(const std::string& path);

} // namespace utils
