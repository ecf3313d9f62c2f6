#pragma once

#include "log/LogFiles.h"
#include "log/pqLog.h"
#include "support/Files.h"
#include "support/LogSetup.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <log4cxx/asyncappender.h>
#include <log4cxx/consoleappender.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace utils {

/// Sends "PQStdFile" and the root logger to a fresh file, as "LEVEL message" lines.
inline void logTo(const std::string& file, const std::string& level) {
    std::filesystem::remove(file);
    support::writeLogSetup("test.log4cxx",
                           "log4j.logger.PQStdFile=" + level + ", fa1\nlog4j.appender.fa1.File=" + file + R"(
log4j.rootLogger=ERROR, fa1
log4j.additivity.PQStdFile=false
log4j.appender.fa1=org.apache.log4j.FileAppender
log4j.appender.fa1.Encoding=UTF-8
log4j.appender.fa1.layout=org.apache.log4j.PatternLayout
log4j.appender.fa1.layout.ConversionPattern=%p %m%n
)");
    configureLog("test.log4cxx", false);
}

/// The file, once every line logged so far has been written.
inline std::string readLog(const std::string& file) {
    flushLog();
    return support::readFile(file);
}

/// Puts the file in place of `current` with a later time of its last write than that one's, which a watcher then sees
/// changed: a file made within the same tick of the file system's clock would have the same time.
inline void replaceLater(const std::string& file, const std::string& current) {
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(current) + std::chrono::seconds(1));
    std::filesystem::rename(file, current);
}

/// Sends "PQStdFile" at INFO to a file as "LEVEL message" lines, and leaves the file as it is: it may be a pipe.
inline void logInto(const std::string& file) {
    support::writeLogSetup("into.log4cxx", "log4j.logger.PQStdFile=INFO, fa1\nlog4j.appender.fa1.File=" + file + R"(
log4j.additivity.PQStdFile=false
log4j.appender.fa1=org.apache.log4j.FileAppender
log4j.appender.fa1.layout=org.apache.log4j.PatternLayout
log4j.appender.fa1.layout.ConversionPattern=%p %m%n
)");
    configureLog("into.log4cxx", false);
}

/// A named pipe to point a log at, which the test reads as slowly as it likes, or not at all: a file that is slow,
/// or that takes nothing. Its reading end is open from the start, so that log4cxx opens it without waiting. The pipe
/// is removed with it, and only a pipe that it made.
class LogPipe {
public:
    explicit LogPipe(std::string name) : m_name(std::move(name)) {
        m_made = mkfifo(m_name.c_str(), S_IRUSR | S_IWUSR) == 0;
        if (m_made) {
            m_reader = open(m_name.c_str(), O_RDONLY | O_NONBLOCK);
        }
    }
    ~LogPipe() {
        if (m_reader >= 0) {
            close(m_reader);
        }
        if (m_made) {
            unlink(m_name.c_str());
        }
    }
    LogPipe(const LogPipe&) = delete;
    LogPipe& operator=(const LogPipe&) = delete;

    bool isOpen() const { return m_reader >= 0; }
    const std::string& name() const { return m_name; }

    /// Has the pipe hold at least `bytes` before a write waits; returns what it holds, or -1.
    int resize(int bytes) { return fcntl(m_reader, F_SETPIPE_SZ, bytes); }

    /// Reads up to `most` bytes, waiting up to `patience` for the first of them. Returns how many it read.
    std::size_t take(std::size_t most, std::chrono::milliseconds patience = {}) {
        pollfd readable{m_reader, POLLIN, 0};
        if (poll(&readable, 1, static_cast<int>(patience.count())) <= 0) {
            return 0;
        }
        std::string chunk(std::min(most, kLargestRead), '\0');
        const ssize_t got = read(m_reader, chunk.data(), chunk.size());
        if (got <= 0) {
            return 0;
        }
        m_text.append(chunk.data(), static_cast<std::size_t>(got));
        return static_cast<std::size_t>(got);
    }

    /// Reads until it has read `size` bytes in all; false if that has not happened by the deadline.
    bool takeUntil(std::size_t size, std::chrono::steady_clock::time_point deadline) {
        constexpr auto kPatience = std::chrono::milliseconds(10);
        while (m_text.size() < size && std::chrono::steady_clock::now() < deadline) {
            take(size - m_text.size(), kPatience);
        }
        return m_text.size() >= size;
    }

    /// Bytes written to the pipe and not yet read.
    std::size_t pending() const {
        int bytes = 0;
        return ioctl(m_reader, FIONREAD, &bytes) == 0 ? static_cast<std::size_t>(bytes) : 0;
    }

    /// Everything read so far.
    const std::string& text() const { return m_text; }

private:
    static constexpr std::size_t kLargestRead = 1 << 16;

    std::string m_name;
    bool m_made = false;
    int m_reader = -1;
    std::string m_text;
};

/// Appends nothing, and keeps the log's thread inside it until it is opened: a line is being written for as long as
/// the test likes. It has no layout, as a host's own appender may have none, so that the library cannot know what it
/// reads of a line.
class GateAppender : public log4cxx::ConsoleAppender {
public:
    void append(const log4cxx::spi::LoggingEventPtr& event, log4cxx::helpers::Pool& /*pool*/) override {
        std::unique_lock lock(m_mutex);
        m_messages.push_back(event->getMessage());
        m_entered = true;
        m_changed.wait(lock, [this] { return m_open; });
    }

    bool entered() const {
        const std::lock_guard lock(m_mutex);
        return m_entered;
    }

    void open() {
        const std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

    std::vector<std::string> messages() const {
        const std::lock_guard lock(m_mutex);
        return m_messages;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_messages;
    bool m_entered = false;
    bool m_open = false;
};

/// Puts an asynchronous appender between "PQStdFile" and the appenders it has, behind `first` if there is one.
inline void sendThroughAnAsyncAppender(const log4cxx::AppenderPtr& first = nullptr) {
    log4cxx::helpers::Pool pool;
    const log4cxx::LoggerPtr standard = log4cxx::Logger::getLogger(kStdLoggerName);
    const auto async = std::make_shared<log4cxx::AsyncAppender>();
    if (first) {
        async->addAppender(first);
    }
    for (const log4cxx::AppenderPtr& appender : standard->getAllAppenders()) {
        async->addAppender(appender);
        standard->removeAppender(appender); // which, unlike removeAllAppenders, leaves it open
    }
    async->activateOptions(pool);
    standard->addAppender(async);
}

} // namespace utils
