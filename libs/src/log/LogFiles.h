#pragma once

#include <chrono>
#include <string>
#include <string_view>

// Setting log4cxx up and giving its files dated names. File names are GBK. log4cxx opens them through
// the locale, so one that is not ASCII needs a host that has called setlocale.

namespace utils {

/// The names that a load gives the files of appender "fa1" of "PQStdFile" and of "fa2" of "PQDbgFile".
enum class LogFileNames {
    AsConfigured,
    /// With the date of the configureLog that asks for it, in every load until the next configureLog: that one
    /// prunes the old files first, as rollLogFilesByDate does, while loads of a watched file do not.
    Dated,
};

/// Loads a log4cxx properties file, replacing the whole configuration, and returns once it is in effect, or once
/// the log's thread is found stuck in a file that takes nothing, when it takes effect as soon as that file takes a
/// line again. The library's lines logged meanwhile wait for it. With `watch`, a thread looks at the file once in
/// every interval and loads it again when it has changed or appeared. A file that cannot be read is reported on the
/// standard error stream.
void configureLog(std::string_view propertiesFile, bool watch, LogFileNames names = LogFileNames::AsConfigured,
                  std::chrono::milliseconds interval = std::chrono::minutes(1));

/// How often the watch that a start sets up looks at its file: once a minute. For tests, which make it short.
std::chrono::milliseconds logWatchInterval();
void setLogWatchInterval(std::chrono::milliseconds interval);

/// Prunes the old files of appender "fa1" of "PQStdFile" and of "fa2" of "PQDbgFile", then points both at
/// today's file. Meant for start-up: the names do not change at midnight.
void rollLogFilesByDate();

/// The date in China (UTC+8), as in "20240131".
std::string logDateText(std::chrono::system_clock::time_point time);

/// Puts "_" and the date in front of the last "." of the whole path, or at its end when it has none.
std::string makeDatedFileName(std::string_view fileName, std::string_view date);

/// Empty when the logger has no file appender of that name.
std::string getAppenderFile(std::string_view appenderName, std::string_view loggerName);

/// Reopens the appender on another file. Does nothing when the logger has no file appender of that name.
void setAppenderFile(std::string_view appenderName, std::string_view fileName, std::string_view loggerName);

/// Reopens the appender on the dated form of its current file name.
void setDatedLogFile(std::string_view loggerName, std::string_view appenderName, std::string_view date);

/// Deletes the appender's undated and dated files, except the one of `date` and the two latest others. The undated
/// file counts as a file of the day of its last line, so that a start after one that wrote to it keeps it; an empty
/// one goes first. A log named without a folder is left alone, and so is a file that cannot be deleted.
void pruneOldLogFiles(std::string_view appenderName, std::string_view loggerName, std::string_view date);

} // namespace utils
