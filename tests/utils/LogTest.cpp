#include "LogFixture.h"
#include "log/LogWriter.h"
#include "log/pqLog.h"
#include "net/TrafficWatch.h"
#include "support/Children.h"
#include "support/LogSetup.h"
#include "support/Sanitizers.h"
#include "utils/Gbk.h"
#include "utils/Strings.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <latch>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <gmock/gmock.h>
#include <log4cxx/consoleappender.h>
#include <log4cxx/logger.h>
#include <log4cxx/mdc.h>
#include <log4cxx/ndc.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace utils {
namespace {

namespace fs = std::filesystem;
using support::endsWithin;
using support::readFile;
using support::writeFile;
using support::writeLogSetup;
using Names = std::set<std::string>;

constexpr const char* kSampleProperties = KV_SOURCE_DIR "/config/traderApi.log4cxx";
constexpr int kLinesPerThread = 10000;

Names filesIn(const fs::path& folder) {
    Names names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename());
    }
    return names;
}

TEST(Log, ADisabledSiteEvaluatesNothingUntilItsLevelIsSwitchedOn) {
    int evaluated = 0;
    const auto logAtEveryLevel = [&evaluated] {
        PQ_LOG(Trace, "%d", ++evaluated);
        PQ_LOG(Debug, "%d", ++evaluated);
        PQ_LOG_FORMAT(Info, "%1%", ++evaluated);
        pqStdLog(ELogLevel::Info, "direct");
        PQ_LOG(Warn, "w");
        PQ_LOG(Error, "e");
        PQ_LOG(Fatal, "f");
    };
    logTo("a.log", "WARN");
    logAtEveryLevel();
    EXPECT_EQ(evaluated, 0);
    EXPECT_EQ(readLog("a.log"), "WARN w\nERROR e\nFATAL f\n");

    logTo("b.log", "TRACE");
    logAtEveryLevel();
    EXPECT_EQ(readLog("b.log"), "TRACE 1\nDEBUG 2\nINFO 3\nINFO direct\nWARN w\nERROR e\nFATAL f\n");
}

TEST(Log, ALongMessageIsCutAndNeverDropped) {
    for (const std::size_t size : {4095, 4096, 5000}) {
        logTo("a.log", "INFO");
        PQ_LOG(Info, "%s", std::string(size, 'x').c_str());
        EXPECT_EQ(readLog("a.log"), "INFO " + std::string(4095, 'x') + "\n") << size;
    }
}

TEST(Log, ForeignTextIsNeverAFormat) {
    logTo("a.log", "INFO");
    const std::string hostile = "%s%n%2%";
    PQ_LOG(Info, "%s", hostile.c_str());
    PQ_LOG_FORMAT(Info, "%1%", hostile);
    EXPECT_EQ(readLog("a.log"), "INFO %s%n%2%\nINFO %s%n%2%\n");
}

TEST(Log, PositionalLines) {
    enum class Side : char { Buy = 48 };
    logTo("a.log", "OFF");
    PQ_LOG_FORMAT_TO(Logger::root(), Error, "%2% %1% %3%", 10.5, "price", Side::Buy);
    EXPECT_EQ(readLog("a.log"), "ERROR price 10.5 48\n");

    logTo("b.log", "INFO");
    PQ_LOG_FORMAT(Info, "%1% and %2%", "too few");
    PQ_LOG_FORMAT(Info, "%1% and", "too", "many");
    PQ_LOG_FORMAT(Info, "%1%%% of %3%, %1%", 5, "unused", 1e-7);
    PQ_LOG_FORMAT(Info, "%1% 10%", 1);
    PQ_LOG_FORMAT(Info, "%0%", 1);
    PQ_LOG_FORMAT(Info, "%1$5d|%2$x", 255, 255);
    EXPECT_EQ(readLog("b.log"), "INFO %1% and %2%\nINFO %1% and\nINFO 5% of 1e-07, 5\nINFO %1% 10%\nINFO %0%\n"
                                "INFO   255|ff\n");
}

