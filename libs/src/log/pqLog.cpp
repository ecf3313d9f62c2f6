#include "log/pqLog.h"

#include "log/LogEvent.h"
#include "log/LogGuard.h"
#include "log/LogLayouts.h"
#include "log/LogWriter.h"
#include "utils/ForkSafeMutex.h"
#include "utils/Gbk.h"
#include "utils/Pool.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <locale>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include <boost/format.hpp>
#include <log4cxx/helpers/threadspecificdata.h>
#include <log4cxx/logger.h>
#include <log4cxx/logmanager.h>
#include <log4cxx/spi/location/locationinfo.h>
#include <log4cxx/spi/loggingevent.h>

namespace utils {
namespace {

static_assert(LOG4CXX_LOGCHAR_IS_UTF8, "messages are handed to log4cxx as UTF-8");

/// Never destroyed. Because it keeps the repository and the levels alive, testing a level needs no LogGuard.
struct Registry {
    log4cxx::spi::LoggerRepositoryPtr repository = log4cxx::LogManager::getLoggerRepository();
    std::array<log4cxx::LevelPtr, 6> levels{log4cxx::Level::getTrace(), log4cxx::Level::getDebug(),
                                            log4cxx::Level::getInfo(),  log4cxx::Level::getWarn(),
                                            log4cxx::Level::getError(), log4cxx::Level::getFatal()};
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<const Logger>, std::less<>> loggers;
};

Registry& registry() {
    static auto* const instance = new Registry;
    return *instance;
}

constexpr std::array kLevels{ELogLevel::Trace, ELogLevel::Debug, ELogLevel::Info,
                             ELogLevel::Warn,  ELogLevel::Error, ELogLevel::Fatal};

/// Odd while a LevelsHeld lives.
std::atomic<unsigned> levelsEpoch{0};

/// Threads inside a level test that reads log4cxx's configuration. log4cxx reads a logger's level twice in one test,
/// once to see that it is set and once to use it, so a reset that clears the level in between makes the test follow a
/// null pointer: a change must not begin while one is in there. Counted apart for threads apart, each count on a cache
/// line of its own: one count that every thread moved at every test would make a test ten times slower with four
/// threads logging.
constexpr std::size_t kReaderCounts = 64;
constexpr std::size_t kCacheLine = 64;
struct alignas(kCacheLine) ReaderCount {
    std::atomic<int> threads{0};
};
std::array<ReaderCount, kReaderCounts> levelReaders;
std::atomic<std::size_t> readerCountsGiven{0};
constexpr std::size_t kNoReaderCount = SIZE_MAX;
thread_local std::size_t thisThreadsReaderCount = kNoReaderCount;

std::atomic<int>& readersWithThisThread() {
    std::size_t& count = thisThreadsReaderCount;
    if (count == kNoReaderCount) {
        count = readerCountsGiven.fetch_add(1, std::memory_order_relaxed) % kReaderCounts;
    }
    return levelReaders[count].threads;
}

std::atomic<void (*)()> levelTestHandler{nullptr};

// In a forked child the threads that were testing a level are gone, and so is their count.
[[maybe_unused]] const bool levelReadersForgottenInChild =
    (atFork(nullptr, nullptr,
            [] {
                for (ReaderCount& count : levelReaders) {
                    count.threads.store(0, std::memory_order_relaxed);
                }
            }),
     true);

const log4cxx::LevelPtr& toLog4cxx(ELogLevel level) {
    return registry().levels[static_cast<std::size_t>(level)];
}

/// Not the host's global locale, which might group the digits of an order id.
const std::locale& formatLocale() {
    // libstdc++ fills the cache behind narrow() lazily and without a lock. Filling it here leaves only reads.
    [[maybe_unused]] static const bool cacheFilled = [] {
        const auto& facet = std::use_facet<std::ctype<char>>(std::locale::classic());
        for (int code = 0; code <= UCHAR_MAX; ++code) {
            facet.narrow(static_cast<char>(code), '\0');
        }
        return true;
    }();
    return std::locale::classic();
}

/// Most arguments print shorter than this.
constexpr std::size_t kPrintedSizeGuess = 16;

/// A placeholder's number stops being read past this, so that a long run of digits cannot overflow it.
constexpr std::size_t kLargestPlaceholder = 100;
constexpr std::size_t kDecimalBase = 10;

/// Never used, only looked at.
const std::ostringstream& freshStream() {
    static const auto* const fresh = new std::ostringstream;
    return *fresh;
}

/// A stream that prints arguments as Boost.Format does: in the classic locale, and from a fresh stream's settings.
struct ArgumentStream : std::ostringstream {
    ArgumentStream() { imbue(formatLocale()); }

