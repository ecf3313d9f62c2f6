// Loads of the log's set-up while the library logs: where each line goes, behind an asynchronous appender too, a file
// that takes nothing, dated names, and children forked while a load runs.

#include "LogFixture.h"
#include "log/LogWriter.h"
#include "log/pqLog.h"
#include "support/Children.h"
#include "support/HeldThread.h"
#include "support/LogSetup.h"
#include "support/Sanitizers.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <gmock/gmock.h>
#include <log4cxx/asyncappender.h>
#include <log4cxx/consoleappender.h>
#include <log4cxx/helpers/pool.h>
#include <log4cxx/logger.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace utils {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using support::readFile;
using support::readGzipFile;
using support::writeFile;
using support::writeLogSetup;

/// Far longer than any of these tests should take, and within CTest's limit.
constexpr auto kLongDeadline = 60s;

/// True once `holds` is true; false at the deadline.
bool awaitTrue(const std::function<bool()>& holds, std::chrono::milliseconds limit = kLongDeadline) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!holds()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

/// "PQStdFile" at INFO and the root at WARN, as in the sample set-up, to `file` as "LEVEL message" lines, through
/// appender "fa1" of the kind and with the settings given.
std::string propertiesOf(const std::string& file, const std::string& appender = "org.apache.log4j.FileAppender",
                         const std::string& more = "") {
    return "log4j.rootLogger=WARN, fa1\nlog4j.logger.PQStdFile=INFO, fa1\nlog4j.additivity.PQStdFile=false\n"
           "log4j.appender.fa1=" +
           appender + "\nlog4j.appender.fa1.File=" + file + R"(
log4j.appender.fa1.layout=org.apache.log4j.PatternLayout
log4j.appender.fa1.layout.ConversionPattern=%p %m%n
)" + more;
}

// A line is inside an appender when a load comes, another waits behind it, and a third is logged while the load
// waits. The load takes effect between the second and the third: it neither closes an appender under a line that is
// being written, nor sends a line logged before it to the new set-up, nor one logged after it to the old.
TEST(Reload, ALoadComesBetweenTheLinesBeforeItAndTheLinesAfterIt) {
    writeLogSetup("old.log4cxx", propertiesOf("old.log"));
    writeLogSetup("new.log4cxx", propertiesOf("new.log"));
    configureLog("old.log4cxx", false);
    const auto gate = std::make_shared<GateAppender>();
    log4cxx::Logger::getLogger(kStdLoggerName)->addAppender(gate);

    PQ_LOG(Info, "1");
    ASSERT_TRUE(awaitTrue([&gate] { return gate->entered(); }));
    PQ_LOG(Info, "2");
    std::jthread loader([] { configureLog("new.log4cxx", false); });
    // A load that does not wait for the line in the gate gets stuck in log4cxx behind it, and never gets here.
    EXPECT_TRUE(awaitTrue([] { return LogWriter::instance().changesPending() > 0; }));
    PQ_LOG(Info, "3");
    gate->open();
    loader.join();
    PQ_LOG(Warn, "4");

    EXPECT_EQ(readFile("old.log"), "INFO 1\nINFO 2\n");
    EXPECT_EQ(readFile("new.log"), "INFO 3\nWARN 4\n");
}

/// Holds the first level test of the thread that `hold` names inside log4cxx, until `release`.
class LevelTestHolder {
public:
    static LevelTestHolder& instance() {
        static LevelTestHolder holder;
        return holder;
    }

    /// Before the handler is set that calls `enter`.
    void hold(std::thread::id thread) { m_thread = thread; }
    bool awaitHeld() { return m_held.awaitHeld(kLongDeadline); }
    void release() { m_held.release(); }

    static void enter() { instance().m_held.holdIf(std::this_thread::get_id() == instance().m_thread); }

private:
    std::thread::id m_thread;
    support::HeldThread m_held;
};

