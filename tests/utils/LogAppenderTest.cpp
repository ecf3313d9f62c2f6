// Appenders that a host puts behind the library's loggers in code: an asynchronous one, and a second file beside one
// on a full disk; and the set-ups that take a start's lines nowhere.

#include "LogFixture.h"
#include "log/LogWriter.h"
#include "log/Notice.h"
#include "log/pqLog.h"
#include "support/Children.h"
#include "support/LogSetup.h"
#include "support/Sanitizers.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <latch>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <log4cxx/asyncappender.h>
#include <log4cxx/consoleappender.h>
#include <log4cxx/helpers/pool.h>
#include <log4cxx/logger.h>
#include <log4cxx/simplelayout.h>
#include <log4cxx/spi/location/locationinfo.h>
#include <log4cxx/spi/loggingevent.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace utils {
namespace {

using namespace std::chrono_literals;

/// Takes a moment for each line, and writes nothing.
class SlowAppender : public log4cxx::ConsoleAppender {
public:
    // A layout that reads nothing of a line's thread, which the library then hands every line to.
    SlowAppender() { setLayout(std::make_shared<log4cxx::SimpleLayout>()); }

    void append(const log4cxx::spi::LoggingEventPtr& /*event*/, log4cxx::helpers::Pool& /*pool*/) override {
        std::this_thread::sleep_for(200us);
    }
};

/// Counts the lines it gets, and writes nothing.
class CountingAppender : public log4cxx::ConsoleAppender {
public:
    // A layout that reads nothing of a line's thread, which the library then hands every line to.
    CountingAppender() { setLayout(std::make_shared<log4cxx::SimpleLayout>()); }