TEST(Log, ALineShowsTheThreadThatLoggedItAndItsContexts) {
    writeLogSetup("context.log4cxx", R"(log4j.logger.PQStdFile=INFO, fa1
log4j.appender.fa1=org.apache.log4j.FileAppender
log4j.appender.fa1.File=a.log
log4j.appender.fa1.layout=org.apache.log4j.PatternLayout
log4j.appender.fa1.layout.ConversionPattern=%t|%X{desk}|%x|%m%n
)");
    configureLog("context.log4cxx", false);
    {
        const log4cxx::MDC desk("desk", "7");
        const log4cxx::NDC order("order 12");
        PQ_LOG(Info, "inside");
    }
    std::thread([] { PQ_LOG(Info, "outside"); }).join();

    const std::string text = readLog("a.log");
    const std::size_t secondLine = text.find('\n') + 1;
    const std::string first = text.substr(0, text.find('|'));
    const std::string second = text.substr(secondLine, text.find('|', secondLine) - secondLine);
    EXPECT_NE(first, second);
    EXPECT_EQ(text, first + "|7|order 12|inside\n" + second + "||null|outside\n");
}

/// True once `holds` is true of the file, which is read without a flush; false at the deadline.
bool awaitFile(const std::string& file, const std::function<bool(const std::string&)>& holds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!holds(readFile(file))) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(Log, ALineWakesTheWriterAndReachesItsFileWithoutAFlush) {
    logTo("a.log", "INFO");
    PQ_LOG(Info, "first");
    ASSERT_TRUE(awaitFile("a.log", [](const std::string& text) { return text == "INFO first\n"; }));
    ASSERT_TRUE(awaitFile("a.log", [](const std::string&) { return LogWriter::instance().asleep(); }));
    PQ_LOG(Info, "second");
    EXPECT_TRUE(awaitFile("a.log", [](const std::string& text) { return text == "INFO first\nINFO second\n"; }));
}

TEST(Log, AWarningIsWrittenBeforeTheHostsNextLineToTheSameFile) {
    constexpr int kPairs = 100;
    logTo("a.log", "INFO");
    const log4cxx::LoggerPtr host = log4cxx::Logger::getRootLogger();
    std::string expected;
    for (int i = 0; i < kPairs; ++i) {
        PQ_LOG(Warn, "library %d", i);
        LOG4CXX_ERROR(host, "host " << i);
        expected += "WARN library " + std::to_string(i) + "\nERROR host " + std::to_string(i) + "\n";
    }
    EXPECT_EQ(readFile("a.log"), expected);
}

TEST(Log, AFullDiskLosesTheLinesAndHoldsNobodyUp) {
    // Every write to it fails as on a full disk.
    constexpr const char* kFullDevice = "/dev/full";
    if (!fs::is_character_file(kFullDevice)) {
        GTEST_SKIP() << "no " << kFullDevice;
    }
    writeLogSetup("full.log4cxx",
                  std::string("log4j.logger.PQStdFile=INFO, fa1\nlog4j.appender.fa1.File=") + kFullDevice + R"(
log4j.appender.fa1=org.apache.log4j.FileAppender
log4j.appender.fa1.layout=org.apache.log4j.PatternLayout
log4j.appender.fa1.layout.ConversionPattern=%p %m%n
)");
    configureLog("full.log4cxx", false);
    constexpr int kThriceWhatTheQueueHolds = 3 * 4096;
    testing::internal::CaptureStderr();
    for (int i = 0; i < kThriceWhatTheQueueHolds; ++i) {
        PQ_LOG(Info, "%d", i);
    }
    PQ_LOG(Warn, "lost");
    flushLog();
    // Said once, at the first line lost.
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "KvTraderApi: appender \"fa1\" failed to write a line (IO Exception : status code = 28(No space "
                    "left on device)), and lines are being lost\n");
    logTo("a.log", "INFO");
    PQ_LOG(Warn, "written");
    EXPECT_EQ(readFile("a.log"), "WARN written\n");
}

/// Forks children while other threads log without pause. Each child logs a line and exits, within a second: it has
/// none of the threads that were logging at the fork, and nothing of theirs to wait for.
TEST(Log, ChildrenForkedWhileOthersLogWriteTheirLinesAndEndAtOnce) {
    if (!support::kForkWithThreadsIsChecked) {
        GTEST_SKIP() << "the sanitizers do not follow a fork of a process with threads";
    }
    constexpr int kThreads = 4;
    constexpr int kChildren = 10;
    constexpr auto kPromptly = std::chrono::seconds(1);
    logTo("a.log", "INFO");
    static_cast<void>(Logger::standard()); // as the engine's start makes it, before the threads log
    std::atomic<bool> logging{true};
    std::vector<std::jthread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&logging, i] {
            while (logging) {
                PQ_LOG_FORMAT(Info, "thread %1%", i);
            }
        });
    }
    int prompt = 0;
    for (int i = 0; i < kChildren; ++i) {
        const pid_t child = fork();
        if (child == 0) {
            PQ_LOG(Info, "child %d", i);
            std::exit(0);
        }
        prompt += endsWithin(child, kPromptly) ? 1 : 0;
    }
    logging = false;
    threads.clear();
    EXPECT_EQ(prompt, kChildren);
    const std::string text = readLog("a.log");
    for (int i = 0; i < kChildren; ++i) {
        EXPECT_THAT(text, testing::HasSubstr("INFO child " + std::to_string(i) + "\n"));
    }
}

