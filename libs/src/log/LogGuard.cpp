#include "log/LogGuard.h"

#include "log/LogDrain.h"
#include "log/LogFork.h"
#include "log/LogWriter.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>

#include <log4cxx/consoleappender.h>
#include <log4cxx/helpers/pool.h>
#include <log4cxx/helpers/timezone.h>
#include <log4cxx/helpers/transform.h>
#include <log4cxx/level.h>
#include <log4cxx/logmanager.h>
#include <log4cxx/pattern/integerpatternconverter.h>
#include <log4cxx/patternlayout.h>
#include <unistd.h>

namespace utils {
namespace {

using namespace std::chrono_literals;

// Once the writer has stopped, other threads hold a guard only for a moment, to make a logger, to load a
// configuration or to hand over a line that is now dropped; the wait is bounded all the same. It does not make exit
// from a signal handler safe: a handler that interrupted its own thread inside the log may wait for itself for ever.
constexpr auto kLongestWait = 2s;
constexpr auto kPollInterval = 1ms;

std::atomic<bool> closed{false};
std::atomic<bool> shutdownWanted{false};
std::atomic<int> guardsInside{0};

void closeLogging() {
    if (closed) {
        return;
    }
    // Lines logged before the exit are written while log4cxx is still whole, for as long as their files take them.
    const bool writerIdle = LogWriter::instance().stop();
    if (closed.exchange(true)) {
        return;
    }
    // A writer stuck in an appender keeps its guard, and the appender's lock, which shutting down would wait for.
    const int stuck = writerIdle ? 0 : 1;
    const auto deadline = std::chrono::steady_clock::now() + kLongestWait;
    while (guardsInside > stuck && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(kPollInterval);
    }
    if (writerIdle) {
        adoptParentsAppenders();
    }
    // Shutting down closes the root's appenders first, which an asynchronous appender of another logger may still hold
    // lines for: it hands them on before. That waits for their destinations, for as long as a line may take nothing
    // before it is given up; one that takes nothing for longer keeps the appenders behind it, and the exit then leaves
    // log4cxx as it is, as it does for a writer stuck in an appender.
    if (shutdownWanted && writerIdle && drainAsyncAppendersWithin(LogWriter::kStallLimit)) {
        log4cxx::LogManager::shutdown();
    }
}

/// Builds what log4cxx builds lazily, as statics, the first time a set-up or a line uses it: the default instances of
/// the pattern converters and their name abbreviators, the levels, the time zones, the console's targets and the texts
/// of the XML layout. Built later, after the exit handler, they would be destroyed before it runs.
void makeStaticsOfLaterLoads() noexcept {
    try {
        const std::array levels{log4cxx::Level::getAll(),   log4cxx::Level::getTrace(), log4cxx::Level::getDebug(),
                                log4cxx::Level::getInfo(),  log4cxx::Level::getWarn(),  log4cxx::Level::getError(),
                                log4cxx::Level::getFatal(), log4cxx::Level::getOff()};
        static_cast<void>(levels);
        static_cast<void>(log4cxx::helpers::TimeZone::getGMT());
        static_cast<void>(log4cxx::helpers::TimeZone::getDefault());
        static_cast<void>(log4cxx::ConsoleAppender::getSystemOut());
        static_cast<void>(log4cxx::ConsoleAppender::getSystemErr());
        static_cast<void>(log4cxx::pattern::IntegerPatternConverter::newInstance({}));
        log4cxx::LogString escaped;
        log4cxx::helpers::Transform::appendEscapingCDATA(escaped, LOG4CXX_STR("<]]>"));
        log4cxx::helpers::Transform::appendEscapingTags(escaped, LOG4CXX_STR("<&>\""));
        log4cxx::PatternLayout layout(
            LOG4CXX_STR("%c %c{1} %C %C{1} %d %d{ISO8601} %d{ABSOLUTE} %d{DATE} %d{HH:mm}{GMT} "
                        "%F %l %L %m %M %n %p %r %t %x %X %X{k} %%"));
        log4cxx::helpers::Pool pool;
        layout.activateOptions(pool);
    } catch (const std::exception&) {
        // Out of memory, most likely.
    }
}

bool enter() {
    // Without this first look, threads that keep knocking could keep the count from ever reaching zero.
    if (closed) {
        return false;
    }
    ++guardsInside;
    if (closed) {
        --guardsInside;
        return false;
    }
    return true;
}

} // namespace

LogGuard::LogGuard() noexcept : m_entered(enter()) {}

LogGuard::~LogGuard() {
    if (m_entered) {
        --guardsInside;
    }
}

void LogGuard::closeAtExit() noexcept {
    static_cast<void>(std::atexit(closeLogging));
}

void LogGuard::shutDownAtExit() noexcept {
    shutdownWanted = true;
    static std::once_flag registered;
    std::call_once(registered, [] {
        makeStaticsOfLaterLoads();
        closeAtExit();
    });
}

void LogGuard::closeBeforeQuickExit() noexcept {
    closeLogging();
}

void LogGuard::forgetOtherThreads() noexcept {
    // The thread that forked holds none: it is not in the middle of logging.
    guardsInside = 0;
}

void endForkedCallback(std::uint64_t generationBefore) {
    if (processGeneration() != generationBefore) {
        LogGuard::closeBeforeQuickExit();
        ::_exit(EXIT_SUCCESS);
    }
}

} // namespace utils
