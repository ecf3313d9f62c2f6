// Logging as a host process meets it, with the sample configuration: threads that end, fork, daemon and exit. Each
// host runs in a child process, and places orders that the library refuses at once, as there is no server.

#include "api/ApiFixture.h"
#include "standin/Certificate.h"
#include "support/Children.h"
#include "support/Files.h"
#include "support/LogSetup.h"
#include "support/Sanitizers.h"
#include "utils/Strings.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <latch>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <log4cxx/asyncappender.h>
#include <log4cxx/helpers/pool.h>
#include <log4cxx/logger.h>
#include <log4cxx/patternlayout.h>
#include <log4cxx/rolling/fixedwindowrollingpolicy.h>
#include <log4cxx/rolling/rollingfileappender.h>
#include <log4cxx/rolling/sizebasedtriggeringpolicy.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace support {
namespace {

using namespace std::chrono_literals;

constexpr const char* kLog = "log/traderApi.log";

/// The first line that each refused order logs.
constexpr std::string_view kOrderLine = "orderInfo";

/// Sets the library up as a user would who keeps the sample files, with `fa1` writing to `logFile`.
void configureHost(const std::string& logFile = kLog) {
    writeFile("../config/server.crt", standin::makeCertificates().authority);
    writeFile("../config/traderApi.ini", "[app]\nlogPath = ../config/traderApi.log4cxx\nlogWatch = 1\n");
    std::string properties = readFile(KV_SOURCE_DIR "/config/traderApi.log4cxx");
    utils::replaceAll(properties, "fa1.File=log/traderApi.log", "fa1.File=" + logFile);
    writeLogSetup("../config/traderApi.log4cxx", properties);
}

/// The same, with `fa1` writing an HTML table, which closing the file ends.
void configureHtmlHost() {
    configureHost();
    std::string properties = readFile("../config/traderApi.log4cxx");
    utils::replaceAll(properties, "fa1.layout=org.apache.log4j.PatternLayout",
                      "fa1.layout=org.apache.log4j.HTMLLayout");
    writeLogSetup("../config/traderApi.log4cxx", properties);
}

/// More than the rollovers of any test, so that no rolled file is deleted.
constexpr int kRolledFilesKept = 20;

/// The same, with `fa1` rolling over into gzip files, which log4cxx makes by running gzip from the thread that
/// writes the log.
void configureRollingHost() {
    configureHost();
    std::string properties = readFile("../config/traderApi.log4cxx");
    utils::replaceAll(properties, "fa1=org.apache.log4j.FileAppender",
                      R"(fa1=org.apache.log4j.rolling.RollingFileAppender
log4j.appender.fa1.rollingPolicy=org.apache.log4j.rolling.FixedWindowRollingPolicy
log4j.appender.fa1.rollingPolicy.FileNamePattern=log/traderApi.%i.log.gz
log4j.appender.fa1.triggeringPolicy=org.apache.log4j.rolling.SizeBasedTriggeringPolicy
log4j.appender.fa1.triggeringPolicy.MaxFileSize=1000000
log4j.appender.fa1.rollingPolicy.MaxIndex=)" +
                          std::to_string(kRolledFilesKept));
    writeLogSetup("../config/traderApi.log4cxx", properties);
}

/// An application with nothing to connect to.
class Host : public kvi::KvTraderApiCallback {
public:
    Host() : m_api(kvi::KvTraderApi::createKvTraderApi("127.0.0.1:1")) {
        m_api->setCallback(this);
        if (!m_api->init()) {
            std::_Exit(EXIT_FAILURE);
        }
    }

    void order(int requestId) {
        const kvi::COrdinaryOrder order = ApiTest::purchase();
        m_api->order(&order, requestId);
    }

    kvi::KvTraderApi& api() { return *m_api; }

private:
    kvi::KvTraderApi* m_api; // never deleted: hosts end without tidying up
};

int countOrderLines(const std::string& text) {
    int count = 0;
    for (auto at = text.find(kOrderLine); at != std::string::npos; at = text.find(kOrderLine, at + 1)) {
        ++count;
    }
    return count;
}

/// The log, once it holds `lines` order lines or the deadline has passed.
std::string awaitOrderLines(int lines, const std::string& file = kLog) {
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    std::string text = readFile(file);
    while (countOrderLines(text) < lines && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
        text = readFile(file);
    }
    return text;
}

/// Lines enough for the limit of a megabyte to roll the file over three times.
constexpr int kOrdersOverRollovers = 20000;
constexpr int kFewestRolledFiles = 2;
constexpr std::size_t kRolloverBytes = 1000000;
/// About as long as the lines of an order, so that the host's lines take about half of the rollovers.
constexpr std::size_t kHostLinePadding = 250;
constexpr auto kLongestOrderCall = 1s;

/// After `init`, as a host may do in code: "PQStdFile" writes through an asynchronous appender, whose own thread
/// appends to a file that rolls over into gzip files every megabyte, and so runs gzip from that thread.
void sendTheLogThroughAnAsynchronousRollingAppender() {
    namespace rolling = log4cxx::rolling;
    log4cxx::helpers::Pool pool;
    const auto parts = std::make_shared<rolling::FixedWindowRollingPolicy>();
    parts->setFileNamePattern(LOG4CXX_STR("log/traderApi.%i.log.gz"));
    parts->setMaxIndex(kRolledFilesKept);
    parts->activateOptions(pool);
    const auto bySize = std::make_shared<rolling::SizeBasedTriggeringPolicy>();
    bySize->setMaxFileSize(kRolloverBytes);
    const auto file = std::make_shared<rolling::RollingFileAppender>();
    file->setLayout(std::make_shared<log4cxx::PatternLayout>(LOG4CXX_STR("%d %-5p [%t] %m%n")));
    file->setFile(LOG4CXX_STR("log/traderApi.log"));
    file->setRollingPolicy(parts);
    file->setTriggeringPolicy(bySize);
    file->activateOptions(pool);
    const auto async = std::make_shared<log4cxx::AsyncAppender>();
    async->addAppender(file);
    async->activateOptions(pool);
    const log4cxx::LoggerPtr standard = log4cxx::Logger::getLogger("PQStdFile");
    standard->removeAllAppenders();
    standard->addAppender(async);
}