TEST(Log, ACallerWaitsForRoomWhenTheFileCannotKeepUp) {
    constexpr int kLines = 10000;
    const std::string padding(100, '.');
    ASSERT_EQ(mkfifo("pipe.log", 0600), 0);
    const int reader = open("pipe.log", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    writeLogSetup("pipe.log4cxx", R"(log4j.logger.PQStdFile=INFO, fa1
log4j.additivity.PQStdFile=false
log4j.appender.fa1=org.apache.log4j.FileAppender
log4j.appender.fa1.File=pipe.log
log4j.appender.fa1.layout=org.apache.log4j.PatternLayout
log4j.appender.fa1.layout.ConversionPattern=%m%n
)");
    configureLog("pipe.log4cxx", false);

    // Nobody reads the pipe yet, so the writer's thread is soon stuck in a write.
    std::jthread caller([&padding] {
        for (int i = 0; i < kLines; ++i) {
            PQ_LOG(Info, "%d %s", i, padding.c_str());
        }
    });
    // The count that ends the wait, since the caller may get room for a moment once more, before the pipe is full.
    const auto blockedBy = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int waiting = 0;
    while ((waiting = LogWriter::instance().callersWaitingForRoom()) == 0 &&
           std::chrono::steady_clock::now() < blockedBy) {
        std::this_thread::yield();
    }
    EXPECT_EQ(waiting, 1);

    std::string expected;
    for (int i = 0; i < kLines; ++i) {
        expected += std::to_string(i) + " " + padding + "\n";
    }
    std::string text;
    const auto readBy = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (text.size() < expected.size() && std::chrono::steady_clock::now() < readBy) {
        pollfd readable{reader, POLLIN, 0};
        std::array<char, 1 << 16> chunk;
        if (poll(&readable, 1, 100) > 0) {
            text.append(chunk.data(),
                        static_cast<std::size_t>(std::max<ssize_t>(read(reader, chunk.data(), chunk.size()), 0)));
        }
    }
    EXPECT_EQ(text, expected);
    caller.join();
    close(reader);
}

/// True once `holds` is true; false at the deadline.
bool awaitTrue(const std::function<bool()>& holds, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!holds()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

using namespace std::chrono_literals;

/// Compares a log with what it should hold by its count of lines first, which says more than two long texts.
void expectLines(const std::string& text, const std::string& expected) {
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::count(expected.begin(), expected.end(), '\n'));
    EXPECT_TRUE(text == expected) << "the lines differ from byte "
                                  << std::mismatch(text.begin(), text.end(), expected.begin(), expected.end()).first -
                                         text.begin();
}

/// The least a pipe holds, and the message of a line that fills it: "WARN ", the message, the line's end.
constexpr int kPipeBytes = 4096;
constexpr std::size_t kPipeFillingSize = kPipeBytes - std::string_view("WARN \n").size();
/// Far longer than any of these tests should take, and within CTest's limit.
constexpr auto kLongDeadline = 60s;

/// Logs a line as long as the pipe when the thread that made it ends.
struct LastWords {
    ~LastWords() { PQ_LOG(Info, "%s", std::string(kPipeFillingSize, 'z').c_str()); }
};

void leaveLastWords() {
    thread_local const LastWords words;
    static_cast<void>(words);
}

// The thread's last line goes to a pipe that is full, and that the test empties a little at a time only once the
// thread has ended. The line is logged by a thread-local object made before the thread's first line, and so destroyed
// after whatever the library keeps for the thread, or by one made after it. A line needs nothing of its thread once it
// is logged: the thread ends at once, and its last line is written after it, whole and under its own level.
TEST(Log, AThreadEndsBeforeItsLinesAreWrittenAndTheyAreAllWrittenAfterIt) {
    constexpr std::size_t kSip = 256;
    constexpr auto kBetweenSips = 5ms;
    for (const bool madeBeforeTheFirstLine : {true, false}) {
        LogPipe pipe(madeBeforeTheFirstLine ? "before.pipe" : "after.pipe");
        ASSERT_TRUE(pipe.isOpen());
        const int capacity = pipe.resize(kPipeBytes);
        ASSERT_GT(capacity, 0);
        ASSERT_EQ(capacity % kPipeBytes, 0);
        logInto(pipe.name());

        const std::string filling(kPipeFillingSize, 'w');
        std::string expected;
        for (int i = 0; i < capacity / kPipeBytes; ++i) {
            expected += "WARN " + filling + "\n";
        }
        expected += "INFO " + std::string(kPipeFillingSize, 'z') + "\n";

        std::atomic<bool> full{false};
        std::atomic<bool> ended{false};
        std::thread thread([&] {
            if (madeBeforeTheFirstLine) {
                leaveLastWords();
            }
            for (int i = 0; i < capacity / kPipeBytes; ++i) {
                PQ_LOG(Warn, "%s", filling.c_str());
            }
            if (!madeBeforeTheFirstLine) {
                leaveLastWords();
            }
            full = true;
        });
        const std::jthread joiner([&] {
            thread.join();
            ended = true;
        });
        EXPECT_TRUE(awaitTrue([&] { return ended.load(); }, kLongDeadline))
            << "the thread waited for its lines; made before its first line: " << madeBeforeTheFirstLine;
        EXPECT_LT(pipe.text().size() + pipe.pending(), expected.size()) << "the pipe took everything already";
        const auto deadline = std::chrono::steady_clock::now() + kLongDeadline;
        while (pipe.text().size() < expected.size() && std::chrono::steady_clock::now() < deadline) {
            pipe.take(kSip);
            std::this_thread::sleep_for(kBetweenSips);
        }
        EXPECT_TRUE(pipe.takeUntil(expected.size(), deadline));
        expectLines(pipe.text(), expected);
    }
}

/// How long a file may take nothing before its lines are given up, as docs/logging.md promises it.
constexpr auto kStallLimit = 10s;

// The file takes nothing for half the stall limit, then about 50 KB a second. The lines that wait for it then take
// longer than the stall limit to be written, but the file takes one every few milliseconds.
TEST(Log, AFileThatPausesAndThenTakesLinesSlowlyGetsThemAll) {
    constexpr auto kPause = kStallLimit / 2;
    constexpr double kBytesPerSecond = 50000;
    constexpr auto kTick = 10ms;
    /// As many lines as wait before the callers do, and a few more, which wait with them.
    constexpr int kLines = 4096 + 16;
    /// Lines of about 150 bytes, so that what waits takes 12 s at that rate.
    constexpr std::size_t kPadding = 140;
    const std::string padding(kPadding, '.');
    LogPipe pipe("slow.pipe");
    ASSERT_TRUE(pipe.isOpen());
    ASSERT_GT(pipe.resize(kPipeBytes), 0); // so that the pause holds the lines up from the first page on
    logInto(pipe.name());

    std::atomic<bool> warned{false};
    std::jthread caller([&] {
        for (int i = 0; i < kLines; ++i) {
            PQ_LOG(Info, "%d %s", i, padding.c_str());
        }
        PQ_LOG(Warn, "closing");
        warned = true;
    });
    std::this_thread::sleep_for(kPause);
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + kLongDeadline;
    // Once the warning has returned, every line that will ever come is in the pipe.
    while ((!warned || pipe.pending() > 0) && std::chrono::steady_clock::now() < deadline) {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        const auto due = static_cast<std::size_t>(elapsed.count() * kBytesPerSecond);
        if (warned) {
            pipe.take(pipe.pending());
        } else if (due > pipe.text().size()) {
            pipe.take(due - pipe.text().size(), kTick);
        } else {
            std::this_thread::sleep_for(kTick);
        }
    }
    std::string expected;
    for (int i = 0; i < kLines; ++i) {
        expected += "INFO " + std::to_string(i) + " " + padding + "\n";
    }
    expectLines(pipe.text(), expected + "WARN closing\n");
}

// The first give-up costs the stall limit. After that, the file is known to be stuck.
TEST(Log, OnceAFileIsGivenUpTheNextWarningsAndTheExitReturnWithinASecond) {
    if (!support::kThreadsLeftBehindAtExitAreChecked) {
        GTEST_SKIP() << "the exit closes the file under the write that it has given up on";
    }
    constexpr auto kPromptly = 1s;
    constexpr auto kGiveUpDeadline = kStallLimit + 20s;
    constexpr int kPollMilliseconds = 10;
    /// Warnings that wait for nothing once the file is known to be stuck: a tenth of a second each would show.
    constexpr int kWarningsAfter = 20;
    LogPipe stuck("stuck.pipe"); // never read
    ASSERT_TRUE(stuck.isOpen());
    const int capacity = stuck.resize(kPipeBytes);
    ASSERT_GT(capacity, 0);
    std::array<int, 2> report{};
    ASSERT_EQ(pipe(report.data()), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        logInto(stuck.name());
        const std::string filling(kPipeFillingSize, 'w');
        for (int i = 0; i < capacity / kPipeBytes; ++i) {
            PQ_LOG(Warn, "%s", filling.c_str());
        }
        PQ_LOG(Warn, "%s", filling.c_str()); // the pipe is full: given up
        const auto before = std::chrono::steady_clock::now();
        for (int i = 0; i < kWarningsAfter; ++i) {
            PQ_LOG(Warn, "next");
        }
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before);
        const bool flushed = LogWriter::instance().flush();
        const std::string text = std::to_string(took.count()) + (flushed ? " flushed" : " given up") + "\n";
        static_cast<void>(write(report[1], text.data(), text.size()));
        std::exit(0);
    }
    close(report[1]);
    std::string text;
    std::array<char, 64> chunk{};
    const auto deadline = std::chrono::steady_clock::now() + kGiveUpDeadline;
    while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd readable{report[0], POLLIN, 0};
        if (poll(&readable, 1, kPollMilliseconds) > 0) {
            const ssize_t got = read(report[0], chunk.data(), chunk.size());
            if (got <= 0) {
                break;
            }
            text.append(chunk.data(), static_cast<std::size_t>(got));
        }
    }
    close(report[0]);
    const bool reported = text.find('\n') != std::string::npos;
    EXPECT_TRUE(reported) << "the child gave nothing up";
    if (reported) {
        EXPECT_LT(std::chrono::milliseconds(std::stoll(text)), kPromptly) << "the next warnings";
        EXPECT_THAT(text, testing::EndsWith(" given up\n")) << "what a flush says of lines given up before it";
    }
    EXPECT_TRUE(endsWithin(child, kPromptly)) << "the exit";
}