// log4cxx reads a logger's level twice in one test, and a load's reset clears it: a test caught in between follows a
// null pointer. So a load waits for a level test that is in log4cxx when it comes, and begins once that test is done.
TEST(Reload, ALoadWaitsForALevelTestThatIsInLog4cxx) {
    constexpr auto kTimeForALoad = 500ms;
    writeLogSetup("old.log4cxx", propertiesOf("old.log"));
    writeLogSetup("new.log4cxx", propertiesOf("new.log"));
    configureLog("old.log4cxx", false);
    std::promise<void> go;
    std::jthread tester([ready = go.get_future()] {
        ready.wait();
        PQ_LOG(Info, "tested");
    });
    LevelTestHolder::instance().hold(tester.get_id());
    setLevelTestHandler(&LevelTestHolder::enter);
    go.set_value();
    ASSERT_TRUE(LevelTestHolder::instance().awaitHeld());
    std::jthread loader([] { configureLog("new.log4cxx", false); });
    // The new file is made as the load configures it, which takes a few milliseconds unless the load waits.
    EXPECT_FALSE(awaitTrue([] { return fs::exists("new.log"); }, kTimeForALoad));
    LevelTestHolder::instance().release();
    loader.join();
    tester.join();
    setLevelTestHandler(nullptr);
    PQ_LOG(Warn, "after");
    EXPECT_EQ(readFile("new.log"), "INFO tested\nWARN after\n");
}

/// How long a file may take nothing before its lines are given up, as docs/logging.md promises it.
constexpr auto kStallLimit = 10s;
/// The least a pipe holds, and the message of a line that fills it: "WARN ", the message, the line's end.
constexpr int kPipeBytes = 4096;
constexpr std::size_t kPipeFillingSize = kPipeBytes - std::string_view("WARN \n").size();

/// Fills the pipe, which nobody reads, so that the log's thread is stuck in its next line, a warning, which returns
/// once the stall limit has passed; loads the set-up again twice and reports that both returned. Then logs a warning
/// every few milliseconds, as the ones logged while the pipe is still stuck are given up at once, until the test
/// hangs up.
[[noreturn]] void loadWhileThePipeTakesNothing(const LogPipe& stuck, int capacity, int report, int hangUp) {
    logInto(stuck.name());
    const std::string filling(kPipeFillingSize, 'w');
    for (int i = 0; i < capacity / kPipeBytes; ++i) {
        PQ_LOG(Warn, "%s", filling.c_str());
    }
    PQ_LOG(Warn, "stuck");
    configureLog("into.log4cxx", false);
    configureLog("into.log4cxx", false);
    static_cast<void>(write(report, "loaded\n", 7));
    constexpr int kBetweenLines = 10;
    for (pollfd hungUp{hangUp, POLLIN, 0}; poll(&hungUp, 1, kBetweenLines) == 0;) {
        PQ_LOG(Warn, "again");
    }
    std::_Exit(EXIT_SUCCESS);
}

// A load waits for the log's thread as long as that gets somewhere, like any caller. A second and a third load
// return, and lines reach the pipe again once it is read.
TEST(Reload, ALoadThatMeetsAFileWhichTakesNothingReturnsAndTakesEffectOnceTheFileTakesLinesAgain) {
    LogPipe stuck("stuck.pipe");
    ASSERT_TRUE(stuck.isOpen());
    const int capacity = stuck.resize(kPipeBytes);
    ASSERT_GT(capacity, 0);
    std::array<int, 2> report{};
    std::array<int, 2> hangUp{};
    ASSERT_EQ(pipe(report.data()), 0);
    ASSERT_EQ(pipe(hangUp.data()), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        close(hangUp[1]);
        loadWhileThePipeTakesNothing(stuck, capacity, report[1], hangUp[0]);
    }
    close(report[1]);
    close(hangUp[0]);
    pollfd readable{report[0], POLLIN, 0};
    const bool loaded = poll(&readable, 1, static_cast<int>(std::chrono::milliseconds(kStallLimit + 20s).count())) > 0;
    close(report[0]);
    EXPECT_TRUE(loaded) << "the loads never returned";
    if (loaded) {
        EXPECT_TRUE(awaitTrue([&stuck] {
            stuck.take(1 << 16, 10ms);
            return stuck.text().find("WARN again\n") != std::string::npos;
        })) << stuck.text().size()
            << " bytes read";
    }
    close(hangUp[1]);
    EXPECT_TRUE(support::endsWithin(child, loaded ? kLongDeadline : 1ms));
}