/// The thread that appends to the rolling file, and so runs gzip.
enum class Roller {
    TheLibrarys,
    AnAsynchronousAppenders, ///< which the library's thread may be waiting for
    TheHostsToo,             ///< logging to the same file through log4cxx, whose lock the library's thread waits for
};

/// Places orders into a log that rolls over several times, and fails if any call took long.
[[noreturn]] void orderIntoARollingGzipLog(Roller roller) {
    if (roller == Roller::AnAsynchronousAppenders) {
        configureHost("log/unused.log");
    } else {
        configureRollingHost();
    }
    Host host;
    if (roller == Roller::AnAsynchronousAppenders) {
        sendTheLogThroughAnAsynchronousRollingAppender();
    }
    // A line of the host's for each order, so that it appends throughout, and the rolled files stay fewer than the
    // rolling policy keeps.
    std::atomic<int> placed{0};
    std::atomic<bool> ordering{true};
    std::jthread hostLogging([&placed, &ordering, roller] {
        const log4cxx::LoggerPtr root = log4cxx::Logger::getRootLogger();
        const std::string padding(kHostLinePadding, '.');
        for (int logged = 0; ordering && roller == Roller::TheHostsToo;) {
            if (logged < placed) {
                LOG4CXX_WARN(root, "host " << logged++ << padding);
            } else {
                std::this_thread::yield();
            }
        }
    });
    auto longest = std::chrono::steady_clock::duration::zero();
    for (int i = 0; i < kOrdersOverRollovers; ++i) {
        const auto start = std::chrono::steady_clock::now();
        host.order(i);
        longest = std::max(longest, std::chrono::steady_clock::now() - start);
        ++placed;
    }
    ordering = false;
    hostLogging.join();
    std::printf("longest order call: %lld us\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(longest).count()));
    std::exit(longest < kLongestOrderCall ? EXIT_SUCCESS : EXIT_FAILURE);
}

TEST(LoggingDeathTest, ALogThatRollsIntoGzipFilesHoldsNoCallUpAndKeepsEveryLine) {
    if (!kRollingPoliciesAreChecked) {
        GTEST_SKIP() << "log4cxx frees its rolling policy in a way that AddressSanitizer reports";
    }
    for (const Roller roller : {Roller::TheLibrarys, Roller::AnAsynchronousAppenders, Roller::TheHostsToo}) {
        const int which = static_cast<int>(roller);
        if (roller == Roller::AnAsynchronousAppenders && !kLog4cxxThreadsAreChecked) {
            continue;
        }
        std::filesystem::remove_all("log");
        EXPECT_EXIT(orderIntoARollingGzipLog(roller), testing::ExitedWithCode(0), "") << which;
        std::string text = readFile(kLog);
        int parts = 0;
        for (std::string part;
             !(part = readGzipFile("log/traderApi." + std::to_string(parts + 1) + ".log.gz")).empty();) {
            text += part;
            ++parts;
        }
        EXPECT_GE(parts, kFewestRolledFiles) << which;
        EXPECT_EQ(countOrderLines(text), kOrdersOverRollovers) << which;
    }
}

[[noreturn]] void initWithoutAConfigurationFile() {
    writeLogSetup("traderApi.log4cxx", readFile(KV_SOURCE_DIR "/config/traderApi.log4cxx"));
    const Host host;
    std::exit(EXIT_SUCCESS);
}

// The missing file is reported once the default logging set-up has been loaded, which gives the line its file.
TEST(LoggingDeathTest, AFirstInitWithoutAConfigurationFileSaysSoInTheLog) {
    EXPECT_EXIT(initWithoutAConfigurationFile(), testing::ExitedWithCode(0), "");
    const std::string text = readFile(kLog);
    EXPECT_THAT(text, testing::HasSubstr("init fail, wrong configPath"));
    // The line that says in plain words what that means comes with it.
    const std::string cwd = std::filesystem::current_path().string();
    EXPECT_THAT(text,
                testing::HasSubstr("no settings file at " + std::filesystem::current_path().parent_path().string() +
                                   "/config/traderApi.ini: taking the defaults, and the log set-up from " + cwd +
                                   "/traderApi.log4cxx\n"));
    // Without a name service, as with the sample's settings, a start that works opens with this.
    EXPECT_THAT(text.substr(0, text.find('\n')),
                testing::AllOf(testing::HasSubstr(" ERROR "), testing::EndsWith("] create client NameService error")));
}

/// What the first start of a process meets, with no logging set-up anywhere.
enum class Fault {
    NoSettings,
    SettingsAFolder,
    EmptySettings,
    NoLogSetUp,
    LogSetUpOfNothing,
    NoAuthority,
    NoCallback,
    BadSettings
};

[[noreturn]] void startWithoutALog(Fault fault) {
    if (fault != Fault::NoAuthority) {
        writeFile("../config/server.crt", standin::makeCertificates().authority);
    }
    if (fault == Fault::LogSetUpOfNothing) {
        // Read, and gives no logger an appender.
        writeLogSetup("quiet.log4cxx", "# nothing here yet\nlog4j.threshold=ALL\n");
        writeFile("../config/traderApi.ini", "[app]\nlogPath = quiet.log4cxx\n");
    } else if (fault == Fault::SettingsAFolder) {
        std::filesystem::create_directories("../config/traderApi.ini");
    } else if (fault == Fault::EmptySettings) {
        writeFile("../config/traderApi.ini", "");
    } else if (fault == Fault::BadSettings) {
        writeFile("../config/traderApi.ini", "[client1]\ntagTemplate = (unclosed\n");
    } else if (fault == Fault::NoLogSetUp) {
        writeFile("../config/traderApi.ini", "[app]\nlogPath = nowhere.log4cxx\n");
    }
    kvi::KvTraderApiCallback callback;
    kvi::KvTraderApi* const api = kvi::KvTraderApi::createKvTraderApi("127.0.0.1:1");
    if (fault != Fault::NoCallback) {
        api->setCallback(&callback);
    }
    const bool startable = fault != Fault::NoCallback && fault != Fault::BadSettings;
    std::exit(api->init() == startable ? EXIT_SUCCESS : EXIT_FAILURE);
}

// Without a log, what goes wrong at the start goes to the standard error stream, whether `init` fails or goes on, in
// words that say what happened: a start that goes on does not say that it failed. An empty settings file is no fault.
// The promise is on docs/threads.md, "Start".
TEST(LoggingDeathTest, AStartWithNowhereToLogSaysWhatIsWrongOnTheStandardErrorStream) {
    using testing::AllOf;
    using testing::ContainsRegex;
    const auto noLogSetUp = [](const char* path, const char* namedBy) {
        return ContainsRegex(std::string("KvTraderApi: cannot read the log set-up /[^\n]*") + path +
                             " \\(No such file or directory\\), " + namedBy +
                             ": the log keeps the set-up it had, and has none at a process's first start\n");
    };
    // Not "and the log set-up from" a file that it could not read.
    const auto defaults = "taking the defaults\n";
    const std::pair<Fault, testing::Matcher<const std::string&>> cases[] = {
        {Fault::NoSettings,
         AllOf(ContainsRegex(std::string("KvTraderApi: no settings file at /[^\n]*[^.]/config/traderApi.ini: ") +
                             defaults),
               noLogSetUp("/run/traderApi.log4cxx", "the default when logPath is empty"),
               testing::Not(testing::HasSubstr("fail")))},
        {Fault::SettingsAFolder,
         AllOf(ContainsRegex(std::string("KvTraderApi: cannot read the settings file /[^\n]*/config/traderApi.ini "
                                         "\\(Is a directory\\): ") +
                             defaults),
               testing::Not(testing::HasSubstr("fail")))},
        {Fault::EmptySettings, testing::Not(testing::HasSubstr("settings file"))},
        {Fault::NoLogSetUp,
         AllOf(noLogSetUp("/run/nowhere.log4cxx", "which logPath names"),
               testing::Not(testing::HasSubstr("lines no appender")), testing::Not(testing::HasSubstr("authority")),
               // log4cxx's own words for the same, which docs/threads.md explains.
               testing::HasSubstr("log4cxx: No appender could be found for logger (PQStdFile).\n"),
               testing::HasSubstr("log4cxx: Please initialize the log4cxx system properly.\n"))},
        {Fault::LogSetUpOfNothing,
         ContainsRegex("KvTraderApi: the log set-up /[^\n]*[^.]/run/quiet.log4cxx gives the library's lines no "
                       "appender, [^\n]*: this session logs nothing\n")},
        {Fault::NoAuthority,
         ContainsRegex("KvTraderApi: cannot read the authority file /[^\n]*[^.]/config/server.crt \\(No such file or "
                       "directory\\): every connect fails until it holds the authority that signed the server's "
                       "certificate\n")},
        {Fault::NoCallback, ContainsRegex("KvTraderApi: callback is null\\.")},
        {Fault::BadSettings,
         ContainsRegex("KvTraderApi: init failed: [^\n]*tagTemplate = \\(unclosed in \\[client1\\]: not a regular "
                       "expression \\(")},
    };
    for (const auto& [fault, said] : cases) {
        std::filesystem::remove_all("../config");
        EXPECT_EXIT(startWithoutALog(fault), testing::ExitedWithCode(0), said) << static_cast<int>(fault);
    }
}

constexpr int kRounds = 20;
constexpr int kThreadsARound = 32;
constexpr int kTasks = 64;

[[noreturn]] void orderFromThreadsThatEndAtOnce() {
    configureHost();
    Host host;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreadsARound; ++i) {
            threads.emplace_back([&host, i] { host.order(i); });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
    }
    for (int i = 0; i < kTasks; ++i) {
        std::async(std::launch::async, [&host, i] { host.order(i); }).get();
    }
    std::exit(EXIT_SUCCESS);
}