/// Ends the process from inside an appender, and so on the library's thread, as a host's appender may.
class ExitingAppender : public log4cxx::ConsoleAppender {
public:
    void append(const log4cxx::spi::LoggingEventPtr& /*event*/, log4cxx::helpers::Pool& /*pool*/) override {
        std::exit(EXIT_SUCCESS);
    }
};

// The exit writes what was logged before it, but the thread that writes is the exiting one: it waits for nothing.
TEST(Log, AnExitFromInsideAnAppenderEndsAtOnce) {
    if (!support::kThreadsLeftBehindAtExitAreChecked) {
        GTEST_SKIP() << "the exit leaves the main thread behind in the middle of its wait";
    }
    constexpr auto kPromptly = 1s;
    const pid_t child = fork();
    if (child == 0) {
        logTo("a.log", "INFO");
        log4cxx::Logger::getLogger(kStdLoggerName)->addAppender(std::make_shared<ExitingAppender>());
        PQ_LOG(Info, "the last line");
        for (;;) {
            pause();
        }
    }
    EXPECT_TRUE(endsWithin(child, kPromptly));
}

TEST(Log, ALineThatFailsOnAFullDiskCostsNoLineOfAnotherFile) {
    constexpr const char* kFullDevice = "/dev/full";
    constexpr int kPairs = 1000;
    if (!fs::is_character_file(kFullDevice)) {
        GTEST_SKIP() << "no " << kFullDevice;
    }
    const std::string fullDisk = std::string("log4j.appender.full.File=") + kFullDevice + "\n";
    writeLogSetup("two.log4cxx", fullDisk + R"(log4j.logger.PQStdFile=INFO, full
log4j.additivity.PQStdFile=false
log4j.appender.full=org.apache.log4j.FileAppender
log4j.appender.full.layout=org.apache.log4j.PatternLayout
log4j.appender.full.layout.ConversionPattern=%p %m%n
log4j.logger.desk=INFO, desk
log4j.additivity.desk=false
log4j.appender.desk=org.apache.log4j.FileAppender
log4j.appender.desk.File=desk.log
log4j.appender.desk.layout=org.apache.log4j.PatternLayout
log4j.appender.desk.layout.ConversionPattern=%p %m%n
)");
    fs::remove("desk.log");
    configureLog("two.log4cxx", false);
    const Logger& desk = Logger::named("desk");
    std::string expected;
    for (int i = 0; i < kPairs; ++i) {
        PQ_LOG(Info, "lost %d", i);
        PQ_LOG_FORMAT_TO(desk, Info, "kept %1%", i);
        expected += "INFO kept " + std::to_string(i) + "\n";
    }
    PQ_LOG_FORMAT_TO(desk, Warn, "%1%", "closing");
    expectLines(readFile("desk.log"), expected + "WARN closing\n");
}