/// Opens the pipe for writing once somebody has it open for reading; -1 if nobody has by the deadline.
int openOnceRead(const char* pipe) {
    int writer = -1;
    if (!awaitTrue([&writer, pipe] { return (writer = open(pipe, O_WRONLY | O_NONBLOCK)) >= 0; })) {
        return -1;
    }
    fcntl(writer, F_SETFL, 0);
    return writer;
}

/// Writes the text into the pipe and closes it.
void fill(int pipe, const std::string& text) {
    EXPECT_EQ(write(pipe, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(pipe);
}

// The watcher reads an edit of the current file while another file is loaded; the edit is not applied, and the lines
// stay with the file loaded last. Each file that the watcher reads here is a pipe, which holds it in the read until
// the test writes the pipe.
TEST(Reload, AWatchedReadOfAFileThatIsNoLongerTheCurrentOneIsDropped) {
    constexpr auto kWatchInterval = 5ms;
    writeLogSetup("old.log4cxx", propertiesOf("old.log"));
    writeLogSetup("new.log4cxx", propertiesOf("new.log"));
    configureLog("old.log4cxx", true, LogFileNames::AsConfigured, kWatchInterval);
    ASSERT_EQ(mkfifo("staged", S_IRUSR | S_IWUSR), 0);
    replaceLater("staged", "old.log4cxx");
    const int old = openOnceRead("old.log4cxx");
    ASSERT_GE(old, 0) << "the watcher never read the edited file";

    configureLog("new.log4cxx", true, LogFileNames::AsConfigured, kWatchInterval);
    ASSERT_EQ(mkfifo("staged", S_IRUSR | S_IWUSR), 0);
    replaceLater("staged", "new.log4cxx");
    fill(old, propertiesOf("old.log"));
    // The watcher is done with the old file once it reads the new one.
    const int current = openOnceRead("new.log4cxx");
    ASSERT_GE(current, 0) << "the watcher never read the current file";
    PQ_LOG(Fatal, "after");
    EXPECT_EQ(readFile("old.log"), "");
    EXPECT_EQ(readFile("new.log"), "FATAL after\n");

    fill(current, propertiesOf("new.log"));
    writeLogSetup("resting.log4cxx", propertiesOf("new.log"));
    configureLog("resting.log4cxx", false); // the watcher rests
}

// Every load of a set-up that the start dated names the files by the start's date, the watcher's loads included;
// only the start prunes the old files.
TEST(Reload, AWatchedLoadKeepsTheDatedNamesAndPrunesNothing) {
    constexpr auto kWatchInterval = 5ms;
    const auto properties = [](const std::string& mark) {
        return propertiesOf("log/api.log") + "log4j.appender.fa1.layout.ConversionPattern=" + mark + R"( %m%n
log4j.logger.PQDbgFile=INFO, fa2
log4j.appender.fa2=org.apache.log4j.FileAppender
log4j.appender.fa2.File=log/apiDebug.log
log4j.appender.fa2.layout=org.apache.log4j.PatternLayout
)";
    };
    const std::string today = logDateText(std::chrono::system_clock::now());
    const std::string dated = "log/api_" + today + ".log";
    writeLogSetup("dated.log4cxx", properties("first"));
    configureLog("dated.log4cxx", true, LogFileNames::Dated, kWatchInterval);
    PQ_LOG(Fatal, "0");
    const std::array oldFiles{"log/api_20200101.log", "log/api_20200102.log", "log/api_20200103.log"};
    for (const char* file : oldFiles) {
        writeFile(file, "");
    }
    writeLogSetup("staged", properties("second"));
    replaceLater("staged", "dated.log4cxx");

    // A FATAL line is written when the call returns: the lines go on until the watcher's load shows in one of them.
    int lines = 1;
    ASSERT_TRUE(awaitTrue([&lines, &dated] {
        PQ_LOG(Fatal, "%d", lines++);
        return readFile(dated).find("second") != std::string::npos || !readFile("log/api.log").empty();
    }));
    EXPECT_EQ(readFile("log/api.log"), "");
    std::istringstream text(readFile(dated));
    int expected = 0;
    std::string mark;
    for (int line = 0; text >> mark >> line && line == expected;) {
        ++expected;
    }
    EXPECT_EQ(expected, lines);
    EXPECT_EQ(getAppenderFile("fa1", "PQStdFile"), dated);
    EXPECT_EQ(getAppenderFile("fa2", "PQDbgFile"), "log/apiDebug_" + today + ".log");
    for (const char* file : oldFiles) {
        EXPECT_TRUE(fs::exists(file)) << file;
    }
    configureLog("dated.log4cxx", false); // the watcher rests
}

/// Gives up the processor at each line, and writes nothing. First behind an asynchronous appender, it keeps that one's
/// buffer full for as long as lines keep coming.
class SlowAppender : public log4cxx::ConsoleAppender {
public:
    void append(const log4cxx::spi::LoggingEventPtr& /*event*/, log4cxx::helpers::Pool& /*pool*/) override {
        std::this_thread::yield();
        ++lines;
    }
    std::atomic<int> lines{0};
};

/// Puts an asynchronous appender in front of the appenders of "PQStdFile", as a host does after each load, with a
/// slow appender first behind it; returns that one.
std::shared_ptr<SlowAppender> putAnAsyncAppenderInFront() {
    auto slow = std::make_shared<SlowAppender>();
    sendThroughAnAsyncAppender(slow);
    return slow;
}

/// Threads that log "INFO thread line" lines to "PQStdFile" as fast as they can, until they are stopped.
class Loggers {
public:
    static constexpr int kThreads = 4;

    Loggers() {
        for (int thread = 0; thread < kThreads; ++thread) {
            m_threads.emplace_back([this, thread] {
                int line = 0;
                for (; !m_stopped; ++line) {
                    PQ_LOG(Info, "%d %d", thread, line);
                }
                m_lines[thread] = line;
            });
        }
    }

    /// Returns how many lines each thread logged.
    std::array<int, kThreads> stop() {
        m_stopped = true;
        m_threads.clear();
        return m_lines;
    }

private:
    std::atomic<bool> m_stopped{false};
    std::array<int, kThreads> m_lines{};
    std::vector<std::jthread> m_threads;
};

/// Checks that the files, read in the order of the loads that sent lines to them, hold each line once, and the lines of
/// each thread in the order it logged them: none that was logged before a load went to a later set-up's file.
///
/// The slow appender has no layout, so it turns down the lines of a thread that has ended, and when it then takes a
/// line of one that lives, the library says how many it lost in a WARN line that reaches these files too, among the
/// threads' lines. That line is the only other one that a file may hold; reading must go on past it.
void expectEachLineOnceAndInItsSetUpsFile(const std::vector<std::string>& files,
                                          const std::array<int, Loggers::kThreads>& logged) {
    std::array<std::vector<int>, Loggers::kThreads> written;
    for (const std::string& file : files) {
        std::istringstream lines(readFile(file));
        for (std::string text; std::getline(lines, text);) {
            std::istringstream fields(text);
            std::string level;
            int thread = -1;
            int line = 0;
            if (fields >> level >> thread >> line && thread >= 0 && thread < Loggers::kThreads) {
                written[thread].push_back(line);
            } else {
                EXPECT_THAT(text, testing::AllOf(testing::StartsWith("WARN appender "),
                                                 testing::HasSubstr(" takes lines again; it lost ")))
                    << file;
            }
        }
    }
    for (int thread = 0; thread < Loggers::kThreads; ++thread) {
        const std::vector<int>& lines = written[thread];
        EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end())) << "thread " << thread;
        EXPECT_EQ(std::set<int>(lines.begin(), lines.end()).size(), lines.size()) << "thread " << thread;
        EXPECT_EQ(static_cast<int>(lines.size()), logged[thread])
            << "thread " << thread << ": " << logged[thread] - static_cast<int>(lines.size()) << " lost";
    }
}

