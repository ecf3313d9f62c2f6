#include "log/LogFiles.h"

#include "log/LogDrain.h"
#include "log/LogGuard.h"
#include "log/LogWriter.h"
#include "log/Notice.h"
#include "log/pqLog.h"
#include "utils/File.h"
#include "utils/ForkSafeMutex.h"
#include "utils/Gbk.h"
#include "utils/Strings.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <log4cxx/fileappender.h>
#include <log4cxx/helpers/bytearrayinputstream.h>
#include <log4cxx/helpers/loglog.h>
#include <log4cxx/helpers/properties.h>
#include <log4cxx/logger.h>
#include <log4cxx/logmanager.h>
#include <log4cxx/propertyconfigurator.h>

namespace utils {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDebugLoggerName = "PQDbgFile";
constexpr std::string_view kStdAppenderName = "fa1";
constexpr std::string_view kDebugAppenderName = "fa2";

constexpr std::chrono::hours kChinaUtcOffset{8};
constexpr std::size_t kDateSize = 8;
constexpr std::size_t kOldFilesKept = 2;

/// In milliseconds.
std::atomic<std::chrono::milliseconds::rep> startsWatchInterval{
    std::chrono::milliseconds(std::chrono::minutes(1)).count()};

/// The caller holds a LogGuard.
log4cxx::FileAppenderPtr findFileAppender(std::string_view appenderName, std::string_view loggerName) {
    const auto logger = log4cxx::Logger::getLoggerLS(gbkToUtf8(loggerName));
    return log4cxx::cast<log4cxx::FileAppender>(logger->getAppender(gbkToUtf8(appenderName)));
}

/// Where the date goes in a file name.
std::size_t stemSize(std::string_view fileName) {
    return std::min(fileName.rfind('.'), fileName.size());
}

bool isFileOfLog(std::string_view path, std::string_view log) {
    if (path.size() != log.size() + 1 + kDateSize) {
        return path == log;
    }
    const std::string_view date = path.substr(stemSize(log) + 1, kDateSize);
    return date.find_first_not_of("0123456789") == std::string_view::npos && path == makeDatedFileName(log, date);
}

/// The undated and the dated files of a log, oldest first. A dated file is as old as its date. The undated one holds
/// the lines of a start that did not date its files, or of a host's own appender, and is as old as the day of its
/// last line; empty, it holds none, and is older than all. Files of the same day sort by name: "." before "_".
std::vector<std::string> listFilesOfLog(const std::string& log) {
    const std::size_t lastSlash = log.rfind('/');
    if (lastSlash == std::string::npos) {
        return {};
    }
    const std::string folder = log.substr(0, lastSlash + 1);

    std::vector<std::pair<std::string, std::string>> files; // day, path
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        std::string path = folder + entry->path().filename().string();
        if (std::error_code ignored; !isFileOfLog(path, log) || entry->is_directory(ignored)) {
            continue;
        }
        std::string day;
        if (path != log) {
            day = path.substr(stemSize(log) + 1, kDateSize);
        } else if (std::error_code unknown; entry->file_size(unknown) > 0 && !unknown) {
            if (const fs::file_time_type written = entry->last_write_time(unknown); !unknown) {
                day = logDateText(std::chrono::file_clock::to_sys(written));
            }
        }
        files.emplace_back(std::move(day), std::move(path));
    }
    std::sort(files.begin(), files.end());
    std::vector<std::string> paths;
    paths.reserve(files.size());
    for (auto& [day, path] : files) {
        paths.push_back(std::move(path));
    }
    return paths;
}

/// Loads the properties file, and again when it changes.
///
/// log4cxx has a watchdog for this, but that one takes a last look while it is being destroyed, and aborts the process
/// if the file has changed by then.
///
/// A load is read on the caller's thread and applied on the log's, between two of its batches, and nobody holds a lock
/// while the file is read or the log's thread is waited for: the file may be slow to read, and the log's thread may be
/// stuck in a file that takes nothing, which would hold a caller up and leave a lock taken in a child forked
/// meanwhile. Only the parse of the bytes read, in memory, holds a lock that a fork waits for. A forked child gets a
/// loader without a watcher, whose own set-up starts one.
class PropertiesLoader {
public:
    /// Never destroyed, since its thread never ends.
    static PropertiesLoader& instance() {
        static auto* const loader = new PropertiesLoader;
        return *loader;
    }