    void append(const log4cxx::spi::LoggingEventPtr& /*event*/, log4cxx::helpers::Pool& /*pool*/) override { ++lines; }
    std::atomic<int> lines{0};
};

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

// A line of a thread that has ended reaches each appender as the thread left it: an XML layout, which reads the
// thread, prints the text that the thread made of the line as it logged it, and an appender without a layout, which
// may read anything of the line, does not get it at all, which is counted as a loss and said.
TEST(LogAppender, ALineOfAThreadThatHasEndedIsPrintedFromWhatTheThreadMadeOfItOrSaidToBeLost) {
    std::filesystem::remove("xml.log");
    support::writeLogSetup("xml.log4cxx", R"(log4j.logger.PQStdFile=INFO, xml
log4j.additivity.PQStdFile=false
log4j.appender.xml=org.apache.log4j.FileAppender
log4j.appender.xml.File=xml.log
log4j.appender.xml.layout=org.apache.log4j.xml.XMLLayout
)");
    configureLog("xml.log4cxx", false);
    PQ_LOG(Info, "first"); // the library has now seen the layout
    flushLog();
    const auto gate = std::make_shared<GateAppender>();
    log4cxx::Logger::getLogger(kStdLoggerName)->addAppender(gate);
    PQ_LOG(Info, "held");
    ASSERT_TRUE(awaitTrue([&gate] { return gate->entered(); }));

    testing::internal::CaptureStderr();
    std::string name;
    std::thread([&name] {
        name = log4cxxNameOfThisThread();
        PQ_LOG(Info, "of a thread that has ended");
    }).join();
    gate->open();
    flushLog();
    const std::string said = testing::internal::GetCapturedStderr();

    EXPECT_THAT(said, testing::HasSubstr("has no layout, and got lines of threads that had ended, and lines are being "
                                         "lost"));
    EXPECT_THAT(gate->messages(), testing::ElementsAre("held"));
    const std::string xml = support::readFile("xml.log");
    const std::size_t line = xml.find("of a thread that has ended");
    ASSERT_NE(line, std::string::npos) << xml;
    const std::size_t event = xml.rfind("<log4j:event", line);
    ASSERT_NE(event, std::string::npos);
    EXPECT_THAT(xml.substr(event, line - event), testing::HasSubstr("thread=\"" + name + "\""));
    configureLog("xml.log4cxx", false);
}

// A WARN line or worse is in its file when the call that logs it returns: out of a buffered file's buffer, and past an
// asynchronous appender in front of the file, whose thread may lag behind.
TEST(LogAppender, AWarningIsInItsFileWhenTheCallReturnsBehindABufferOrAnAsyncAppender) {
    constexpr int kThreads = 40;
    struct Case {
        const char* name;
        bool buffered;
        bool async;
    };
    for (const Case& setUp : {Case{"buffered", true, false}, Case{"asynchronous", false, true},
                              Case{"buffered behind an asynchronous appender", true, true}}) {
        if (setUp.async && !support::kLog4cxxThreadsAreChecked) {
            continue;
        }
        SCOPED_TRACE(setUp.name);
        std::filesystem::remove("warned.log");
        support::writeLogSetup("warned.log4cxx", std::string(R"(log4j.logger.PQStdFile=INFO, fa1
log4j.additivity.PQStdFile=false
log4j.appender.fa1=org.apache.log4j.FileAppender
log4j.appender.fa1.File=warned.log
log4j.appender.fa1.BufferedIO=)") + (setUp.buffered ? "true" : "false") +
                                                     R"(
log4j.appender.fa1.layout=org.apache.log4j.PatternLayout
log4j.appender.fa1.layout.ConversionPattern=%p %m%n
)");
        configureLog("warned.log4cxx", false);
        if (setUp.async) {
            sendThroughAnAsyncAppender(std::make_shared<SlowAppender>()); // so that its thread lags behind
        }
        std::atomic<int> missing{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([i, &missing] {
                PQ_LOG(Info, "before %d", i);
                PQ_LOG(Fatal, "callback is null %d", i);
                const std::string text = support::readFile("warned.log");
                if (text.find("FATAL callback is null " + std::to_string(i) + "\n") == std::string::npos ||
                    text.find("INFO before " + std::to_string(i) + "\n") == std::string::npos) {
                    ++missing;
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        EXPECT_EQ(missing, 0) << "lines not in the file when the call returned";
        configureLog("warned.log4cxx", false); // closes the asynchronous appender and its thread
    }
}

/// A run behind an asynchronous appender whose file is a pipe that nobody reads for a while: threads named "a1",
/// "a2", ... log lines that fill the pipe, the appender's buffer and the library's queue, and end; then threads named
/// "b1", "b2", ..., which may take over the memory of the ended threads, log a line each and wait until the pipe has
/// taken their lines. Each line says which thread logged it.
struct LateReader {
    static constexpr int kThreads = 8;
    static constexpr int kLinesOfEach = 40; ///< far more than the pipe and the appender's buffer hold together
    static constexpr std::size_t kPadding = 150;
    /// The pipe takes no more than this before a write waits.
    static constexpr int kPipeBytes = 4096;

    /// Has the pipe read only once the threads "a..." have ended and their lines have been given up.
    static constexpr std::chrono::milliseconds kOnceTheyHaveEnded{0};

    std::string pipeName;
    std::chrono::milliseconds readFrom; ///< after the start of the run, or kOnceTheyHaveEnded
    /// Without it, the library's own thread writes to the pipe, and to a plain file beside it, `pipeName` + ".beside".
    bool async = true;

    /// In a child of its own: runs, writes what the pipe took to `copy`, and what it said on the standard error stream
    /// to `copy` + ".stderr", and ends.
    [[noreturn]] void run(const std::string& copy) const {
        if (const int said = open((copy + ".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            said < 0 || dup2(said, STDERR_FILENO) != STDERR_FILENO) {
            std::_Exit(EXIT_FAILURE);
        }
        LogPipe pipe(pipeName);
        if (!pipe.isOpen() || pipe.resize(kPipeBytes) != kPipeBytes) {
            std::_Exit(EXIT_FAILURE);
        }
        const auto fileAppender = [](const std::string& name, const std::string& file) {
            const std::string prefix = "log4j.appender." + name;
            return prefix + "=org.apache.log4j.FileAppender\n" + prefix + ".File=" + file + "\n" + prefix +
                   ".layout=org.apache.log4j.PatternLayout\n" + prefix + ".layout.ConversionPattern=%T|%m%n\n";
        };
        std::string setUp = std::string("log4j.logger.PQStdFile=INFO, fa1") + (async ? "" : ", fa2") +
                            "\nlog4j.additivity.PQStdFile=false\n" + fileAppender("fa1", pipeName);
        if (!async) {
            setUp += fileAppender("fa2", pipeName + ".beside");
        }
        support::writeLogSetup(pipeName + ".log4cxx", setUp);
        configureLog(pipeName + ".log4cxx", false);
        // A forked child takes whatever asynchronous appender it finds at its first line for its parent's, and puts
        // the appenders behind it in its place; so that line comes first. It comes from a thread of its own, since
        // log4cxx may have taken this thread's name already, as the library loaded.
        std::thread([] {
            pthread_setname_np(pthread_self(), "m");
            PQ_LOG(Warn, "m");
        }).join();
        if (async) {
            sendThroughAnAsyncAppender();
        }
        const auto start = std::chrono::steady_clock::now();
        const auto deadline = start + 60s;
        std::latch taken(1);
        std::atomic<bool> aEnded{false};
        std::atomic<bool> done{false};
        std::jthread reader([&] {
            const auto holdsEveryB = [&pipe] {
                for (int i = 1; i <= kThreads; ++i) {
                    const std::string name = "b" + std::to_string(i);
                    if (pipe.text().find(name + "|" + name + "\n") == std::string::npos) {
                        return false;
                    }
                }
                return true;
            };
            while (readFrom == kOnceTheyHaveEnded ? !aEnded : std::chrono::steady_clock::now() < start + readFrom) {
                std::this_thread::sleep_for(10ms);
            }
            while (!holdsEveryB() && std::chrono::steady_clock::now() < deadline) {
                pipe.take(1 << 16, 10ms);
            }
            taken.count_down();
            while (!done) {
                pipe.take(1 << 16, 10ms);
            }
        });

        const std::string padding(kPadding, '.');
        std::vector<std::thread> threads;
        for (int i = 1; i <= kThreads; ++i) {
            threads.emplace_back([i, &padding] {
                const std::string name = "a" + std::to_string(i);
                pthread_setname_np(pthread_self(), name.c_str());
                for (int line = 0; line < kLinesOfEach; ++line) {
                    PQ_LOG(Info, "%s %d %s", name.c_str(), line, padding.c_str());
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        const auto aTook = std::chrono::steady_clock::now() - start;
        if (readFrom == kOnceTheyHaveEnded) {
            static_cast<void>(LogWriter::instance().flush()); // returns once the lines have been given up
        }
        aEnded = true;
        threads.clear();
        for (int i = 1; i <= kThreads; ++i) {
            threads.emplace_back([i, &taken] {
                const std::string name = "b" + std::to_string(i);
                pthread_setname_np(pthread_self(), name.c_str());
                PQ_LOG(Info, "%s", name.c_str());
                taken.wait(); // alive while the pipe drains
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        flushLog();
        done = true;
        reader.join();
        while (pipe.take(1 << 16, 100ms) > 0) {
        }
        support::writeFile(copy, pipe.text());
        support::writeFile(copy + ".ms",
                           std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(aTook).count()));
        std::_Exit(EXIT_SUCCESS);
    }
};

/// The number that the library's report of lost lines gives, or -1 without one.
long lostLinesReported(const std::string& text) {
    static const std::regex report(R"(takes lines again; it lost (\d+) lines before)");
    std::smatch found;
    return std::regex_search(text, found, report) ? std::stol(found[1]) : -1;
}

/// Whether the lines of the text are all of the form "name|name ...": under the name of the thread that logged them.
/// The library's own report of lost lines comes from its writer's thread.
std::string firstLineUnderAnotherName(const std::string& text) {
    for (const auto& [line, count] : linesOf(text)) {
        if (line.find("takes lines again; it lost") != std::string::npos) {
            continue;
        }
        const std::size_t bar = line.find('|');
        const std::string name = line.substr(0, bar);
        if (bar == std::string::npos || line.compare(bar + 1, name.size(), name) != 0 ||
            (line.size() > bar + 1 + name.size() && line[bar + 1 + name.size()] != ' ')) {
            return line;
        }
    }
    return {};
}

/// The lines that threads whose names begin with `prefix` logged, under whatever name, and their bytes.
std::pair<int, std::size_t> linesOfThreads(const std::string& text, char prefix) {
    std::pair<int, std::size_t> found{0, 0};
    for (const auto& [line, count] : linesOf(text)) {
        if (const std::size_t bar = line.find('|');
            bar != std::string::npos && line[bar + 1] == prefix && lostLinesReported(line) < 0) {
            found.first += count;
            found.second += (line.size() + 1) * static_cast<std::size_t>(count);
        }
    }
    return found;
}

// The threads end at once, and the library gives the lines that wait for the stuck pipe up after 10 s; the
// asynchronous appender still holds some of them, and the library's thread one more, which it hands over once the
// pipe drains. A line formatted then from its thread's memory would show whatever thread took that memory over, or
// crash. Every line is written or counted as lost, none both, and the loss is said. Runs in fresh processes, all at
// once: a late reader in most, one that reads before the 10 s in some, and in the rest a late one that the library's
// own thread writes to, beside a plain file.
TEST(LogAppender, ALineGivenUpIsNeverWrittenEveryOtherShowsItsOwnThreadAndTheLossIsCounted) {
    if (!support::kLog4cxxThreadsAreChecked) {
        GTEST_SKIP() << "ThreadSanitizer cannot see how the asynchronous appender's thread takes an event over";
    }
    constexpr int kLateRuns = 20;
    constexpr int kEarlyRuns = 5;
    constexpr int kDirectRuns = 5; // late, and without the asynchronous appender
    constexpr int kRuns = kLateRuns + kEarlyRuns + kDirectRuns;
    constexpr auto kStallLimit = 10s; // how long the library waits for a file that takes nothing
    constexpr auto kEarly = 2s;       // well before it gives up
    std::vector<std::pair<pid_t, std::string>> children;
    const auto isEarly = [](int run) { return run >= kLateRuns && run < kLateRuns + kEarlyRuns; };
    for (int run = 0; run < kRuns; ++run) {
        const LateReader reader{"run" + std::to_string(run) + ".pipe",
                                isEarly(run) ? kEarly : LateReader::kOnceTheyHaveEnded, run < kLateRuns + kEarlyRuns};
        // A child leaves its pipe behind, and a copy of what it took.
        for (const char* left : {"", ".text", ".text.ms", ".text.stderr", ".beside"}) {
            std::filesystem::remove(reader.pipeName + left);
        }
        const pid_t child = fork();
        if (child == 0) {
            reader.run(reader.pipeName + ".text");
        }
        ASSERT_GT(child, 0);
        children.emplace_back(child, reader.pipeName + ".text");
    }
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE(isEarly(run) ? "read early" : run < kLateRuns ? "read late" : "read late, without the appender");
        SCOPED_TRACE(run);
        ASSERT_TRUE(support::endsWithin(children[run].first, 90s)) << "the run crashed or hung";
        const std::string text = support::readFile(children[run].second);
        // The threads end without waiting for their lines, long before those are given up.
        EXPECT_LT(std::stol(support::readFile(children[run].second + ".ms")),
                  std::chrono::milliseconds(kStallLimit / 2).count());
        EXPECT_EQ(firstLineUnderAnotherName(text), "");
        const std::string said = support::readFile(children[run].second + ".stderr");
        EXPECT_EQ(said.find("has taken nothing for 10 seconds, and lines are being lost") != std::string::npos,
                  !isEarly(run))
            << said;
        for (int i = 1; i <= LateReader::kThreads; ++i) {
            const std::string name = "b" + std::to_string(i);
            EXPECT_THAT(text, testing::HasSubstr(name + "|" + name + "\n"));
        }
        const auto [lines, bytes] = linesOfThreads(text, 'a');
        if (isEarly(run)) {
            EXPECT_EQ(lines, LateReader::kThreads * LateReader::kLinesOfEach);
            EXPECT_EQ(lostLinesReported(text), -1);
            continue;
        }
        const long lost = lostLinesReported(text);
        EXPECT_GT(lost, 0) << "no report of the lines given up";
        EXPECT_EQ(lines + lost, LateReader::kThreads * LateReader::kLinesOfEach);
        if (run >= kLateRuns + kEarlyRuns) {
            // A line given up never reaches the other file either, under any name.
            const std::string beside = support::readFile("run" + std::to_string(run) + ".pipe.beside");
            EXPECT_EQ(firstLineUnderAnotherName(beside), "");
            EXPECT_EQ(linesOfThreads(beside, 'a').first + lost, LateReader::kThreads * LateReader::kLinesOfEach);
        }
    }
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
// appender that fails. The standard error stream is told at the first line lost, and the file itself once it can
// take lines again.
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
        // Once the file takes a line again, a line in it says how many it lost, counted one by one.
        const std::string report =
            "appender \"full\" takes lines again; it lost " + std::to_string(kLinesWhileFull) + " lines before\n";
        EXPECT_TRUE(awaitLineCount("full.log", 1 + kLinesAfter + 1));
        const auto withoutReport = [&report](std::string text) {
            if (const std::size_t at = text.find(report); at != std::string::npos) {
                text.erase(at, report.size());
            }
            return text;
        };
        const std::string fullText = support::readFile("full.log");
        EXPECT_THAT(fullText, testing::HasSubstr(report));
        expectText(withoutReport(fullText), filling + "\n" + after);
        EXPECT_THAT(withoutReport(support::readFile("room.log")), testing::EndsWith(after));
        configureLog("two.log4cxx", false); // closes the asynchronous appender and its thread
    }
}

/// Gives up the processor at each line, and writes nothing: first behind an asynchronous appender, it keeps that one's
/// buffer full while lines keep coming.
class YieldingAppender : public log4cxx::ConsoleAppender {
public:
    void append(const log4cxx::spi::LoggingEventPtr& /*event*/, log4cxx::helpers::Pool& /*pool*/) override {
        std::this_thread::yield();
    }
};

/// A thread that is still running at the exit logs lines to "PQStdFile" behind an asynchronous appender, whose file the
/// root shares; then the process exits.
[[noreturn]] void exitWhileAnAsyncAppenderHoldsLines(int lines) {
    logTo("exit.log", "INFO");
    // Written before the asynchronous appender comes: the first batch of a forked child replaces the parent's
    // asynchronous appenders, and would take this one for one of them.
    PQ_LOG(Warn, "first");
    sendThroughAnAsyncAppender(std::make_shared<YieldingAppender>());
    std::latch logged(1);
    std::thread([&logged, lines] {
        for (int line = 0; line < lines; ++line) {
            PQ_LOG(Info, "%d", line);
        }
        logged.count_down();
        std::latch(1).wait(); // never ends, so that nothing waits for its lines but the exit
    }).detach();
    logged.wait();
    std::exit(EXIT_SUCCESS);
}

// The exit shuts log4cxx down, which closes the root's appenders first: the asynchronous appender hands on what it
// holds before that.
TEST(LogAppenderDeathTest, TheExitWritesTheLinesThatAnAsyncAppenderHolds) {
    if (!support::kLog4cxxThreadsAreChecked) {
        GTEST_SKIP() << "ThreadSanitizer cannot see how the asynchronous appender's thread takes an event over";
    }
    constexpr int kLines = 2000;
    EXPECT_EXIT(exitWhileAnAsyncAppenderHoldsLines(kLines), testing::ExitedWithCode(0), "");
    std::string expected = "WARN first\n";
    for (int line = 0; line < kLines; ++line) {
        expected += "INFO " + std::to_string(line) + "\n";
    }
    expectText(support::readFile("exit.log"), expected);
}

/// The least a pipe holds, and a line long enough that a few fill it.
constexpr int kPipeBytes = 4096;
constexpr std::size_t kLongLine = 1000;

/// In a folder of its own, sends "PQStdFile" through an asynchronous appender into the pipe, which nobody reads, and
/// logs lines until its thread is stuck in the pipe with the rest of them in its buffer and the writer has nothing in
/// hand.
void holdLinesBehindAPipeThatTakesNothing(const std::string& folder, const LogPipe& stuck, int lines) {
    std::filesystem::create_directory(folder);
    std::filesystem::current_path(folder);
    logInto("../" + stuck.name());
    PQ_LOG(Warn, "first"); // see exitWhileAnAsyncAppenderHoldsLines
    sendThroughAnAsyncAppender();
    const std::string text(kLongLine, 'x');
    for (int line = 0; line < lines; ++line) {
        PQ_LOG(Info, "%d %s", line, text.c_str());
    }
    flushLog();
}

// Before a load or the exit closes the file behind an asynchronous appender, the appender hands on what it holds,
// which waits for the file. When the file takes nothing, the load returns as a line would, once the stall limit has
// passed, and takes effect once the file takes lines again, with every line before it in the old file; the exit
// leaves log4cxx as it is after the same wait.
TEST(LogAppender, AnAsyncAppenderWhoseFileTakesNothingHoldsALoadAndTheExitUpForTheStallLimitOnly) {
    if (!support::kForkWithThreadsIsChecked) {
        GTEST_SKIP() << "the sanitizers do not follow a fork of a process with threads: the leak check of a child "
                        "that exits fails";
    }
    constexpr int kLines = 20; // a few in the pipe, one in the write, the rest in the asynchronous appender
    constexpr auto kStallLimit = 10s;
    constexpr auto kPatience = kStallLimit + 20s;
    LogPipe forTheLoad("load.pipe");
    LogPipe forTheExit("exit.pipe");
    ASSERT_TRUE(forTheLoad.isOpen() && forTheExit.isOpen());
    ASSERT_EQ(forTheLoad.resize(kPipeBytes), kPipeBytes);
    ASSERT_EQ(forTheExit.resize(kPipeBytes), kPipeBytes);
    std::array<int, 2> report{};
    std::array<int, 2> read{};
    ASSERT_EQ(pipe(report.data()), 0);
    ASSERT_EQ(pipe(read.data()), 0);

    const pid_t exits = support::forkChild([&forTheExit] {
        holdLinesBehindAPipeThatTakesNothing("exit", forTheExit, kLines);
        std::exit(EXIT_SUCCESS);
        return true;
    });
    const pid_t loads = support::forkChild([&forTheLoad, &report, &read] {
        holdLinesBehindAPipeThatTakesNothing("load", forTheLoad, kLines);
        logTo("after.log", "INFO");
        static_cast<void>(write(report[1], "loaded\n", 7));
        close(read[1]);
        pollfd hungUp{read[0], POLLIN, 0};
        static_cast<void>(poll(&hungUp, 1, -1));
        // Lines logged while the load still waits for the file are given up, as for any line.
        return awaitTrue([] {
            PQ_LOG(Warn, "after the load");
            return !support::readFile("after.log").empty();
        });
    });
    close(report[1]);
    close(read[0]);
    pollfd readable{report[0], POLLIN, 0};
    const auto began = std::chrono::steady_clock::now();
    const bool loaded = poll(&readable, 1, static_cast<int>(std::chrono::milliseconds(kPatience).count())) > 0;
    close(report[0]);
    EXPECT_TRUE(loaded) << "the load never returned";
    EXPECT_GE(std::chrono::steady_clock::now() - began, kStallLimit - 1s) << "the load did not wait for the file";
    EXPECT_TRUE(support::endsWithin(exits, kPatience))
        << "the exit waited for the file for longer than the stall limit";

    std::string text = "WARN first\n";
    for (int line = 0; line < kLines; ++line) {
        text += "INFO " + std::to_string(line) + " " + std::string(kLongLine, 'x') + "\n";
    }
    EXPECT_TRUE(forTheLoad.takeUntil(text.size(), std::chrono::steady_clock::now() + kPatience));
    close(read[1]);
    EXPECT_TRUE(support::endsWithin(loads, kPatience));
    expectText(forTheLoad.text(), text);
    EXPECT_THAT(support::readFile("load/after.log"), testing::StartsWith("WARN after the load\n"));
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
    const std::string async =
        "log4j.appender.async=org.apache.log4j.AsyncAppender\nlog4j.appender.async.appender-ref=fa1\n";
    struct Case {
        const char* what;
        std::string loggers;
        bool asyncInCode;
        bool reached;
        const char* nothingBehindOn = nullptr; ///< the logger of the asynchronous appender that each load names
    };
    const std::array cases{
        Case{"its own appender", "log4j.logger.PQStdFile=INFO, fa1\n" + alone, false, true},
        Case{"the root's, through additivity", "log4j.rootLogger=INFO, fa1\n", false, true},
        Case{"the root's, with additivity off", "log4j.rootLogger=INFO, fa1\nlog4j.logger.PQStdFile=INFO\n" + alone,
             false, false},
        Case{"an asynchronous appender that the file names",
             "log4j.rootLogger=INFO, fa1\nlog4j.logger.PQStdFile=INFO, async\n" + alone + async, false, false,
             "PQStdFile"},
        Case{"an asynchronous appender that the file names for the root",
             "log4j.rootLogger=INFO, async\nlog4j.logger.PQStdFile=INFO, fa1\n" + alone + async, false, true, "root"},
        Case{"an asynchronous appender set up in code in front of a file", "log4j.logger.PQStdFile=INFO, fa1\n" + alone,
             true, true},
    };
    constexpr std::string_view kStartsLine = "the start's line";
    for (const Case& kind : cases) {
        SCOPED_TRACE(kind.what);
        std::filesystem::remove("notice.log");
        support::writeLogSetup("notice.log4cxx", kind.loggers + fa1);
        testing::internal::CaptureStderr();
        configureLog("notice.log4cxx", false);
        configureLog("notice.log4cxx", false);
        const std::string loads = testing::internal::GetCapturedStderr();
        const std::string named = kind.nothingBehindOn != nullptr ? kind.nothingBehindOn : "PQStdFile";
        EXPECT_EQ(
            linesOf(loads)["KvTraderApi: appender \"async\" of logger \"" + named +
                           "\" is an AsyncAppender with nothing behind it, and its lines go nowhere: this log4cxx "
                           "takes the appenders behind one only from code, and each load of the logging set-up "
                           "removes one set up in code"],
            kind.nothingBehindOn != nullptr ? 2 : 0)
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
