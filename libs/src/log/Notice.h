#pragma once

#include "log/pqLog.h"

#include <string_view>

// The lines that say why a start went wrong, which must reach the user even where the log reaches no file.

namespace utils {

/// Logs the text to "PQStdFile" when the level is enabled, and writes it to the standard error stream as well when
/// the log would take it nowhere: before any properties file has been loaded, or with one that gives neither
/// "PQStdFile" nor, through additivity, the root logger an appender. An asynchronous appender counts only when an
/// appender that writes is behind it.
void notice(ELogLevel level, const LogLocation& location, std::string_view text) noexcept;

/// Only the standard error stream's part of `notice`, for a text that is logged by other means.
void noticeIfUnlogged(std::string_view text) noexcept;

/// Says on the standard error stream which appenders of the current set-up are asynchronous with nothing behind them,
/// and so take lines to nowhere. For after each load: a properties file can name one but not fill it.
void noticeAsyncAppendersWithNothingBehind() noexcept;

} // namespace utils
