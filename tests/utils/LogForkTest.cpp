// How long a fork waits for the log's thread while that thread is inside an appender: as long as the thread runs or
// gets somewhere, so that the child gets a writer of its own.

#include "LogFixture.h"
#include "log/pqLog.h"
#include "support/Children.h"
#include "support/Sanitizers.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <log4cxx/consoleappender.h>
#include <log4cxx/logger.h>
#include <log4cxx/simplelayout.h>
#include <unistd.h>

namespace utils {
namespace {

using namespace std::chrono_literals;

/// Far more than the quarter of a second that a fork waits for a thread that gets nowhere.
constexpr auto kLongLine = 800ms;
/// Each short of that quarter, and together far more.
constexpr auto kSlowLine = 40ms;
constexpr int kSlowLines = 20;

/// Takes long over the lines whose message begins with "long" or "slow", and writes nothing: it spins on a long line,
/// and so is always ready to run, and sleeps over a slow one, getting somewhere at each line.
class LaggingAppender : public log4cxx::ConsoleAppender {
public:
    // A layout that reads nothing of a line's thread, which the library then hands every line to.
    LaggingAppender() { setLayout(std::make_shared<log4cxx::SimpleLayout>()); }

    void append(const log4cxx::spi::LoggingEventPtr& event, log4cxx::helpers::Pool& /*pool*/) override {
        const std::string& message = event->getMessage();
        if (message.starts_with("long")) {
            entered = true;
            const auto end = std::chrono::steady_clock::now() + kLongLine;
            while (std::chrono::steady_clock::now() < end) {
            }
        } else if (message.starts_with("slow")) {
            entered = true;
            std::this_thread::sleep_for(kSlowLine);
        }
    }
    std::atomic<bool> entered{false};
};

/// Forks while the log's thread lags in an appender over what `logLagging` logs. The child logs a line and exits.
/// Returns whether the child wrote its line.
bool childWritesWhileTheWriterLags(const std::function<void()>& logLagging) {
    logTo("a.log", "INFO");
    const auto lagging = std::make_shared<LaggingAppender>();
    log4cxx::Logger::getLogger(kStdLoggerName)->addAppender(lagging);
    logLagging();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!lagging->entered && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    const pid_t child = fork();
    if (child == 0) {
        PQ_LOG(Info, "child");
        std::exit(0);
    }
    EXPECT_TRUE(support::endsWithin(child, 30s));
    return readLog("a.log").find("INFO child\n") != std::string::npos;
}

TEST(LogFork, AForkWaitsForAThreadThatSpinsOnALongLine) {
    if (!support::kForkWithThreadsIsChecked) {
        GTEST_SKIP() << "the sanitizers do not follow a fork of a process with threads";
    }
    EXPECT_TRUE(childWritesWhileTheWriterLags([] { PQ_LOG(Info, "long"); }));
}

TEST(LogFork, AForkWaitsForAThreadThatSleepsOverEachLineOfAFileThatStillTakesThem) {
    if (!support::kForkWithThreadsIsChecked) {
        GTEST_SKIP() << "the sanitizers do not follow a fork of a process with threads";
    }
    EXPECT_TRUE(childWritesWhileTheWriterLags([] {
        for (int i = 0; i < kSlowLines; ++i) {
            PQ_LOG(Info, "slow %d", i);
        }
    }));
}

} // namespace
} // namespace utils
