#pragma once

#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string_view>
#include <type_traits>

// The library's log, and its front end. Sites use the macros at the end of this file, which evaluate their arguments
// only when the level is enabled. Messages are GBK, so Chinese goes in as an argument, through utils::gbk().
//
// The rules of the whole log, which the files beside this one keep between them:
//
// What a caller may rely on
// - Any thread may log at any time. A line below WARN waits for no file, only for room when 4,096 lines are queued,
//   and while another thread forks; it costs no system call while the writer is awake, which it stays for 10 ms after
//   its last line.
// - A WARN, ERROR or FATAL line is in its file, after every line logged before it, when the call returns, out of a
//   buffered file's buffer and past an asynchronous appender too; a lower line soon after. The lines of one thread
//   keep their order. Each line keeps the time, the thread names and the diagnostic contexts of the moment and the
//   thread that logged it, and needs nothing of that thread once the call has returned: a thread's end waits for none
//   of its lines (LogEvent, LogLayouts).
// - A line that an appender loses is said on the standard error stream at the first, and counted; once the appender
//   takes a line again, a WARN line says how many it lost (LogLosses).
// - No wait is without an end: once the writer has been inside an appender for 10 seconds without finishing a line,
//   every line queued by then is given up and never written, and so is every line logged while it stays stuck.
// - A line that one appender cannot write costs the logger's other appenders nothing, behind an asynchronous appender
//   too (LogAppenders).
// - A load of the properties file replaces the whole log4cxx configuration between two of the writer's batches: the
//   lines logged before it go where the old set-up sent them, those logged after it where the new one sends them,
//   behind an asynchronous appender too: each hands on what it holds before the reset closes the appenders behind it
//   (LogFiles, LogDrain). A line that says why a start went wrong goes to the standard error stream as well when the
//   set-up would take it nowhere (Notice).
//
// Which thread does what
// - The thread that logs formats its message and makes the log4cxx event (this file, LogEvent).
// - One thread of the library, the writer, hands the events to the appenders in the order they came, and applies each
//   load of the set-up between two batches (LogWriter). An asynchronous appender's own thread formats later what the
//   writer gave it; a rolling appender runs gzip or zip through a fork on the thread that appends.
// - A load is read on the thread that asks for it; a watched file is looked at and read on a watcher thread of its own
//   (LogFiles). Only the parse of the bytes read holds a lock, one that a fork waits for.
// - A child forked inside a callback writes the lines it logged, as an exit would, and ends with _exit(0)
//   (LogGuard).
// - A log4cxx event refers to the name of its thread, which ends with that thread. The library's pattern layouts print
//   the copies that the library's event keeps; a layout that reads the thread formats a line on the thread that logs
//   it, or later only while that thread lives (LogEvent, LogLayouts).
//
// What a fork and an exit do
// - A fork waits until every line logged before it is written and the writer has nothing in hand, or gets nowhere for
//   a quarter of a second; the locks of the appenders that other threads may be in are taken for it. The parent goes
//   on as before. The child starts with an empty queue, fresh locks, a writer of its own and no watcher, and writes
//   nothing when the writer was inside an appender at the fork. A fork made on the writer's own thread, as log4cxx
//   makes one to compress a file, changes nothing (LogFork).
// - The exit writes every line logged before it began and drops those logged after, then shuts log4cxx down once the
//   asynchronous appenders have handed on what they hold, unless the writer is stuck in an appender or they take more
//   than 10 seconds. The library's exit handler is installed once, during the first start. Every call into log4cxx
//   that may touch its statics holds a LogGuard, so that none meets them as the exit destroys them (LogGuard).

namespace log4cxx {
class Logger;
} // namespace log4cxx

namespace utils {

enum class ELogLevel { Trace, Debug, Info, Warn, Error, Fatal };

/// A printf-style message is cut to this many bytes.
inline constexpr std::size_t kMaxLogMessageSize = 4095;

/// The logger of every site in the library.
inline constexpr char kStdLoggerName[] = "PQStdFile";

/// Where a message was logged from. The texts are literals.
struct LogLocation {
    const char* file;
    const char* function;
    int line;
};

/// A log4cxx logger. Loggers are never destroyed, so references to them may be kept anywhere.
class Logger {
public:
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    /// The logger "PQStdFile".
    static const Logger& standard() {
        static const Logger& logger = named(kStdLoggerName);
        return logger;
    }

    static const Logger& root() {
        static const Logger& logger = named({});
        return logger;
    }

    /// Takes a lock, so keep the result. The empty name stands for the root logger.
    static const Logger& named(std::string_view name);

    /// Follows every change of the log4cxx configuration, and takes no lock. While a LevelsHeld lives, answers as
    /// the configuration did when it was made.
    bool isEnabledFor(ELogLevel level) const noexcept;

    /// Logs the text as it stands, without testing the level. A failure to log is swallowed.
    void write(ELogLevel level, std::string_view text, const LogLocation& location) const noexcept;