// The root and "PQStdFile" share "fa1", and an asynchronous appender in front of the latter's holds lines for it when
// a load comes, asked for or made by the watch: the load has it hand them on before it closes "fa1" through the root,
// so that every line logged before a load is in the old set-up's file.
TEST(Reload, TheLinesAnAsyncAppenderHoldsAtALoadAreWrittenWhereTheOldSetUpSentThem) {
    if (!support::kLog4cxxThreadsAreChecked) {
        GTEST_SKIP() << "ThreadSanitizer cannot see how the asynchronous appender's thread takes an event over";
    }
    constexpr int kLoads = 8;
    constexpr auto kWatchInterval = 5ms;
    // Lines that the slow appender sees after a load before the next: more than the asynchronous appender holds.
    constexpr int kLinesBetweenLoads = 300;
    for (const bool watched : {false, true}) {
        SCOPED_TRACE(watched ? "loads of the watch" : "loads asked for");
        fs::remove_all("lines");
        fs::create_directory("lines");
        std::vector<std::string> files{"lines/0.log"};
        writeLogSetup("async.log4cxx", propertiesOf(files.back()));
        configureLog("async.log4cxx", watched, LogFileNames::AsConfigured, kWatchInterval);
        std::shared_ptr<SlowAppender> slow = putAnAsyncAppenderInFront();
        Loggers loggers;
        for (int load = 1; load <= (watched ? 1 : kLoads); ++load) {
            ASSERT_TRUE(awaitTrue([&slow] { return slow->lines >= kLinesBetweenLoads; }));
            files.push_back("lines/" + std::to_string(load) + ".log");
            if (watched) {
                writeLogSetup("staged", propertiesOf(files.back()));
                replaceLater("staged", "async.log4cxx");
                ASSERT_TRUE(awaitTrue([&files] { return !readFile(files.back()).empty(); }));
            } else {
                writeLogSetup("async.log4cxx", propertiesOf(files.back()));
                configureLog("async.log4cxx", false);
                LogWriter::instance().holdWhile([&slow] { slow = putAnAsyncAppenderInFront(); });
            }
        }
        const std::array<int, Loggers::kThreads> logged = loggers.stop();
        writeLogSetup("resting.log4cxx", propertiesOf("lines/resting.log"));
        configureLog("resting.log4cxx", false); // which rests the watcher, and hands on what the last one holds
        expectEachLineOnceAndInItsSetUpsFile(files, logged);
    }
}