TEST(LogFiles, TheDateIsChinas) {
    using namespace std::chrono;
    constexpr sys_days kNewYearsEve = 2023y / December / 31;
    EXPECT_EQ(logDateText(kNewYearsEve + 16h - 1s), "20231231");
    EXPECT_EQ(logDateText(kNewYearsEve + 16h), "20240101");
}

TEST(LogFiles, TheDateGoesInFrontOfTheLastDot) {
    EXPECT_EQ(makeDatedFileName("../log/a.b.log", "D"), "../log/a.b_D.log");
    EXPECT_EQ(makeDatedFileName("log/api", "D"), "log/api_D");
    EXPECT_EQ(makeDatedFileName("log.d/api", "D"), "log_D.d/api");
}

// Only the log's own files are pruned, undated or dated with eight digits, so nothing else in its folder is deleted.
TEST(LogFiles, PruningKeepsTwoOldFilesAndEverythingThatIsNotTheLogs) {
    Names kept{"api_20240103.log", "api_20240104.log", "api_20240105.log", "api.conf",       "api_settings.ini",
               "api_00000000.ini", "api_2024010a.log", "api-20240101.log", "api_backup.log", "api_20240101.log.1"};
    for (const std::string& name : kept) {
        writeFile("log/" + name, "");
    }
    writeFile("log/api_20240101.log", "");
    writeFile("log/api_20240102.log", "");
    fs::create_directory("log/api_20230101.log");
    kept.insert("api_20230101.log");

    logTo("log/api.log", "INFO");
    pruneOldLogFiles("fa1", "PQStdFile", "20240105");
    EXPECT_EQ(filesIn("log"), kept);
    fs::remove_all("log");
}

