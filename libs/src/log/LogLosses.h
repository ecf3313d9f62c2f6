#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <log4cxx/appender.h>

// What the host is told of lines that an appender did not take: a file given up as stalled, a write that failed, or a
// line that could not be formatted once its thread had ended.

namespace utils {

/// Counts `lines` lost to the appender. The first loss since the appender last took a line is said on the standard
/// error stream, after "KvTraderApi: ", with the appender's name and `why`. Any thread; waits for no file.
void linesLost(const log4cxx::Appender& appender, std::uint64_t lines, std::string_view why) noexcept;

/// How the texts above name an appender: in quotes, or by its class when it has no name.
std::string nameOf(const log4cxx::Appender& appender);

/// The same for an appender that may be gone by now, by its address and `nameOf`.
void linesLost(const log4cxx::Appender* appender, const std::string& name, std::uint64_t lines,
               std::string_view why) noexcept;

/// After the appender has taken a line: if it lost lines before, logs a WARN line that says how many, which reaches
/// that appender too. On the writer's thread the line goes to the appenders at once; on an asynchronous appender's,
/// it is queued without a wait, since the writer may be waiting for that thread. Costs one atomic load while no
/// appender has lost a line. Any thread that appends.
void lineTaken(const log4cxx::Appender& appender) noexcept;

/// Lines lost to the appender and not yet reported by `lineTaken`.
std::uint64_t linesLostSoFar(const log4cxx::Appender& appender) noexcept;

} // namespace utils