    void use(std::string path, std::optional<std::chrono::milliseconds> interval, LogFileNames names) {
        std::optional<std::string> date;
        if (names == LogFileNames::Dated) {
            date = logDateText(std::chrono::system_clock::now());
        }
        const Loaded loaded = read(path);
        std::unique_lock lock(m_sync->mutex);
        m_path = std::move(path);
        m_interval = interval;
        m_date = date;
        m_loadedTime = loaded.time;
        if (interval && !m_threadStarted) {
            std::thread([this] { watch(); }).detach();
            m_threadStarted = true;
        }
        m_sync->changed.notify_one();
        if (loaded.properties) {
            const std::uint64_t change = LogWriter::instance().queueChange(apply(loaded.properties, date, true));
            lock.unlock();
            LogWriter::instance().awaitChange(change);
        }
    }

    static bool makeAtLoad() {
        static_cast<void>(parseLock());
        static_cast<void>(instance());
        static_cast<void>(parse({}));
        return true;
    }

private:
    /// What a read found: no properties when the file cannot be read.
    struct Loaded {
        std::optional<fs::file_time_type> time;
        std::shared_ptr<log4cxx::helpers::Properties> properties;
    };

    /// Everything that a forked child must not take over from its parent.
    struct Sync {
        std::mutex mutex;
        std::condition_variable changed;
        /// In a forked child, the parent's, which may be neither used nor destroyed here.
        Sync* leftBehind = nullptr;
    };

    PropertiesLoader() : m_sync(new Sync) {
        // Registered after the writer's, so that a fork takes the loader's lock before it waits for the writer, which
        // a thread holding the loader's lock may be waiting to hand a change to.
        static_cast<void>(LogWriter::instance());
        // The parse's lock is taken here too, before the writer's handlers take log4cxx's pool lock, which a parse
        // that holds it may be waiting for.
        atFork(
            [] {
                instance().m_sync->mutex.lock();
                parseLock().lock();
            },
            [] {
                parseLock().unlock();
                instance().m_sync->mutex.unlock();
            },
            [] {
                parseLock().unlock();
                instance().startChildAfterFork();
            });
    }

    void startChildAfterFork() {
        // The parent's lock is held by this thread since the fork, and is let go of, but its condition variable may
        // have the watcher waiting on it, which only the parent has: both are left behind, never used again.
        Sync* const parents = m_sync;
        parents->mutex.unlock();
        m_sync = new Sync;
        m_sync->leftBehind = parents;
        m_threadStarted = false;
    }

    [[noreturn]] void watch() {
        std::unique_lock lock(m_sync->mutex);
        for (;;) {
            m_sync->changed.wait(lock, [this] { return m_interval.has_value(); });
            m_sync->changed.wait_for(lock, *m_interval);
            const std::string path = m_path;
            if (const auto time = writeTime(path); !time || time == m_loadedTime) {
                continue;
            }
            lock.unlock();
            const Loaded loaded = read(path);
            lock.lock();
            if (path != m_path) {
                continue; // another file was loaded meanwhile
            }
            m_loadedTime = loaded.time;
            if (loaded.properties) {
                // Not waited for: the watcher has nothing to do until the next look.
                static_cast<void>(LogWriter::instance().queueChange(apply(loaded.properties, m_date, false)));
            }
        }
    }

    /// Held while log4cxx parses a set-up that has been read, and by a fork. The parse takes log4cxx's lock of its
    /// memory pools, which a child forked meanwhile, before the log's thread runs, would find taken for ever at its own
    /// first start. Only bytes in memory are parsed under it, and its holder waits for nothing else, so a fork waits
    /// for no file. Made as the library loads, before the loader registers its fork handlers.
    static std::mutex& parseLock() {
        static auto* const mutex = new std::mutex;
        return *mutex;
    }

    /// Reads the properties file, and says so when that fails.
    static Loaded read(const std::string& path) {
        const LogGuard guard;
        if (!guard) {
            return {};
        }
        Loaded loaded{writeTime(path), nullptr};
        if (std::string bytes; readFile(path, bytes)) {
            loaded.properties = parse(bytes);
        }
        if (!loaded.properties) {
            log4cxx::helpers::LogLog::error("Could not read configuration file [" + path + "].");
        }
        return loaded;
    }

    /// Null for a text that cannot be parsed, as for a file that cannot be read.
    static std::shared_ptr<log4cxx::helpers::Properties> parse(const std::string& bytes) {
        auto properties = std::make_shared<log4cxx::helpers::Properties>();
        try {
            const std::lock_guard lock(parseLock());
            inForkWindow(ForkWindow::LogParse);
            properties->load(std::make_shared<log4cxx::helpers::ByteArrayInputStream>(
                log4cxx::helpers::ByteList(bytes.begin(), bytes.end())));
        } catch (const std::exception&) {
            return nullptr;
        }
        return properties;
    }