// A start that did not date its files wrote to the undated one, which is then kept as a file of the day of its last
// line would be.
TEST(LogFiles, PruningKeepsAnUndatedFileAsOfTheDayOfItsLastLine) {
    using namespace std::chrono;
    for (const char* name : {"api_20240101.log", "api_20240102.log", "api_20240103.log"}) {
        writeFile(std::string("log/") + name, "");
    }
    logTo("log/api.log", "INFO");
    writeFile("log/api.log", "INFO a line of a start that did not date its files\n");
    constexpr sys_days kFourthOfJanuary = 2024y / January / 4;
    fs::last_write_time("log/api.log", file_clock::from_sys(sys_seconds(kFourthOfJanuary)));
    pruneOldLogFiles("fa1", "PQStdFile", "20240105");
    EXPECT_EQ(filesIn("log"), (Names{"api.log", "api_20240103.log"}));
    fs::remove_all("log");
}

TEST(LogFiles, ALogWithoutAFolderOrAppenderIsLeftAlone) {
    for (const char* name : {"api_20240101.log", "api_20240102.log", "api_20240103.log"}) {
        writeFile(name, "");
    }
    logTo("api.log", "INFO");
    const Names before = filesIn(".");
    pruneOldLogFiles("fa1", "PQStdFile", "20240105");
    pruneOldLogFiles("absent", "PQStdFile", "20240105");
    setDatedLogFile("PQStdFile", "absent", "20240105");
    EXPECT_EQ(filesIn("."), before);
    EXPECT_EQ(getAppenderFile("fa1", "absent"), "");
}

TEST(LogFiles, TheStartUpRollPrunesTheFilesOfBothLogs) {
    const std::string today = logDateText(std::chrono::system_clock::now());
    for (const std::string log : {"log/traderApi", "log/traderApiDebug"}) {
        for (const std::string& date :
             {std::string("20200101"), std::string("20200102"), std::string("20200103"), today}) {
            writeFile(log + "_" + date + ".log", "");
        }
    }
    configureLog(kSampleProperties, false); // makes the undated files
    rollLogFilesByDate();
    flushLog();
    EXPECT_EQ(filesIn("log"), (Names{"traderApi_20200102.log", "traderApi_20200103.log", "traderApi_" + today + ".log",
                                     "traderApiDebug_20200102.log", "traderApiDebug_20200103.log",
                                     "traderApiDebug_" + today + ".log"}));
}