constexpr int kLoggingThreads = 4;
constexpr int kLinesPerThread = 5000;
constexpr int kLoads = 60;
constexpr auto kBetweenLines = 20us;

/// The text of every file of a zip archive, as unzip prints it.
std::string readZipFile(const std::string& file) {
    std::string text;
    if (FILE* unzip = popen(("unzip -p '" + file + "'").c_str(), "r"); unzip != nullptr) {
        std::array<char, 1 << 16> chunk;
        for (std::size_t got = 0; (got = std::fread(chunk.data(), 1, chunk.size(), unzip)) > 0;) {
            text.append(chunk.data(), got);
        }
        pclose(unzip);
    }
    return text;
}

/// Threads log INFO lines while another thread loads the set-up again and again, both paced so that the loads meet
/// lines from first to last; then the process exits.
[[noreturn]] void logThroughLoads(const std::string& properties, bool toStandardOutput) {
    constexpr auto kBetweenLoads = 2ms;
    if (toStandardOutput) {
        const int file = open("lines/console.log", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(file, STDOUT_FILENO);
        close(file);
    }
    writeLogSetup("lines.log4cxx", properties);
    configureLog("lines.log4cxx", false);
    std::vector<std::jthread> threads;
    for (int thread = 0; thread < kLoggingThreads; ++thread) {
        threads.emplace_back([thread] {
            for (int i = 0; i < kLinesPerThread; ++i) {
                PQ_LOG(Info, "%d %d", thread, i);
                std::this_thread::sleep_for(kBetweenLines);
            }
        });
    }
    for (int load = 0; load < kLoads; ++load) {
        configureLog("lines.log4cxx", false);
        std::this_thread::sleep_for(kBetweenLoads);
    }
    threads.clear();
    std::exit(EXIT_SUCCESS);
}

// A load clears every level and sets them again one by one, while the lines' levels are tested on the threads that
// log them: not one of those lines is lost, whatever kind of appender writes them.
TEST(ReloadDeathTest, NoLineIsLostToTheLoadsOfAnyKindOfAppender) {
    struct Kind {
        const char* what;
        std::string properties;
        bool console = false;
        bool fixedWindow = false; ///< has a FixedWindowRollingPolicy, which each load destroys
        /// keeps the last event, which ThreadSanitizer then sees freed by log4cxx with no hand-over from its thread
        bool keepsAnEvent = false;
    };
    const std::array kinds{
        Kind{"a file", propertiesOf("lines/lines.log")},
        Kind{"rolling by size into gzip",
             propertiesOf("lines/lines.log", "org.apache.log4j.rolling.RollingFileAppender", R"(
log4j.appender.fa1.rollingPolicy=org.apache.log4j.rolling.FixedWindowRollingPolicy
log4j.appender.fa1.rollingPolicy.FileNamePattern=lines/lines.%i.log.gz
log4j.appender.fa1.rollingPolicy.MaxIndex=100
log4j.appender.fa1.triggeringPolicy=org.apache.log4j.rolling.SizeBasedTriggeringPolicy
log4j.appender.fa1.triggeringPolicy.MaxFileSize=50000
)"),
             false, true, true},
        // By the minute: two rollovers in one period would put the second into the first's archive.
        Kind{"rolling by time into zip",
             propertiesOf("lines/lines.log", "org.apache.log4j.rolling.RollingFileAppender", R"(
log4j.appender.fa1.rollingPolicy=org.apache.log4j.rolling.TimeBasedRollingPolicy
log4j.appender.fa1.rollingPolicy.FileNamePattern=lines/lines.%d{yyyyMMddHHmm}.log.zip
)"),
             false, false, true},
        Kind{"rolling daily", propertiesOf("lines/lines.log", "org.apache.log4j.rolling.RollingFileAppender", R"(
log4j.appender.fa1.rollingPolicy=org.apache.log4j.rolling.TimeBasedRollingPolicy
log4j.appender.fa1.rollingPolicy.FileNamePattern=lines/lines.%d{yyyy-MM-dd}.log
)"),
             false, false, true},
        Kind{"the console", propertiesOf("unused", "org.apache.log4j.ConsoleAppender"), true},
    };
    for (const Kind& kind : kinds) {
        if ((kind.fixedWindow && !support::kRollingPoliciesAreChecked) ||
            (kind.keepsAnEvent && !support::kLog4cxxThreadsAreChecked)) {
            continue;
        }
        fs::remove_all("lines");
        fs::create_directory("lines");
        EXPECT_EXIT(logThroughLoads(kind.properties, kind.console), testing::ExitedWithCode(0), "") << kind.what;
        std::string text;
        for (const auto& entry : fs::directory_iterator("lines")) {
            const std::string path = entry.path();
            text += path.ends_with(".gz")    ? readGzipFile(path)
                    : path.ends_with(".zip") ? readZipFile(path)
                                             : readFile(path);
        }
        std::map<int, std::set<int>> written;
        std::istringstream lines(text);
        std::string level;
        for (int thread = 0, i = 0; lines >> level >> thread >> i;) {
            written[thread].insert(i);
        }
        ASSERT_EQ(written.size(), kLoggingThreads) << kind.what;
        for (const auto& [thread, numbers] : written) {
            EXPECT_EQ(numbers.size(), kLinesPerThread) << kind.what << ", thread " << thread;
        }
    }
}

// Each child is forked while another thread of the parent is in the middle of a load, reading the properties file,
// which is a pipe that the test fills only once the children are done. Each sets its own log up and writes to it.
TEST(ReloadFork, ChildrenForkedWhileAnotherThreadLoadsSetTheirOwnLogUp) {
    if (!support::kForkWithThreadsIsChecked) {
        GTEST_SKIP() << "the sanitizers do not follow a fork of a process with threads";
    }
    constexpr int kChildren = 1000;
    constexpr auto kPromptly = 2s;
    writeLogSetup("child.log4cxx", propertiesOf("child.log"));
    writeLogSetup("parent.log4cxx", propertiesOf("parent.log"));
    ASSERT_EQ(mkfifo("slow.log4cxx", 0600), 0);
    std::jthread loading([] { configureLog("slow.log4cxx", false); });
    const int slow = open("slow.log4cxx", O_WRONLY); // returns once the load has opened the pipe
    ASSERT_GE(slow, 0);

    int prompt = 0;
    for (int i = 0; i == prompt && i < kChildren; ++i) { // on to the next only when this one ended in time
        const pid_t child = fork();
        if (child == 0) {
            configureLog("child.log4cxx", false);
            PQ_LOG(Warn, "child %d", i);
            _exit(readFile("child.log").ends_with("WARN child " + std::to_string(i) + "\n") ? EXIT_SUCCESS
                                                                                            : EXIT_FAILURE);
        }
        prompt += support::endsWithin(child, kPromptly) ? 1 : 0;
    }
    const std::string properties = readFile("parent.log4cxx");
    EXPECT_EQ(write(slow, properties.data(), properties.size()), static_cast<ssize_t>(properties.size()));
    close(slow);
    loading.join();
    PQ_LOG(Warn, "parent");
    EXPECT_EQ(prompt, kChildren);
    EXPECT_EQ(readFile("parent.log"), "WARN parent\n");
}

// The parent's watcher stays in the parent. A child's own set-up is watched by a watcher of the child's.
TEST(ReloadFork, AChildsOwnSetUpFollowsEditsOfItsFile) {
    if (!support::kForkWithThreadsIsChecked) {
        GTEST_SKIP() << "the sanitizers do not follow a fork of a process with threads";
    }
    constexpr auto kWatchInterval = 5ms;
    writeLogSetup("watching.log4cxx", propertiesOf("watching.log"));
    configureLog("watching.log4cxx", true, LogFileNames::AsConfigured, kWatchInterval);
    PQ_LOG(Warn, "parent");
    const pid_t child = fork();
    if (child == 0) {
        writeLogSetup("child.log4cxx", propertiesOf("first.log"));
        configureLog("child.log4cxx", true, LogFileNames::AsConfigured, kWatchInterval);
        PQ_LOG(Warn, "first");
        writeLogSetup("staged", propertiesOf("second.log"));
        replaceLater("staged", "child.log4cxx");
        const bool followed = awaitTrue(
            [] {
                PQ_LOG(Warn, "next");
                return !readFile("second.log").empty();
            },
            20s);
        _exit(followed ? EXIT_SUCCESS : EXIT_FAILURE);
    }
    EXPECT_TRUE(support::endsWithin(child, kLongDeadline));
    EXPECT_THAT(readFile("first.log"), testing::StartsWith("WARN first\n"));
    EXPECT_EQ(readFile("watching.log"), "WARN parent\n");
    configureLog("watching.log4cxx", false); // the watcher rests
}

} // namespace
} // namespace utils