TEST(LoggingDeathTest, TheLinesOfThreadsThatEndAtOnceAreAllWritten) {
    EXPECT_EXIT(orderFromThreadsThatEndAtOnce(), testing::ExitedWithCode(0), "");
    EXPECT_EQ(countOrderLines(readFile(kLog)), kRounds * kThreadsARound + kTasks);
}

/// After `init`, as a host may do in code: "PQStdFile" writes to its file through an asynchronous appender, which
/// waits for room in its buffer, or drops lines from it when it is full; or to an asynchronous appender alone.
void sendTheLogThroughAnAsynchronousAppender(bool blocking = true, bool withItsAppenders = true) {
    log4cxx::helpers::Pool pool;
    const log4cxx::LoggerPtr standard = log4cxx::Logger::getLogger("PQStdFile");
    const auto async = std::make_shared<log4cxx::AsyncAppender>();
    async->setBlocking(blocking);
    if (!blocking) {
        async->setBufferSize(1);
    }
    for (const log4cxx::AppenderPtr& appender : standard->getAllAppenders()) {
        if (withItsAppenders) {
            async->addAppender(appender);
        }
        standard->removeAppender(appender);
    }
    async->activateOptions(pool);
    standard->addAppender(async);
}

/// A kind of appender that a host may give "PQStdFile": the lines that make `fa1` one, behind the layout of the
/// sample. "PORT" stands for the port of a listener that the child opens first.
struct Destination {
    const char* name;
    const char* appender;
    enum Rolls { Never, BySize, ByTime } rolls = Never;
    bool async = false; ///< put behind an asynchronous appender in code
    bool console = false;
    bool syslog = false;
    bool socket = false;

    friend void PrintTo(const Destination& destination, std::ostream* out) { *out << destination.name; }
};

constexpr const char* kSizeRolling = R"(org.apache.log4j.rolling.RollingFileAppender
log4j.appender.fa1.File=log/traderApi.log
log4j.appender.fa1.rollingPolicy=org.apache.log4j.rolling.FixedWindowRollingPolicy
log4j.appender.fa1.triggeringPolicy=org.apache.log4j.rolling.SizeBasedTriggeringPolicy
log4j.appender.fa1.triggeringPolicy.MaxFileSize=4000
log4j.appender.fa1.rollingPolicy.FileNamePattern=log/traderApi.%i.log)";
constexpr const char* kTimeRolling = R"(org.apache.log4j.rolling.RollingFileAppender
log4j.appender.fa1.File=log/traderApi.log
log4j.appender.fa1.rollingPolicy=org.apache.log4j.rolling.TimeBasedRollingPolicy
log4j.appender.fa1.rollingPolicy.FileNamePattern=log/traderApi.%d{yyyyMMdd-HHmmss}.log)";