TEST(LogFiles, TheSampleSetUpWritesReadableChineseToDatedFilesInTheCLocale) {
    setenv("LC_ALL", "C", 1);
    setenv("LANG", "C", 1);
    configureLog(kSampleProperties, false);
    rollLogFilesByDate();
    PQ_LOG(Error, "%s", "\xCE\xB4\xB5\xC7\xC2\xBC \xFF");

    const std::string file = getAppenderFile("fa1", "PQStdFile");
    EXPECT_THAT(file, testing::MatchesRegex(R"(log/traderApi_[0-9]{8}\.log)"));
    EXPECT_THAT(getAppenderFile("fa2", "PQDbgFile"), testing::MatchesRegex(R"(log/traderApiDebug_[0-9]{8}\.log)"));
    EXPECT_THAT(readFile(file), testing::EndsWith(" 未登录 \uFFFD\n"));
}

TEST(LogFiles, AWatchedFileIsLoadedWhenItAppears) {
    configureLog("late.log4cxx", true, LogFileNames::AsConfigured, std::chrono::milliseconds(5));
    writeLogSetup("staged", readFile(kSampleProperties));
    fs::rename("staged", "late.log4cxx");

    // A load sends no word, but it does create the log files.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists("log/traderApiDebug.log") && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    // The files appear while the load still runs: it is over once a change queued after it has run. Then the watch
    // moves to a file that cannot be read, which loads nothing.
    LogWriter::instance().holdWhile([] {});
    configureLog("missing.log4cxx", false);
    EXPECT_EQ(getAppenderFile("fa1", "PQStdFile"), "log/traderApi.log");
}

/// The appender "fa1", writing "LEVEL message" lines to `file`, and the lines given, which name the loggers.
std::string propertiesOf(const std::string& file, const std::string& loggers) {
    return loggers + "log4j.appender.fa1.File=" + file + R"(
log4j.appender.fa1=org.apache.log4j.FileAppender
log4j.appender.fa1.layout=org.apache.log4j.PatternLayout
log4j.appender.fa1.layout.ConversionPattern=%p %m%n
)";
}

// Loaded again, a file that no longer names a logger leaves it as a first load would: without appenders of its own.
// The library's lines logged through the reload all arrive, each where the configuration of its moment sends it.
TEST(LogFiles, AReloadReplacesTheWholeSetUpAndLosesNoLine) {
    constexpr const char* kRoot = "log4j.rootLogger=ERROR, fa1\n";
    constexpr const char* kStandard = "log4j.logger.PQStdFile=INFO, fa1\nlog4j.additivity.PQStdFile=false\n";
    constexpr auto kWatchInterval = 5ms;
    struct Reload {
        const char* what;
        std::string loggers;    ///< of the file loaded again
        bool watched;           ///< loaded again by the watcher, or by another configureLog, as another init does
        bool rootHasAnAppender; ///< afterwards
    };
    const std::array reloads{
        Reload{"PQStdFile's lines removed", kRoot, true, true},
        Reload{"the root's line removed", kStandard, false, false},
    };
    for (const Reload& reload : reloads) {
        fs::remove("first.log");
        fs::remove("second.log");
        writeLogSetup("reloaded.log4cxx", propertiesOf("first.log", std::string(kRoot) + kStandard));
        configureLog("reloaded.log4cxx", reload.watched, LogFileNames::AsConfigured, kWatchInterval);
        PQ_LOG(Fatal, "0");
        // Staged and renamed, so that the watcher never reads half a file.
        writeLogSetup("staged", propertiesOf("second.log", reload.loggers));
        replaceLater("staged", "reloaded.log4cxx");
        if (!reload.watched) {
            configureLog("reloaded.log4cxx", false);
        }
        // A FATAL line is written when the call returns: the lines go on until one reaches the new file.
        int lines = 1;
        const auto deadline = std::chrono::steady_clock::now() + kLongDeadline;
        while (readFile("second.log").empty() && std::chrono::steady_clock::now() < deadline) {
            PQ_LOG(Fatal, "%d", lines++);
            std::this_thread::sleep_for(1ms);
        }
        PQ_LOG_FORMAT_TO(Logger::root(), Error, "%1%", "root");
        std::string expected;
        for (int i = 0; i < lines; ++i) {
            expected += "FATAL " + std::to_string(i) + "\n";
        }
        expectLines(readLog("first.log") + readLog("second.log"),
                    expected + (reload.rootHasAnAppender ? "ERROR root\n" : ""));
        EXPECT_EQ(log4cxx::Logger::getRootLogger()->getAllAppenders().empty(), !reload.rootHasAnAppender)
            << reload.what;
        configureLog("reloaded.log4cxx", false); // the watcher rests
    }
}

