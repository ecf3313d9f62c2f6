// Appenders that a host puts behind the library's loggers in code: an asynchronous one, and a second file beside one
// on a full disk; and the set-ups that take a start's lines nowhere.

#include "LogFixture.h"
#include "log/Notice.h"
#include "log/pqLog.h"
#include "support/LogSetup.h"
#include "support/Sanitizers.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <log4cxx/asyncappender.h>
#include <log4cxx/consoleappender.h>
#include <log4cxx/helpers/pool.h>
#include <log4cxx/logger.h>
#include <log4cxx/spi/location/locationinfo.h>
#include <log4cxx/spi/loggingevent.h>
#include <sys/resource.h>

namespace utils {
namespace {

using namespace std::chrono_literals;

/// Takes a moment for each line, and writes nothing.
class SlowAppender : public log4cxx::ConsoleAppender {
public:
    void append(const log4cxx::spi::LoggingEventPtr& /*event*/, log4cxx::helpers::Pool& /*pool*/) override {
        std::this_thread::sleep_for(200us);
    }
};

/// Counts the lines it gets, and writes nothing.
class CountingAppender : public log4cxx::ConsoleAppender {
public:
    void append(const log4cxx::spi::LoggingEventPtr& /*event*/, log4cxx::helpers::Pool& /*pool*/) override { ++lines; }
    std::atomic<int> lines{0};
};

/// Puts an asynchronous appender between "PQStdFile" and the appenders it has, behind `first` if there is one.
void sendThroughAnAsyncAppender(const log4cxx::AppenderPtr& first = nullptr) {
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

/// The name that log4cxx gives the calling thread's lines.
std::string log4cxxNameOfThisThread() {
    const log4cxx::spi::LoggingEvent probe(LOG4CXX_STR("probe"), log4cxx::Level::getInfo(), LOG4CXX_STR(""),
                                           log4cxx::spi::LocationInfo::getLocationUnavailable());
    return probe.getThreadName();
}

/// The lines of a file, counted.
std::map<std::string, int> linesOf(const std::string& text) {
    std::map<std::string, int> lines;
    for (std::size_t at = 0, end = 0; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        ++lines[text.substr(at, end - at)];
    }
    return lines;
}

/// Compares a file with what it should hold by its count of lines first, which says more than two long texts.
void expectText(const std::string& text, const std::string& expected) {
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::count(expected.begin(), expected.end(), '\n'));
    EXPECT_TRUE(text == expected);
}

/// True once `holds` is, false at the deadline.
bool awaitTrue(const std::function<bool()>& holds) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!holds()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

/// True once the file holds `lines` lines, read without a flush; false at the deadline.
bool awaitLineCount(const std::string& file, std::size_t lines) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    for (;;) {
        const std::string text = support::readFile(file);
        if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
}

// The asynchronous appender formats each line on its own thread, after the thread that logged it may have ended, and
// a thread that ends frees its name for the next one to be started.
TEST(LogAppender, AnAsyncAppenderShowsEveryLineOfThreadsThatEndUnderItsOwnThreadsName) {
    if (!support::kLog4cxxThreadsAreChecked) {
        GTEST_SKIP() << "ThreadSanitizer cannot see how the asynchronous appender's thread takes an event over";
    }
    constexpr int kRounds = 30;
    constexpr int kThreads = 8;
    constexpr int kLines = 20;
    std::filesystem::remove("threads.log");
    support::writeLogSetup("threads.log4cxx", R"(log4j.logger.PQStdFile=INFO, fa1
log4j.additivity.PQStdFile=false
log4j.appender.fa1=org.apache.log4j.FileAppender
log4j.appender.fa1.File=threads.log
log4j.appender.fa1.layout=org.apache.log4j.PatternLayout
log4j.appender.fa1.layout.ConversionPattern=%t|%m%n
)");
    configureLog("threads.log4cxx", false);
    sendThroughAnAsyncAppender(std::make_shared<SlowAppender>()); // so that its thread lags behind the lines

    std::map<std::string, int> expected;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::string> names(kThreads);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([&names, round, i] {
                names[i] = log4cxxNameOfThisThread();
                for (int line = 0; line < kLines; ++line) {
                    PQ_LOG_FORMAT(Info, "%1%-%2% %3%", round, i, line);
                }
            });
        }
        for (int i = 0; i < kThreads; ++i) {
            threads[i].join();
            for (int line = 0; line < kLines; ++line) {
                ++expected[names[i] + "|" + std::to_string(round) + "-" + std::to_string(i) + " " +
                           std::to_string(line)];
            }
        }
    }
    ASSERT_TRUE(awaitLineCount("threads.log", kRounds * kThreads * kLines));
    std::map<std::string, int> written = linesOf(support::readFile("threads.log"));
    int wrong = 0;
    std::string firstWrong;
    for (const auto& [line, count] : expected) {
        if (written[line] != count) {
            firstWrong = wrong++ == 0 ? line : firstWrong;
        }
    }
    EXPECT_EQ(wrong, 0) << "lines missing or under another name, the first: " << firstWrong;
    EXPECT_EQ(written.size(), expected.size()) << "lines that no thread logged";
}

