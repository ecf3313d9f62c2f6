#pragma once

#include <string>

namespace utils {

/// Replaces `text` by the bytes of a file. Returns false, leaving `text` alone, when the file cannot be read.
bool readFile(const std::string& path, std::string& text);

} // namespace utils
