#pragma once

#include <filesystem>
#include <string_view>

namespace support {

/// Writes a log4cxx properties file, and throws when it names an appender, layout, policy, filter or error handler
/// of a class that log4cxx does not have. log4cxx itself only says so on its internal log, and then sets up something
/// else or nothing, which a test would take for the set-up it wrote.
void writeLogSetup(const std::filesystem::path& path, std::string_view properties);

} // namespace support