TEST(LogDeathTest, ChangingAWatchedFileHarmsNeitherTheNextSetUpNorTheExit) {
    const auto changeAndExit = [] {
        writeLogSetup("watched.log4cxx", readFile(kSampleProperties));
        for (int round = 0; round < 2; ++round) {
            configureLog("watched.log4cxx", true);
            fs::last_write_time("watched.log4cxx", fs::last_write_time("watched.log4cxx") + std::chrono::hours(1));
        }
        std::exit(0);
    };
    EXPECT_EXIT(changeAndExit(), testing::ExitedWithCode(0), "");
}

/// Two threads log more lines than the writer holds; then the process exits, or logs an error and ends without
/// an exit.
[[noreturn]] void logAndEnd(bool exits) {
    logTo("lines.log", "INFO");
    const auto logLines = [](char thread) {
        for (int i = 0; i < kLinesPerThread; ++i) {
            PQ_LOG(Info, "%c %d", thread, i);
        }
    };
    {
        const std::jthread other(logLines, 'b');
        logLines('a');
    }
    if (exits) {
        std::exit(0);
    }
    PQ_LOG(Error, "last");
    _exit(0);
}

// The promise is on docs/logging.md, "Order" and "Exit and `release`".
TEST(LogDeathTest, EveryLineIsWrittenByAnExitAndBeforeAnErrorLineReturns) {
    for (const bool exits : {true, false}) {
        EXPECT_EXIT(logAndEnd(exits), testing::ExitedWithCode(0), "") << exits;
        std::map<char, int> next{{'a', 0}, {'b', 0}};
        std::istringstream lines(readFile("lines.log"));
        std::string level;
        char thread = 0;
        int i = 0;
        while (lines >> level >> thread >> i && level == "INFO") {
            EXPECT_EQ(i, next[thread]++) << thread;
        }
        EXPECT_EQ(next, (std::map<char, int>{{'a', kLinesPerThread}, {'b', kLinesPerThread}})) << exits;
        if (!exits) {
            EXPECT_EQ(level, "ERROR");
        }
    }
}

[[noreturn]] void warnAndAbort() {
    logTo("a.log", "INFO");
    PQ_LOG(Info, "before");
    PQ_LOG(Warn, "warning");
    std::abort();
}

// The promise is on docs/logging.md, "A crash".
TEST(LogDeathTest, AWarningAndAllBeforeItOutliveAnAbort) {
    EXPECT_EXIT(warnAndAbort(), testing::KilledBySignal(SIGABRT), "");
    EXPECT_EQ(readFile("a.log"), "INFO before\nWARN warning\n");
}

/// Exits in the middle of heavy logging, and logs again once log4cxx's statics are gone.
[[noreturn]] void exitWhileLogging(const char* properties) {
    constexpr unsigned kDeadlineSeconds = 20;
    constexpr int kThreads = 3;
    alarm(kDeadlineSeconds);
    static const auto work = [] {
        CTrafficWatch::getInstance()->record("peer", 1);
        PQ_LOG(Error, "%s", gbk<"超时">().c_str());
        PQ_LOG_FORMAT_TO(Logger::root(), Error, "%1%", 1);
    };
    std::atexit([] {
        work();
        Logger::named("late").isEnabledFor(ELogLevel::Fatal);
        rollLogFilesByDate();
    });

    configureLog(properties, true);
    static std::latch running(kThreads);
    for (int i = 0; i < kThreads; ++i) {
        std::thread([] {
            work();
            running.count_down();
            for (;;) {
                work();
            }
        }).detach();
    }
    running.wait();
    std::exit(0);
}

TEST(LogDeathTest, ExitIsCleanWithTheWatchdogAndBusyThreads) {
    for (const char* properties : {kSampleProperties, "missing.log4cxx"}) {
        for (int round = 0; round < 3; ++round) {
            EXPECT_EXIT(exitWhileLogging(properties), testing::ExitedWithCode(0), "") << properties;
        }
    }
    EXPECT_THAT(readFile("log/traderApi.log"), testing::HasSubstr("超时"));
}

} // namespace
} // namespace utils