    /// Empty, and with the flags, precision, width and fill that an argument before may have changed set back.
    void reset() {
        const std::ostringstream& fresh = freshStream();
        str({});
        clear();
        flags(fresh.flags());
        precision(fresh.precision());
        width(fresh.width());
        fill(fresh.fill());
    }
};

/// Lent out rather than kept per thread: a host's static destructor may log after its thread's own objects are gone,
/// and an argument that logs while it is printed gets a stream of its own.
utils::Pool<ArgumentStream>& argumentStreams() {
    static auto* const instance = new utils::Pool<ArgumentStream>;
    return *instance;
}

// What the first lines would make, made while the library loads instead: a fork that caught a thread halfway
// through making one would leave the child waiting for it forever.
[[maybe_unused]] const bool madeAtLoad = (formatLocale(), freshStream(), argumentStreams(), true);

/// Fills the "%1%", "%2%", ... of a format that holds nothing else but text and "%%", with as many arguments as its
/// highest number, into the same text Boost.Format would make. Returns false for any other format, and leaves it to
/// Boost.Format, which costs several microseconds a line.
bool fillPlaceholders(std::string_view format, std::initializer_list<FormatArgument> arguments, std::string& text) {
    const auto placeholderAt = [format](std::size_t at, std::size_t& end) {
        std::size_t number = 0;
        for (end = at + 1;
             end < format.size() && format[end] >= '0' && format[end] <= '9' && number < kLargestPlaceholder; ++end) {
            number = number * kDecimalBase + static_cast<std::size_t>(format[end] - '0');
        }
        return end < format.size() && format[end] == '%' ? number : 0;
    };
    std::size_t highest = 0;
    for (std::size_t at = format.find('%'), end = 0; at != std::string_view::npos; at = format.find('%', end + 1)) {
        if (format.substr(at, 2) == "%%") {
            end = at + 1;
            continue;
        }
        const std::size_t number = placeholderAt(at, end);
        if (number == 0) {
            return false;
        }
        highest = std::max(highest, number);
    }
    if (highest != arguments.size()) {
        return false;
    }

    const utils::Pool<ArgumentStream>::Lease stream(argumentStreams());
    text.reserve(format.size() + kPrintedSizeGuess * arguments.size());
    for (std::size_t at = 0, end = 0; at < format.size(); at = end + 1) {
        const std::size_t percent = format.find('%', at);
        text.append(format.substr(at, percent - at));
        if (percent == std::string_view::npos) {
            break;
        }
        if (format.substr(percent, 2) == "%%") {
            text += '%';
            end = percent + 1;
            continue;
        }
        stream->reset();
        *stream << arguments.begin()[placeholderAt(percent, end) - 1];
        text.append(stream->view());
    }
    return true;
}

[[gnu::format(printf, 4, 0)]] void writePrintf(const Logger& logger, ELogLevel level, const LogLocation& location,
                                               const char* format, std::va_list arguments) {
    std::array<char, kMaxLogMessageSize + 1> buffer;
    const int size = std::vsnprintf(buffer.data(), buffer.size(), format, arguments);
    if (size >= 0) {
        logger.write(level, {buffer.data(), std::min(static_cast<std::size_t>(size), kMaxLogMessageSize)}, location);
    }
}

} // namespace

Logger::Logger(std::shared_ptr<log4cxx::Logger> logger) : m_logger(std::move(logger)) {}

const Logger& Logger::named(std::string_view name) {
    const LogGuard guard;
    if (!guard) {
        static const auto* const silent = new Logger(nullptr);
        return *silent;
    }
    Registry& all = registry();
    const std::lock_guard lock(all.mutex);
    auto& logger = all.loggers[std::string(name)];
    if (!logger) {
        logger.reset(new Logger(name.empty() ? log4cxx::Logger::getRootLogger()
                                             : log4cxx::Logger::getLoggerLS(gbkToUtf8(name))));
        // Made during a change, after the levels were held: nothing is known of its levels before the change, so
        // none of them turns a line down until it is over.
        logger->m_heldLevels.store(levelsEpoch.load(std::memory_order_relaxed) % 2 == 1 ? ~0U : 0U,
                                   std::memory_order_relaxed);
        LogGuard::closeAtExit();
        // The first event of the process builds statics of log4cxx, such as the decoder of thread names. Built on a
        // thread that logs, one could be caught half-built by a fork, and the child would wait for it for ever; so
        // they are built here, where the loggers are made before anything logs.
        static_cast<void>(log4cxx::spi::LoggingEvent(gbkToUtf8(name), all.levels[0], {},
                                                     log4cxx::spi::LocationInfo::getLocationUnavailable()));
    }
    return *logger;
}

bool Logger::isEnabledFor(ELogLevel level) const noexcept {
    for (;;) {
        const unsigned epoch = levelsEpoch.load(std::memory_order_seq_cst);
        if (epoch % 2 == 1) {
            return (m_heldLevels.load(std::memory_order_relaxed) >> static_cast<unsigned>(level) & 1U) != 0;
        }
        // Paired with LevelsHeld, which moves the epoch on and then reads the count: of the two, one sees the other,
        // so either the change waits until this test is out of log4cxx, or this test answers from the held levels.
        std::atomic<int>& readers = readersWithThisThread();
        readers.fetch_add(1, std::memory_order_seq_cst);
        if (levelsEpoch.load(std::memory_order_seq_cst) == epoch) {
            if (const auto handler = levelTestHandler.load(std::memory_order_acquire)) {
                handler();
            }
            const bool enabled = isEnabledNow(level);
            readers.fetch_sub(1, std::memory_order_release);
            return enabled;
        }
        readers.fetch_sub(1, std::memory_order_release);
    }
}

bool Logger::isEnabledNow(ELogLevel level) const noexcept {
    // Unlike log4cxx::Logger::isEnabledFor, these turn a disabled level down with a single comparison.
    switch (level) {
    case ELogLevel::Trace:
        return log4cxx::Logger::isTraceEnabledFor(m_logger);
    case ELogLevel::Debug:
        return log4cxx::Logger::isDebugEnabledFor(m_logger);
    case ELogLevel::Info:
        return log4cxx::Logger::isInfoEnabledFor(m_logger);
    case ELogLevel::Warn:
        return log4cxx::Logger::isWarnEnabledFor(m_logger);
    case ELogLevel::Error:
        return log4cxx::Logger::isErrorEnabledFor(m_logger);
    case ELogLevel::Fatal:
        return log4cxx::Logger::isFatalEnabledFor(m_logger);
    }
    return false;
}

void Logger::write(ELogLevel level, std::string_view text, const LogLocation& location) const noexcept {
    writeEvent(level, text, location, level >= ELogLevel::Warn);
}

void Logger::writeWithoutWaiting(ELogLevel level, std::string_view text, const LogLocation& location) const noexcept {
    writeEvent(level, text, location, false);
}

void Logger::writeEvent(ELogLevel level, std::string_view text, const LogLocation& location, bool wait) const noexcept {
    const LogGuard guard;
    if (!guard) {
        return;
    }
    try {
        using log4cxx::spi::LocationInfo;
        const LocationInfo where(location.file, LocationInfo::calcShortFileName(location.file), location.function,
                                 location.line);
        // The event takes the time and the thread's name now. The narrow overloads of log4cxx decode by the
        // locale, which turns Chinese into question marks.
        auto event = makeLogEvent(m_logger->getName(), toLog4cxx(level), gbkToUtf8(text), where);
        // The diagnostic contexts belong to this thread, where the writer cannot look them up. An empty one reads
        // the same on the writer's thread, which has none, and copying it would cost an allocation.
        if (auto* const contexts = log4cxx::helpers::ThreadSpecificData::getCurrentData(); contexts != nullptr) {
            if (log4cxx::LogString context; !contexts->getStack().empty()) {
                event->getNDC(context);
            }
            if (!contexts->getMap().empty()) {
                event->getMDCCopy();
            }
        }
        formatForLayoutsThatReadTheThread(*event);
        LogWriter::instance().write(*m_logger, std::move(event), wait, wait || level < ELogLevel::Warn);

        static std::once_flag firstMessage;
        std::call_once(firstMessage, LogGuard::closeAtExit);
    } catch (const std::exception&) {
        // There is nowhere left to report it, and a lost line must not fail the caller's work.
    }
}

LevelsHeld::LevelsHeld() noexcept {
    Registry& all = registry();
    {
        const std::lock_guard lock(all.mutex);
        for (const auto& [name, logger] : all.loggers) {
            unsigned enabled = 0;
            for (const ELogLevel level : kLevels) {
                enabled |= logger->isEnabledNow(level) ? 1U << static_cast<unsigned>(level) : 0U;
            }
            logger->m_heldLevels.store(enabled, std::memory_order_relaxed);
        }
        // Released with what was found, and before anything that the change does; under the lock, so that a logger
        // made now is either found here or made knowing that the levels are held.
        levelsEpoch.fetch_add(1, std::memory_order_seq_cst);
    }
    // A level test that began before the epoch moved reads log4cxx until it is done. It takes no lock and calls
    // nothing of the host's, so only the scheduler keeps this waiting: a thread that is not given the processor, or
    // one that is stopped, halfway through a test.
    for (const ReaderCount& count : levelReaders) {
        while (count.threads.load(std::memory_order_seq_cst) != 0) {
            std::this_thread::yield();
        }
    }
}

LevelsHeld::~LevelsHeld() {
    levelsEpoch.fetch_add(1, std::memory_order_release);
}

void setLevelTestHandler(void (*handler)()) {
    levelTestHandler.store(handler, std::memory_order_release);
}

void pqStdLog(ELogLevel level, const char* format, ...) noexcept {
    const Logger& logger = Logger::standard();
    if (logger.isEnabledFor(level)) {
        std::va_list arguments;
        va_start(arguments, format);
        writePrintf(logger, level, PQ_LOG_LOCATION, format, arguments);
        va_end(arguments);
    }
}

void pqStdLogNew(const Logger& logger, ELogLevel level, const char* format, ...) noexcept {
    std::va_list arguments;
    va_start(arguments, format);
    writePrintf(logger, level, PQ_LOG_LOCATION, format, arguments);
    va_end(arguments);
}

void pqLogPositional(const Logger& logger, ELogLevel level, const LogLocation& location, const char* format,
                     std::initializer_list<FormatArgument> arguments) noexcept {
    try {
        if (std::string text; fillPlaceholders(format, arguments, text)) {
            logger.write(level, text, location);
            return;
        }
        boost::format message(format, formatLocale());
        for (const FormatArgument& argument : arguments) {
            message % argument;
        }
        logger.write(level, message.str(), location);
    } catch (const std::exception&) {
        // The placeholders do not match the arguments. The bare format still shows which site that was.
        logger.write(level, format, location);
    }
}

} // namespace utils