    /// The same, except that a WARN line or worse waits neither for its file nor for room in a full queue: for a
    /// thread that the writer may be waiting for, such as an asynchronous appender's.
    void writeWithoutWaiting(ELogLevel level, std::string_view text, const LogLocation& location) const noexcept;

private:
    friend class LevelsHeld;

    explicit Logger(std::shared_ptr<log4cxx::Logger> logger);

    bool isEnabledNow(ELogLevel level) const noexcept;
    void writeEvent(ELogLevel level, std::string_view text, const LogLocation& location, bool wait) const noexcept;

    std::shared_ptr<log4cxx::Logger> m_logger;
    mutable std::atomic<unsigned> m_heldLevels{0}; ///< a bit for each enabled level, as a LevelsHeld found them
};

/// Keeps the level tests of the library's loggers as they are while it lives, on any thread, so that a change of the
/// log4cxx configuration turns no line down halfway: a load clears every level, and sets the root's before the
/// others. Lines logged meanwhile are tested as the configuration before the change would test them. Once made, no
/// level test is inside log4cxx any more: it waits for those that had begun, which log4cxx would otherwise have
/// follow a level that the change clears under them. Not nested.
class LevelsHeld {
public:
    LevelsHeld() noexcept;
    ~LevelsHeld();
    LevelsHeld(const LevelsHeld&) = delete;
    LevelsHeld& operator=(const LevelsHeld&) = delete;
};

/// What a test runs inside each level test that reads log4cxx's configuration, on the thread that tests, where a load
/// waits for it; null, the default, runs nothing. Set it while no thread is testing a level.
void setLevelTestHandler(void (*handler)());

/// Logs printf-style to "PQStdFile" when the level is enabled.
[[gnu::format(printf, 2, 3)]] void pqStdLog(ELogLevel level, const char* format, ...) noexcept;

/// Logs printf-style to a logger whose level the caller has tested.
[[gnu::format(printf, 3, 4)]] void pqStdLogNew(const Logger& logger, ELogLevel level, const char* format, ...) noexcept;

/// Returns once every line logged so far by any thread has been handed to its appenders.
void flushLog() noexcept;

/// Borrows any streamable value or enumeration, which keeps Boost.Format out of this header.
class FormatArgument {
public:
    template <class T>
    FormatArgument(const T& value) : m_value(&value), m_print(&print<T>) {}

    friend std::ostream& operator<<(std::ostream& stream, const FormatArgument& argument) {
        argument.m_print(stream, argument.m_value);
        return stream;
    }

private:
    template <class T>
    static void print(std::ostream& stream, const void* value) {
        if constexpr (std::is_enum_v<T>) {
            stream << static_cast<long long>(*static_cast<const T*>(value));
        } else {
            stream << *static_cast<const T*>(value);
        }
    }

    const void* m_value;
    void (*m_print)(std::ostream&, const void*);
};

/// Fills "%1%", "%2%", ... and logs the result without testing the level.
void pqLogPositional(const Logger& logger, ELogLevel level, const LogLocation& location, const char* format,
                     std::initializer_list<FormatArgument> arguments) noexcept;

} // namespace utils

#define PQ_LOG_LOCATION (::utils::LogLocation{__FILE__, __PRETTY_FUNCTION__, __LINE__})

// Runs the statement, which sees the logger as pqLogger, only when the level is enabled.
#define PQ_LOG_IF_ENABLED(logger, level, ...)                                                                          \
    do {                                                                                                               \
        if (const ::utils::Logger& pqLogger = (logger); pqLogger.isEnabledFor(::utils::ELogLevel::level)) {            \
            __VA_ARGS__;                                                                                               \
        }                                                                                                              \
    } while (false)

/// printf-style: `PQ_LOG(Error, "package length is not normal %d", length)`. The format must be a literal,
/// and the compiler checks it against the arguments.
#define PQ_LOG(level, ...)                                                                                             \
    PQ_LOG_IF_ENABLED(::utils::Logger::standard(), level,                                                              \
                      ::utils::pqStdLogNew(pqLogger, ::utils::ELogLevel::level, "" __VA_ARGS__))

/// Positional: `PQ_LOG_FORMAT(Info, "accountID: %1%, price: %2%", accountId, price)`.
#define PQ_LOG_FORMAT(level, format, ...) PQ_LOG_FORMAT_TO(::utils::Logger::standard(), level, format, __VA_ARGS__)

/// Positional, to another logger: `PQ_LOG_FORMAT_TO(utils::Logger::root(), Error, "no %1%", name)`.
#define PQ_LOG_FORMAT_TO(logger, level, format, ...)                                                                   \
    PQ_LOG_IF_ENABLED(                                                                                                 \
        logger, level,                                                                                                 \
        ::utils::pqLogPositional(pqLogger, ::utils::ELogLevel::level, PQ_LOG_LOCATION, "" format, {__VA_ARGS__}))
