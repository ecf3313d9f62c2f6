/*
 * Loads the log4cxx configuration, gives the files of two loggers a name with the day's date, and
 * deletes their older files. Names are GBK at the functions' edges and UTF-8 towards log4cxx and
 * the file system. A daily roll reads each name back from its appender, so the configuration has
 * to be loaded first, and pruning has to come before the date goes into the name.
 */
#include "utils/LogFiles.h"

#include "utils/Gbk.h"
#include "utils/LogGuard.h"
#include "utils/Strings.h"
#include "utils/pqLog.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <vector>

#include <log4cxx/fileappender.h>
#include <log4cxx/logger.h>
#include <log4cxx/propertyconfigurator.h>

namespace utils {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDebugLoggerName = "PQDbgFile";
constexpr std::string_view kStdAppenderName = "fa1";
constexpr std::string_view kDebugAppenderName = "fa2";

constexpr std::chrono::hours kChinaUtcOffset{8};
constexpr std::size_t kDateSize = 8;
// Counted without the file of the current date; the undated file counts as an old one.
constexpr std::size_t kOldFilesKept = 2;

/// The caller holds a LogGuard.
log4cxx::FileAppenderPtr findFileAppender(std::string_view appenderName, std::string_view loggerName) {
    const auto logger = log4cxx::Logger::getLoggerLS(gbkToUtf8(loggerName));
    return log4cxx::cast<log4cxx::FileAppender>(logger->getAppender(gbkToUtf8(appenderName)));
}

/// Where the date goes in a file name.
std::size_t stemSize(std::string_view fileName) {
    // Without a dot `rfind` gives npos, and the minimum puts the date at the end of the name.
    return std::min(fileName.rfind('.'), fileName.size());
}

bool isFileOfLog(std::string_view path, std::string_view log) {
    if (path.size() != log.size() + 1 + kDateSize) {
        return path == log;
    }
    const std::string_view date = path.substr(stemSize(log) + 1, kDateSize);
    // Rebuilding the name from its digits checks the folder, the "_" and the extension in one
    // comparison.
    return date.find_first_not_of("0123456789") == std::string_view::npos && path == makeDatedFileName(log, date);
}

/// The undated and the dated files of a log, oldest first: "." sorts before "_".
std::vector<std::string> listFilesOfLog(const std::string& log) {
    const std::size_t lastSlash = log.rfind('/');
    if (lastSlash == std::string::npos) {
        // Also reached with the empty name of a missing appender, so nothing is deleted then.
        return {};
    }
    const std::string folder = log.substr(0, lastSlash + 1);

    std::vector<std::string> paths;
    std::error_code error;
    // With the error code, a folder that cannot be read ends the loop instead of throwing.
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        std::string path = folder + entry->path().filename().string();
        if (std::error_code ignored; isFileOfLog(path, log) && !entry->is_directory(ignored)) {
            paths.push_back(std::move(path));
        }
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

} // namespace

void configureLog(std::string_view propertiesFile, bool watch) {
    const LogGuard guard;
    if (!guard) {
        return;
    }
    // log4cxx replaces its one watchdog without a lock.
    static std::mutex mutex;
    const std::lock_guard lock(mutex);

    log4cxx::File file;
    file.setPath(gbkToUtf8(propertiesFile));
    if (watch) {
        log4cxx::PropertyConfigurator::configureAndWatch(file);
    } else {
        log4cxx::PropertyConfigurator::configure(file);
    }
    // Exit handlers run in reverse order, so registering after log4cxx has made its statics lets
    // the shutdown run before they are destroyed.
    LogGuard::shutDownAtExit();
}

void rollLogFilesByDate() {
    const std::string date = logDateText(std::chrono::system_clock::now());
    // Pruning takes the appender's present name for the undated one; once dated, it would no
    // longer match the files of other days.
    pruneOldLogFiles(kStdAppenderName, kStdLoggerName, date);
    pruneOldLogFiles(kDebugAppenderName, kDebugLoggerName, date);
    setDatedLogFile(kStdLoggerName, kStdAppenderName, date);
    setDatedLogFile(kDebugLoggerName, kDebugAppenderName, date);
}

std::string logDateText(std::chrono::system_clock::time_point time) {
    // Shifting before the cut to whole days gives China's date in any time zone: 17:00 UTC on 31
    // January becomes 01:00 on 1 February.
    const std::chrono::year_month_day date(std::chrono::floor<std::chrono::days>(time + kChinaUtcOffset));
    return formatText("%04d%02u%02u", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                      static_cast<unsigned>(date.day()));
}

std::string makeDatedFileName(std::string_view fileName, std::string_view date) {
    // "log/std.log" with "20240131" gives "log/std_20240131.log".
    return std::string(fileName).insert(stemSize(fileName), std::string("_").append(date));
}

std::string getAppenderFile(std::string_view appenderName, std::string_view loggerName) {
    const LogGuard guard;
    const auto appender = guard ? findFileAppender(appenderName, loggerName) : nullptr;
    return appender ? utf8ToGbk(appender->getFile()) : std::string();
}

void setAppenderFile(std::string_view appenderName, std::string_view fileName, std::string_view loggerName) {
    const LogGuard guard;
    if (const auto appender = guard ? findFileAppender(appenderName, loggerName) : nullptr) {
        appender->setFile(gbkToUtf8(fileName));
        log4cxx::helpers::Pool pool;
        // `setFile` only stores the name; this opens the file.
        appender->activateOptions(pool);
    }
}

void setDatedLogFile(std::string_view loggerName, std::string_view appenderName, std::string_view date) {
    setAppenderFile(appenderName, makeDatedFileName(getAppenderFile(appenderName, loggerName), date), loggerName);
}

void pruneOldLogFiles(std::string_view appenderName, std::string_view loggerName, std::string_view date) {
    // In UTF-8 a backslash is always a backslash; in GBK it may be the second byte of a character.
    std::string log = gbkToUtf8(getAppenderFile(appenderName, loggerName));
    replaceAll(log, "\\", "/");

    std::vector<std::string> paths = listFilesOfLog(log);
    std::erase(paths, makeDatedFileName(log, date));
    // Adding on the left avoids an unsigned wrap with fewer than two files. Of five paths, the
    // oldest three go.
    for (std::size_t i = 0; i + kOldFilesKept < paths.size(); ++i) {
        std::error_code ignored;
        fs::remove(paths[i], ignored);
    }
}

} // namespace utils