/// Lets the process's files grow no further than `bytes`, as a full disk would, for as long as it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, SIG_IGN); // a write past the limit then fails instead
        rlimit limit = m_before;
        limit.rlim_cur = bytes;
        m_set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() { lift(); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool isSet() const { return m_set; }
    void lift() { setrlimit(RLIMIT_FSIZE, &m_before); }

private:
    rlimit m_before{};
    bool m_set = false;
};

// "PQStdFile" writes to a file that cannot grow, and to another with room. log4cxx ends an event at the first
// appender that fails.
TEST(LogAppender, AFileThatCannotGrowCostsAnotherAppenderNoLineAndTakesLinesAgainOnceItCan) {
    constexpr rlim_t kFull = 1 << 20;
    constexpr int kLinesWhileFull = 3000;
    constexpr int kLinesAfter = 100;
    const std::string filling(kFull - 1, '.');
    for (const bool behindAnAsyncAppender : {false, true}) {
        if (behindAnAsyncAppender && !support::kLog4cxxThreadsAreChecked) {
            continue;
        }
        SCOPED_TRACE(behindAnAsyncAppender ? "behind an asynchronous appender" : "straight");
        support::writeFile("full.log", filling + "\n");
        std::filesystem::remove("room.log");
        support::writeLogSetup("two.log4cxx", R"(log4j.logger.PQStdFile=INFO, full, room
log4j.additivity.PQStdFile=false
log4j.appender.full=org.apache.log4j.FileAppender
log4j.appender.full.File=full.log
log4j.appender.full.layout=org.apache.log4j.PatternLayout
log4j.appender.full.layout.ConversionPattern=%m%n
log4j.appender.room=org.apache.log4j.FileAppender
log4j.appender.room.File=room.log
log4j.appender.room.layout=org.apache.log4j.PatternLayout
log4j.appender.room.layout.ConversionPattern=%m%n
)");
        configureLog("two.log4cxx", false);
        const auto handedOver = std::make_shared<CountingAppender>();
        if (behindAnAsyncAppender) {
            sendThroughAnAsyncAppender(handedOver);
        }
        FileSizeLimit full(kFull);
        ASSERT_TRUE(full.isSet());
        std::string whileFull;
        for (int i = 0; i < kLinesWhileFull; ++i) {
            PQ_LOG(Info, "while full %d", i);
            whileFull += "while full " + std::to_string(i) + "\n";
        }
        flushLog();
        // The asynchronous appender's thread hands each line to the appenders behind it in turn.
        ASSERT_TRUE(!behindAnAsyncAppender || awaitTrue([&handedOver] { return handedOver->lines == kLinesWhileFull; }))
            << handedOver->lines;
        EXPECT_TRUE(awaitLineCount("room.log", kLinesWhileFull));
        expectText(support::readFile("room.log"), whileFull);
        full.lift();
        std::string after;
        for (int i = 0; i < kLinesAfter; ++i) {
            PQ_LOG(Info, "with room %d", i);
            after += "with room " + std::to_string(i) + "\n";
        }
        flushLog();
        EXPECT_TRUE(awaitLineCount("full.log", 1 + kLinesAfter));
        expectText(support::readFile("full.log"), filling + "\n" + after);
        EXPECT_THAT(support::readFile("room.log"), testing::EndsWith(after));
        configureLog("two.log4cxx", false); // closes the asynchronous appender and its thread
    }
}

