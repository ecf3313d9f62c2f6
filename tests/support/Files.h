#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace support {

/// Writes the file, making its folders first.
void writeFile(const std::filesystem::path& path, std::string_view content);

/// The file's bytes; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);

/// The text of a gzip file; empty when there is none.
std::string readGzipFile(const std::filesystem::path& path);

} // namespace support