const std::string kRollingKinds[] = {std::string(kSizeRolling),          std::string(kSizeRolling) + ".gz",
                                     std::string(kSizeRolling) + ".zip", std::string(kTimeRolling),
                                     std::string(kTimeRolling) + ".gz",  std::string(kTimeRolling) + ".zip"};

const Destination kDestinations[] = {
    {"File", "org.apache.log4j.FileAppender\nlog4j.appender.fa1.File=log/traderApi.log"},
    {"SizeRolling", kRollingKinds[0].c_str(), Destination::BySize},
    {"SizeRollingIntoGzip", kRollingKinds[1].c_str(), Destination::BySize},
    {"SizeRollingIntoZip", kRollingKinds[2].c_str(), Destination::BySize},
    {"TimeRolling", kRollingKinds[3].c_str(), Destination::ByTime},
    {"TimeRollingIntoGzip", kRollingKinds[4].c_str(), Destination::ByTime},
    {"TimeRollingIntoZip", kRollingKinds[5].c_str(), Destination::ByTime},
    {"Console", "org.apache.log4j.ConsoleAppender", Destination::Never, false, true},
    {"Syslog", "org.apache.log4j.net.SyslogAppender\nlog4j.appender.fa1.SyslogHost=127.0.0.1:PORT", Destination::Never,
     false, false, true},
    {"XmlSocket",
     "org.apache.log4j.net.XMLSocketAppender\nlog4j.appender.fa1.RemoteHost=127.0.0.1\nlog4j.appender.fa1.Port=PORT",
     Destination::Never, false, false, false, true},
    {"AsyncFile", "org.apache.log4j.FileAppender\nlog4j.appender.fa1.File=log/traderApi.log", Destination::Never, true},
};

/// A thread's end once its lines are written, and `release`, which waits five seconds itself.
constexpr auto kLongestThreadEnd = 50ms;
constexpr auto kLongestRelease = 5500ms;