// The lines that say why a start went wrong go to the standard error stream as well when the set-up takes them
// nowhere: additivity decides whether the root's appenders count, and an asynchronous appender counts only with an
// appender behind it, which this log4cxx gives one only in code. Every load names those that have none.
TEST(LogAppender, AStartsLinesThatReachNoAppenderGoToTheStandardErrorStreamToo) {
    const std::string fa1 = R"(log4j.appender.fa1=org.apache.log4j.FileAppender
log4j.appender.fa1.File=notice.log
log4j.appender.fa1.layout=org.apache.log4j.PatternLayout
log4j.appender.fa1.layout.ConversionPattern=%p %m%n
)";
    const std::string alone = "log4j.additivity.PQStdFile=false\n";
    struct Case {
        const char* what;
        std::string loggers;
        bool asyncInCode;
        bool reached;
    };
    const std::array cases{
        Case{"its own appender", "log4j.logger.PQStdFile=INFO, fa1\n" + alone, false, true},
        Case{"the root's, through additivity", "log4j.rootLogger=INFO, fa1\n", false, true},
        Case{"the root's, with additivity off", "log4j.rootLogger=INFO, fa1\nlog4j.logger.PQStdFile=INFO\n" + alone,
             false, false},
        Case{"an asynchronous appender that the file names",
             "log4j.rootLogger=INFO, fa1\nlog4j.logger.PQStdFile=INFO, async\n" + alone +
                 "log4j.appender.async=org.apache.log4j.AsyncAppender\nlog4j.appender.async.appender-ref=fa1\n",
             false, false},
        Case{"an asynchronous appender set up in code in front of a file", "log4j.logger.PQStdFile=INFO, fa1\n" + alone,
             true, true},
    };
    constexpr std::string_view kStartsLine = "the start's line";
    constexpr std::string_view kNothingBehind = "\"async\" of logger \"PQStdFile\" is an AsyncAppender with nothing";
    for (const Case& kind : cases) {
        SCOPED_TRACE(kind.what);
        std::filesystem::remove("notice.log");
        support::writeLogSetup("notice.log4cxx", kind.loggers + fa1);
        testing::internal::CaptureStderr();
        configureLog("notice.log4cxx", false);
        configureLog("notice.log4cxx", false);
        const std::string loads = testing::internal::GetCapturedStderr();
        const bool asyncInFile = kind.loggers.find("AsyncAppender") != std::string::npos;
        EXPECT_EQ(linesOf(loads)["KvTraderApi: appender " + std::string(kNothingBehind) +
                                 " behind it, and its lines go nowhere: this log4cxx takes the appenders behind one "
                                 "only from code, and each load of the logging set-up removes one set up in code"],
                  asyncInFile ? 2 : 0)
            << loads;
        if (kind.asyncInCode) {
            sendThroughAnAsyncAppender();
        }

        testing::internal::CaptureStderr();
        notice(ELogLevel::Error, PQ_LOG_LOCATION, kStartsLine);
        flushLog();
        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_EQ(told.find("KvTraderApi: " + std::string(kStartsLine) + "\n") != std::string::npos, !kind.reached)
            << told;
        if (kind.reached) {
            EXPECT_TRUE(awaitTrue([&kStartsLine] {
                return support::readFile("notice.log").find("ERROR " + std::string(kStartsLine)) != std::string::npos;
            }));
        }
    }
    configureLog("notice.log4cxx", false); // which removes the asynchronous appender and ends its thread
}

} // namespace
} // namespace utils