    /// Replaces the whole configuration with the file's. Configuring alone would close and replace the appenders only
    /// of the loggers that the file names, and leave any other logger on an appender that it has closed. With a date,
    /// the library's two files get it before any line reaches them; old files are pruned only by a start. Every load
    /// says which of its asynchronous appenders have nothing behind them.
    static std::function<void()> apply(std::shared_ptr<log4cxx::helpers::Properties> properties,
                                       std::optional<std::string> date, bool prune) {
        return [properties = std::move(properties), date = std::move(date), prune] {
            try {
                const LevelsHeld levels;
                // The reset closes the root's appenders first, which an asynchronous appender of another logger may
                // still hold lines for. This waits for the destinations of those lines, up to the 128 that one holds:
                // a slow reader, a file that takes nothing or a rollover into gzip keep it waiting. It counts as one
                // of the writer's batches, so a caller waits for it as for a line, within the stall limit.
                drainAsyncAppenders();
                log4cxx::LogManager::resetConfiguration();
                log4cxx::PropertyConfigurator::configure(*properties);
                if (date) {
                    if (prune) {
                        pruneOldLogFiles(kStdAppenderName, kStdLoggerName, *date);
                        pruneOldLogFiles(kDebugAppenderName, kDebugLoggerName, *date);
                    }
                    setDatedLogFile(kStdLoggerName, kStdAppenderName, *date);
                    setDatedLogFile(kDebugLoggerName, kDebugAppenderName, *date);
                }
                noticeAsyncAppendersWithNothingBehind();
            } catch (const std::exception& failure) {
                PQ_LOG(Error, "cannot load the logging configuration: %s", failure.what());
            }
            LogGuard::shutDownAtExit();
        };
    }

    static std::optional<fs::file_time_type> writeTime(const std::string& path) {
        std::error_code error;
        const fs::file_time_type time = fs::last_write_time(path, error);
        return error ? std::nullopt : std::optional(time);
    }

    /// Replaced in a forked child.
    Sync* m_sync;
    std::string m_path; ///< UTF-8
    std::optional<std::chrono::milliseconds> m_interval;
    std::optional<std::string> m_date; ///< of the start that asked for dated files
    std::optional<fs::file_time_type> m_loadedTime;
    bool m_threadStarted = false;
};

// Made as the library loads, and with it what a first parse makes in log4cxx, such as its memory pools and the decoder
// of a file's bytes, so that no fork finds one half-built. It parses an empty text: a load opens no file.
[[maybe_unused]] const bool loaderMadeAtLoad = PropertiesLoader::makeAtLoad();

} // namespace

void configureLog(std::string_view propertiesFile, bool watch, LogFileNames names, std::chrono::milliseconds interval) {
    PropertiesLoader::instance().use(gbkToUtf8(propertiesFile), watch ? std::optional(interval) : std::nullopt, names);
}

std::chrono::milliseconds logWatchInterval() {
    return std::chrono::milliseconds(startsWatchInterval.load(std::memory_order_relaxed));
}

void setLogWatchInterval(std::chrono::milliseconds interval) {
    startsWatchInterval.store(interval.count(), std::memory_order_relaxed);
}

void rollLogFilesByDate() {
    // Between two batches of the log's thread, so that no line goes to a file that is about to be pruned.
    LogWriter::instance().holdWhile([date = logDateText(std::chrono::system_clock::now())] {
        pruneOldLogFiles(kStdAppenderName, kStdLoggerName, date);
        pruneOldLogFiles(kDebugAppenderName, kDebugLoggerName, date);
        setDatedLogFile(kStdLoggerName, kStdAppenderName, date);
        setDatedLogFile(kDebugLoggerName, kDebugAppenderName, date);
    });
}

std::string logDateText(std::chrono::system_clock::time_point time) {
    const std::chrono::year_month_day date(std::chrono::floor<std::chrono::days>(time + kChinaUtcOffset));
    return formatText("%04d%02u%02u", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                      static_cast<unsigned>(date.day()));
}

std::string makeDatedFileName(std::string_view fileName, std::string_view date) {
    return std::string(fileName).insert(stemSize(fileName), std::string("_").append(date));
}

std::string getAppenderFile(std::string_view appenderName, std::string_view loggerName) {
    const LogGuard guard;
    const auto appender = guard ? findFileAppender(appenderName, loggerName) : nullptr;
    return appender ? utf8ToGbk(appender->getFile()) : std::string();
}

void setAppenderFile(std::string_view appenderName, std::string_view fileName, std::string_view loggerName) {
    flushLog();
    const LogGuard guard;
    if (const auto appender = guard ? findFileAppender(appenderName, loggerName) : nullptr) {
        appender->setFile(gbkToUtf8(fileName));
        log4cxx::helpers::Pool pool;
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
    for (std::size_t i = 0; i + kOldFilesKept < paths.size(); ++i) {
        std::error_code ignored;
        fs::remove(paths[i], ignored);
    }
}

} // namespace utils