/// What a destination has taken so far, as the child reads it: a file, the standard output, or a listener.
class Taken {
public:
    explicit Taken(const Destination& destination) : m_destination(destination) {
        if (destination.syslog || destination.socket) {
            listen(destination.syslog ? SOCK_DGRAM : SOCK_STREAM);
        }
        if (destination.console) {
            // ConsoleAppender writes each line out at once.
            const int file = open(kConsole, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (file < 0 || dup2(file, STDOUT_FILENO) != STDOUT_FILENO) {
                std::_Exit(EXIT_FAILURE);
            }
        }
    }

    int port() const { return m_port; }

    /// Everything so far, read without waiting.
    const std::string& text() {
        if (m_destination.console) {
            m_text = readFile(kConsole);
        } else if (m_listener < 0) {
            m_text = readFile(kLog);
        } else {
            if (m_destination.socket && m_peer < 0) {
                m_peer = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            }
            std::array<char, 1 << 16> chunk;
            for (ssize_t got = 0; (got = recv(m_destination.socket ? m_peer : m_listener, chunk.data(), chunk.size(),
                                              MSG_DONTWAIT)) > 0;) {
                m_text.append(chunk.data(), static_cast<std::size_t>(got));
            }
        }
        return m_text;
    }

    /// Waits until the text holds `awaited`; false at the deadline.
    bool await(std::string_view awaited) {
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        while (text().find(awaited) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

private:
    static constexpr const char* kConsole = "console.out";

    void listen(int type) {
        m_listener = socket(AF_INET, type | SOCK_CLOEXEC | (type == SOCK_STREAM ? SOCK_NONBLOCK : 0), 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            (type == SOCK_STREAM && ::listen(m_listener, 1) != 0) ||
            getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            std::_Exit(EXIT_FAILURE);
        }
        m_port = ntohs(address.sin_port);
    }

    const Destination& m_destination;
    int m_listener = -1;
    int m_peer = -1;
    int m_port = 0;
    std::string m_text;
};

/// The files that the log has been rolled over into so far, compressed or still being compressed.
std::vector<std::string> rolledFiles() {
    std::vector<std::string> rolled;
    for (const auto& entry : std::filesystem::directory_iterator("log")) {
        if (std::string name = entry.path().filename().string();
            name.starts_with("traderApi.") && name != "traderApi.log" && name != "traderApiDebug.log") {
            rolled.push_back(std::move(name));
        }
    }
    return rolled;
}

/// Whether the log has been rolled over, and every rolled file has its final name, compressed where it is to be.
bool hasRolledOver(std::string_view suffix) {
    const std::vector<std::string> rolled = rolledFiles();
    return !rolled.empty() && std::all_of(rolled.begin(), rolled.end(),
                                          [suffix](const std::string& name) { return name.ends_with(suffix); });
}

/// Each order of these tests has a price of its own, which ends the last line that it logs.
std::string lastLineOfOrderAt(int price) {
    return "price: " + std::to_string(price);
}

long long milliseconds(std::chrono::steady_clock::duration time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time).count();
}

/// Starts a thread of the host that places orders until `done` says so, and ends. Returns how long it takes to end
/// once the last line of its last order has reached the destination, or an hour if that line never does.
template <class Done>
std::chrono::steady_clock::duration timeAThreadsEnd(Host& host, Taken& taken, Done done) {
    static int price = 100000; // six digits, which an order's line shows in full
    std::atomic<int> last{0};
    std::thread thread([&] {
        do {
            const kvi::COrdinaryOrder order = ApiTest::purchase(++price);
            host.api().order(&order, price);
        } while (!done());
        last = price;
    });
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (last == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    const bool written = last != 0 && taken.await(lastLineOfOrderAt(last));
    const auto start = std::chrono::steady_clock::now();
    thread.join();
    return written ? std::chrono::steady_clock::now() - start : std::chrono::hours(1);
}

/// Times the end of a short-lived thread, and where the file rolls, of one whose own line rolled it over; then
/// `release` and `join`. Ends without shutting log4cxx down.
[[noreturn]] void endThreadsAndRelease(const Destination& destination) {
    Taken taken(destination);
    std::string appender = destination.appender;
    utils::replaceAll(appender, "PORT", std::to_string(taken.port()));
    configureHost();
    std::string properties = readFile("../config/traderApi.log4cxx");
    utils::replaceAll(properties,
                      "fa1=org.apache.log4j.FileAppender\nlog4j.appender.fa1.File=log/traderApi.log\n"
                      "log4j.appender.fa1.Encoding=UTF-8",
                      "fa1=" + appender);
    writeLogSetup("../config/traderApi.log4cxx", properties);
    std::filesystem::create_directories("log");
    Host host;
    if (destination.async) {
        sendTheLogThroughAnAsynchronousAppender();
    }

    const auto once = timeAThreadsEnd(host, taken, [] { return true; });
    bool fast = once < kLongestThreadEnd;
    std::fprintf(stderr, "a thread's end: %lld ms", milliseconds(once));
    if (destination.rolls != Destination::Never) {
        const std::string appenderText = destination.appender;
        const std::string suffix = appenderText.substr(appenderText.rfind(".log"));
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        // The thread stops once its lines have begun a rollover, so that the file its last lines go to rolls no more.
        const auto rolled = timeAThreadsEnd(host, taken, [&] {
            if (destination.rolls == Destination::ByTime) {
                std::this_thread::sleep_for(20ms); // a line now and then, until the second changes
            }
            return !rolledFiles().empty() || std::chrono::steady_clock::now() >= deadline;
        });
        fast = fast && rolled < kLongestThreadEnd && hasRolledOver(suffix);
        std::fprintf(stderr, ", after rolling the file over: %lld ms", milliseconds(rolled));
    }
    const auto start = std::chrono::steady_clock::now();
    host.api().release();
    const auto released = std::chrono::steady_clock::now() - start;
    host.api().join();
    const auto joined = std::chrono::steady_clock::now() - start;
    std::fprintf(stderr, ", release: %lld ms, and join: %lld ms\n", milliseconds(released), milliseconds(joined));
    std::_Exit(fast && joined < kLongestRelease ? EXIT_SUCCESS : EXIT_FAILURE);
}

class ThreadEndDeathTest : public testing::TestWithParam<Destination> {};

// log4cxx's rolling appenders keep the last line they wrote, and other appenders keep nothing: neither may hold a
// thread of the host up at its end, nor the end of the library's threads in `release`.
TEST_P(ThreadEndDeathTest, AShortLivedThreadAndReleaseEndAtOnceWhateverTheAppender) {
    if (const std::string_view appender = GetParam().appender;
        (appender.ends_with(".gz") || appender.ends_with(".zip")) && !kForkWithThreadsIsChecked) {
        GTEST_SKIP()
            << "log4cxx compresses through a fork, which the sanitizers do not follow in a process with threads";
    }
    if (GetParam().async && !kLog4cxxThreadsAreChecked) {
        GTEST_SKIP() << "ThreadSanitizer cannot see how the asynchronous appender's thread takes an event over";
    }
    EXPECT_EXIT(endThreadsAndRelease(GetParam()), testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Appenders, ThreadEndDeathTest, testing::ValuesIn(kDestinations),
                         [](const testing::TestParamInfo<Destination>& kind) { return kind.param.name; });

/// A destination that keeps the library's lines from being written for a while, with or without an asynchronous
/// appender in front of it.
struct Hindrance {
    const char* name;
    enum Kind { StuckPipe, SlowPipe, FullDevice, SlowGzip, Rolling } kind;
    /// What stands in front of `fa1`, set up in code after `init`.
    enum Front { Nothing, Async, AsyncThatDrops, AsyncWithNothingBehind } front = Nothing;

    friend void PrintTo(const Hindrance& hindrance, std::ostream* out) { *out << hindrance.name; }
};

const Hindrance kHindrances[] = {
    {"StuckPipe", Hindrance::StuckPipe},
    {"SlowPipe", Hindrance::SlowPipe},
    {"FullDevice", Hindrance::FullDevice},
    {"SlowGzip", Hindrance::SlowGzip},
    {"AsyncStuckPipe", Hindrance::StuckPipe, Hindrance::Async},
    {"AsyncSlowPipe", Hindrance::SlowPipe, Hindrance::Async},
    {"AsyncFullDevice", Hindrance::FullDevice, Hindrance::Async},
    {"AsyncSlowGzip", Hindrance::SlowGzip, Hindrance::Async},
    {"AsyncRollingAfterRollovers", Hindrance::Rolling, Hindrance::Async},
    {"AsyncThatDropsInFrontOfAStuckPipe", Hindrance::StuckPipe, Hindrance::AsyncThatDrops},
    {"AsyncWithNothingBehind", Hindrance::StuckPipe, Hindrance::AsyncWithNothingBehind},
};

/// Sets `fa1` up to meet the hindrance, and returns a reader of the pipe where there is one.
std::jthread hinder(const Hindrance& hindrance) {
    switch (hindrance.kind) {
    case Hindrance::StuckPipe:
    case Hindrance::SlowPipe: {
        if (mkfifo("slow.pipe", 0600) != 0) {
            std::_Exit(EXIT_FAILURE);
        }
        const int reader = open("slow.pipe", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        configureHost("slow.pipe");
        if (hindrance.kind == Hindrance::StuckPipe) {
            return {};
        }
        return std::jthread([reader](const std::stop_token& stop) {
            constexpr std::size_t kSip = 4096;
            constexpr auto kBetweenSips = 500ms;
            std::array<char, kSip> sip{};
            while (!stop.stop_requested()) {
                std::this_thread::sleep_for(kBetweenSips);
                static_cast<void>(read(reader, sip.data(), sip.size()));
            }
        });
    }
    case Hindrance::FullDevice:
        configureHost("/dev/full");
        return {};
    case Hindrance::SlowGzip:
    case Hindrance::Rolling: {
        // log4cxx runs the first gzip on the path, which here takes longer than the library waits for a file.
        const bool gzip = hindrance.kind == Hindrance::SlowGzip;
        if (gzip) {
            std::filesystem::create_directories("bin");
            writeFile("bin/gzip", "#!/bin/sh\nsleep 11\nexec /bin/gzip \"$@\"\n");
            std::filesystem::permissions("bin/gzip", std::filesystem::perms::owner_all);
            setenv("PATH", (std::filesystem::current_path().string() + "/bin:" + getenv("PATH")).c_str(), 1);
        }
        configureHost();
        std::string properties = readFile("../config/traderApi.log4cxx");
        utils::replaceAll(properties, "fa1=org.apache.log4j.FileAppender\nlog4j.appender.fa1.File=log/traderApi.log",
                          "fa1=" + std::string(kSizeRolling) + (gzip ? ".gz" : ""));
        writeLogSetup("../config/traderApi.log4cxx", properties);
        std::filesystem::create_directories("log");
        return {};
    }
    }
    return {};
}

/// Orders enough to hold the destination up, then has short-lived threads order and end one after another, and
/// times each end from the return of the thread's last call to the end of its join; for a pipe that takes nothing,
/// again once its lines have been given up. What the library says goes to "said.txt".
[[noreturn]] void endThreadsWhileTheLogIsHindered(const Hindrance& hindrance) {
    if (const int said = open("said.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        said < 0 || dup2(said, STDERR_FILENO) != STDERR_FILENO) {
        std::_Exit(EXIT_FAILURE);
    }
    constexpr int kFillingOrders = 400;
    constexpr int kThreads = 20;
    constexpr int kOrdersOfEach = 4;
    std::jthread reader = hinder(hindrance);
    Host host;
    switch (hindrance.front) {
    case Hindrance::Nothing:
        break;
    case Hindrance::Async:
        sendTheLogThroughAnAsynchronousAppender();
        break;
    case Hindrance::AsyncThatDrops:
        sendTheLogThroughAnAsynchronousAppender(false);
        break;
    case Hindrance::AsyncWithNothingBehind:
        sendTheLogThroughAnAsynchronousAppender(true, false);
        break;
    }
    for (int i = 0; i < kFillingOrders; ++i) {
        host.order(i);
    }
    std::chrono::steady_clock::duration longest{};
    const auto endThreads = [&] {
        for (int i = 0; i < kThreads; ++i) {
            std::chrono::steady_clock::time_point lastReturned;
            std::thread thread([&] {
                for (int order = 0; order < kOrdersOfEach; ++order) {
                    host.order(order);
                }
                lastReturned = std::chrono::steady_clock::now();
            });
            thread.join();
            longest = std::max(longest, std::chrono::steady_clock::now() - lastReturned);
        }
    };
    endThreads();
    if (hindrance.kind == Hindrance::StuckPipe && hindrance.front != Hindrance::AsyncWithNothingBehind) {
        // Again once the library has given the pipe's lines up, and has said so: a request of an object without a
        // callback logs a FATAL line, which waits for its file until then. An asynchronous appender that drops
        // lines takes every line at once, and gives nothing up: the FATAL line, dropped, waits for nothing.
        const kvi::COrdinaryOrder order = ApiTest::purchase();
        kvi::KvTraderApi::createKvTraderApi("127.0.0.1:1")->order(&order, 0);
        if (hindrance.front != Hindrance::AsyncThatDrops &&
            readFile("said.txt").find("has taken nothing for 10 seconds, and lines are being lost") ==
                std::string::npos) {
            std::_Exit(EXIT_FAILURE);
        }
        endThreads();
    }
    bool released = true;
    if (hindrance.kind == Hindrance::FullDevice) {
        // Nothing of it is ever written, so nothing holds `release` and `join` up.
        const auto start = std::chrono::steady_clock::now();
        host.api().release();
        host.api().join();
        released = std::chrono::steady_clock::now() - start < kLongestRelease;
    }
    std::fprintf(stderr, "the longest end of a thread: %lld ms\n", milliseconds(longest));
    std::_Exit(longest < kLongestThreadEnd && released ? EXIT_SUCCESS : EXIT_FAILURE);
}

class HinderedThreadEndDeathTest : public testing::TestWithParam<Hindrance> {};

// A line needs nothing of its thread once the call that logged it has returned: whatever holds its destination up,
// the thread ends at once.
TEST_P(HinderedThreadEndDeathTest, AThreadEndsAtOnceWhateverHoldsItsLinesUp) {
    if (GetParam().kind == Hindrance::SlowGzip && !kForkWithThreadsIsChecked) {
        GTEST_SKIP()
            << "log4cxx compresses through a fork, which the sanitizers do not follow in a process with threads";
    }
    if (GetParam().front != Hindrance::Nothing && !kLog4cxxThreadsAreChecked) {
        GTEST_SKIP() << "ThreadSanitizer cannot see how the asynchronous appender's thread takes an event over";
    }
    EXPECT_EXIT(endThreadsWhileTheLogIsHindered(GetParam()), testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Destinations, HinderedThreadEndDeathTest, testing::ValuesIn(kHindrances),
                         [](const testing::TestParamInfo<Hindrance>& kind) { return kind.param.name; });

constexpr int kChildOrders = 5;

/// Logs an order, is quiet for long enough that the writer sleeps, and forks a child that places orders and exits.
[[noreturn]] void forkAfterAnOrder() {
    constexpr auto kQuiet = 100ms;
    constexpr auto kBetweenOrders = 30ms;
    configureHost();
    Host host;
    host.order(0);
    std::this_thread::sleep_for(kQuiet);
    const pid_t child = fork();
    if (child == 0) {
        for (int i = 0; i < kChildOrders; ++i) {
            host.order(i + 1);
            std::this_thread::sleep_for(kBetweenOrders);
        }
        std::exit(EXIT_SUCCESS);
    }
    std::exit(endsWithin(child, 5s) ? EXIT_SUCCESS : EXIT_FAILURE);
}

TEST(LoggingDeathTest, AForkedChildLogsAndEndsWithAWriterOfItsOwn) {
    if (!kForkWithThreadsIsChecked) {
        GTEST_SKIP() << "the sanitizers do not follow a fork of a process with threads";
    }
    EXPECT_EXIT(forkAfterAnOrder(), testing::ExitedWithCode(0), "");
    EXPECT_EQ(countOrderLines(readFile(kLog)), 1 + kChildOrders);
}

constexpr int kOrderingThreads = 4;
constexpr int kBusyChildren = 10;
constexpr int kFreshProcesses = 10;

/// Forks children as soon as other threads begin to place the process's first orders, and while they go on
/// without pause. Each child places orders of its own and exits.
[[noreturn]] void forkWhileOthersOrder() {
    configureHost();
    Host host;
    std::atomic<bool> ordering{true};
    std::vector<std::thread> threads;
    for (int i = 0; i < kOrderingThreads; ++i) {
        threads.emplace_back([&host, &ordering] {
            while (ordering) {
                host.order(1);
            }
        });
    }
    int ended = 0;
    for (int i = 0; i < kBusyChildren; ++i) {
        const pid_t child = fork();
        if (child == 0) {
            for (int order = 0; order < kChildOrders; ++order) {
                host.order(2);
            }
            std::exit(EXIT_SUCCESS);
        }
        ended += endsWithin(child, 5s) ? 1 : 0;
    }
    ordering = false;
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::printf("children that ended: %d\n", ended);
    std::exit(ended == kBusyChildren ? EXIT_SUCCESS : EXIT_FAILURE);
}

TEST(LoggingDeathTest, ChildrenForkedWhileOthersOrderPlaceTheirOwnAndEnd) {
    if (!kForkWithThreadsIsChecked) {
        GTEST_SKIP() << "the sanitizers do not follow a fork of a process with threads";
    }
    // Each process is new, so that the first orders of its threads build whatever the library builds lazily.
    for (int round = 0; round < kFreshProcesses; ++round) {
        EXPECT_EXIT(forkWhileOthersOrder(), testing::ExitedWithCode(0), "") << round;
    }
}

constexpr int kChildrenBehindAnAsyncAppender = 40;
constexpr int kOrdersOfAChild = 20;

/// Forks children one after the other, each of which places orders and exits; a child has none of the
/// asynchronous appender's thread.
[[noreturn]] void forkChildrenBehindAnAsynchronousAppender() {
    configureHost();
    Host host;
    sendTheLogThroughAnAsynchronousAppender();
    host.order(0);
    int ended = 0;
    for (int i = 0; i < kChildrenBehindAnAsyncAppender; ++i) {
        const pid_t child = fork();
        if (child == 0) {
            for (int order = 0; order < kOrdersOfAChild; ++order) {
                host.order(order);
            }
            std::exit(EXIT_SUCCESS);
        }
        ended += endsWithin(child, 5s) ? 1 : 0;
    }
    std::printf("children that ended: %d\n", ended);
    std::exit(ended == kChildrenBehindAnAsyncAppender ? EXIT_SUCCESS : EXIT_FAILURE);
}

TEST(LoggingDeathTest, ChildrenOfAHostWithAnAsynchronousAppenderWriteTheirLinesAndExit) {
    if (!kForkWithThreadsIsChecked) {
        GTEST_SKIP() << "the sanitizers do not follow a fork of a process with threads";
    }
    EXPECT_EXIT(forkChildrenBehindAnAsynchronousAppender(), testing::ExitedWithCode(0), "");
    constexpr int kLines = 1 + kChildrenBehindAnAsyncAppender * kOrdersOfAChild;
    EXPECT_EQ(countOrderLines(awaitOrderLines(kLines)), kLines);
}

/// Fewer lines than a buffered file holds before it writes them.
constexpr int kOrdersBeforeTheFork = 10;

/// With `fa1` buffered, places orders, then forks a child that places one and exits, or becomes a daemon.
[[noreturn]] void forkWithABufferedFile(bool daemonToo) {
    configureHost();
    std::string properties = readFile("../config/traderApi.log4cxx");
    properties += "log4j.appender.fa1.BufferedIO=true\n";
    writeLogSetup("../config/traderApi.log4cxx", properties);
    Host host;
    for (int i = 0; i < kOrdersBeforeTheFork; ++i) {
        host.order(i);
    }
    if (daemonToo) {
        if (daemon(1, 1) != 0) {
            std::_Exit(EXIT_FAILURE);
        }
        host.order(kOrdersBeforeTheFork);
        std::exit(EXIT_SUCCESS);
    }
    const pid_t child = fork();
    if (child == 0) {
        host.order(kOrdersBeforeTheFork);
        std::exit(EXIT_SUCCESS);
    }
    std::exit(endsWithin(child, 5s) ? EXIT_SUCCESS : EXIT_FAILURE);
}

// A buffered file's lines that are not yet written at the fork are the parent's to write, and a daemon's parent
// leaves with _exit, which writes nothing.
TEST(LoggingDeathTest, ABufferedFileWritesEachLineOnceForAChildThatExitsAndForADaemon) {
    if (!kForkWithThreadsIsChecked) {
        GTEST_SKIP() << "the sanitizers do not follow a fork of a process with threads";
    }
    for (const bool daemonToo : {false, true}) {
        std::filesystem::remove_all("log");
        EXPECT_EXIT(forkWithABufferedFile(daemonToo), testing::ExitedWithCode(0), "") << daemonToo;
        // The parent has waited for its child, but not for the daemon.
        EXPECT_EQ(countOrderLines(daemonToo ? awaitOrderLines(kOrdersBeforeTheFork + 1) : readFile(kLog)),
                  kOrdersBeforeTheFork + 1)
            << "a daemon: " << daemonToo;
    }
}

constexpr int kOrdersBeforeTheDaemon = 200;

[[noreturn]] void becomeADaemon() {
    configureHost();
    Host host;
    for (int i = 0; i < kOrdersBeforeTheDaemon; ++i) {
        host.order(i);
    }
    // The parent leaves with _exit, and so with nothing written on its way out.
    if (daemon(1, 1) != 0) {
        std::_Exit(EXIT_FAILURE);
    }
    host.order(kOrdersBeforeTheDaemon);
    std::exit(EXIT_SUCCESS);
}

TEST(LoggingDeathTest, ADaemonKeepsTheLinesOfItsParentAndWritesItsOwn) {
    if (!kForkWithThreadsIsChecked) {
        GTEST_SKIP() << "the sanitizers do not follow a fork of a process with threads";
    }
    EXPECT_EXIT(becomeADaemon(), testing::ExitedWithCode(0), "");
    const std::string text = awaitOrderLines(kOrdersBeforeTheDaemon + 1);
    EXPECT_EQ(countOrderLines(text), kOrdersBeforeTheDaemon + 1);
}

/// Copies the pipe to a file at about 100 KB/s until the last writer has gone, then marks the copy done.
void copySlowly(const char* pipe, const char* copy) {
    constexpr std::size_t kChunk = 2000;
    constexpr auto kChunkTime = 20ms;
    const int from = open(pipe, O_RDONLY);
    std::string text;
    std::array<char, kChunk> chunk;
    for (ssize_t got = 0; (got = read(from, chunk.data(), chunk.size())) > 0;) {
        text.append(chunk.data(), static_cast<std::size_t>(got));
        std::this_thread::sleep_for(kChunkTime);
    }
    writeFile(copy, text);
    writeFile(std::string(copy) + ".done", "");
}

constexpr int kOrdersIntoTheSlowPipe = 3000;

[[noreturn]] void exitWhileThePipeIsSlow() {
    if (fork() == 0) {
        copySlowly("slow.pipe", "slow.log");
        std::_Exit(EXIT_SUCCESS);
    }
    configureHost("slow.pipe");
    Host host;
    for (int i = 0; i < kOrdersIntoTheSlowPipe; ++i) {
        host.order(i);
    }
    std::exit(EXIT_SUCCESS);
}

TEST(LoggingDeathTest, AnExitWaitsForAFileThatKeepsTakingLines) {
    ASSERT_EQ(mkfifo("slow.pipe", 0600), 0);
    EXPECT_EXIT(exitWhileThePipeIsSlow(), testing::ExitedWithCode(0), "");
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (!std::filesystem::exists("slow.log.done") && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(countOrderLines(readFile("slow.log")), kOrdersIntoTheSlowPipe);
}

/// Far more orders than a pipe and the log's queue hold together.
constexpr int kOrdersIntoTheStuckPipe = 20000;

/// Logs into a pipe that nobody reads until the writer has given it up.
void orderIntoAStuckPipe(Host& host) {
    for (int i = 0; i < kOrdersIntoTheStuckPipe; ++i) {
        host.order(i);
    }
}

constexpr int kBusyThreads = 3;

/// Exits while other threads place orders without pause, so that the writer is busy but not stuck.
[[noreturn]] void exitWhileOthersOrder() {
    configureHtmlHost();
    static Host& host = *new Host; // the threads go on ordering through the exit
    static std::latch ordering(kBusyThreads);
    for (int i = 0; i < kBusyThreads; ++i) {
        std::thread([] {
            ordering.count_down();
            for (int order = 0;; ++order) {
                host.order(order);
            }
        }).detach();
    }
    ordering.wait();
    std::exit(EXIT_SUCCESS);
}

TEST(LoggingDeathTest, AnExitThatFindsTheWriterBusyShutsLog4cxxDown) {
    EXPECT_EXIT(exitWhileOthersOrder(), testing::ExitedWithCode(0), "");
    // Shutting log4cxx down closes the file, which ends the layout's table.
    EXPECT_THAT(readFile(kLog), testing::HasSubstr("</table>"));
}

/// Logs into a pipe that nobody reads until the writer is stuck, then releases and exits.
[[noreturn]] void releaseWhileThePipeIsStuck() {
    // Held open to the end, and never read.
    [[maybe_unused]] const int reader = open("stuck.pipe", O_RDONLY | O_NONBLOCK);
    configureHost("stuck.pipe");
    Host host;
    orderIntoAStuckPipe(host);
    host.api().release();
    host.api().join();
    std::exit(EXIT_SUCCESS);
}

TEST(LoggingDeathTest, AFileThatTakesNothingHangsNeitherReleaseNorTheExit) {
    if (!kThreadsLeftBehindAtExitAreChecked) {
        GTEST_SKIP() << "the exit closes the file under the write that it has given up on";
    }
    ASSERT_EQ(mkfifo("stuck.pipe", 0600), 0);
    EXPECT_EXIT(releaseWhileThePipeIsStuck(), testing::ExitedWithCode(0), "");
}

constexpr auto kChildsLongestLife = 1s;

/// Forks, once the writer has given the stuck pipe up, a child that exits at once and one that orders first.
[[noreturn]] void forkWhileThePipeIsStuck() {
    [[maybe_unused]] const int reader = open("stuck.pipe", O_RDONLY | O_NONBLOCK);
    configureHost("stuck.pipe");
    Host host;
    orderIntoAStuckPipe(host);
    constexpr std::array kOrdersOfEachChild{0, kChildOrders};
    int ended = 0;
    for (const int orders : kOrdersOfEachChild) {
        const pid_t child = fork();
        if (child == 0) {
            for (int i = 0; i < orders; ++i) {
                host.order(i);
            }
            std::exit(EXIT_SUCCESS);
        }
        ended += endsWithin(child, kChildsLongestLife) ? 1 : 0;
    }
    std::printf("children that ended: %d\n", ended);
    std::exit(ended == static_cast<int>(kOrdersOfEachChild.size()) ? EXIT_SUCCESS : EXIT_FAILURE);
}

TEST(LoggingDeathTest, AChildForkedWhileTheFileTakesNothingEndsAtOnce) {
    if (!kForkWithThreadsIsChecked) {
        GTEST_SKIP() << "the sanitizers do not follow a fork of a process with threads";
    }
    ASSERT_EQ(mkfifo("stuck.pipe", 0600), 0);
    EXPECT_EXIT(forkWhileThePipeIsStuck(), testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace support
