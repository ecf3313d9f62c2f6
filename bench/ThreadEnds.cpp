// How long a thread that has logged takes to end, over the kinds of appender that a host may give the library's logger.
// No appender may hold a thread up at its end: a rolling file keeps the last line it wrote, and that must not count.

#include "bench/Figures.h"
#include "log/LogFiles.h"
#include "log/pqLog.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <log4cxx/asyncappender.h>
#include <log4cxx/helpers/pool.h>
#include <log4cxx/logger.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace bench {
namespace {

constexpr char kFolder[] = "thread-ends";
constexpr int kThreadsOfEachKind = 10;
/// A rollover by time needs a new second for each line; fewer of those.
constexpr int kThreadsOfEachTimedKind = 2;

/// A socket on a free port of the loopback, listening if it is a stream, which takes lines and is never read.
class Listener {
public:
    explicit Listener(int type) : m_socket(socket(AF_INET, type | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (m_socket < 0 || bind(m_socket, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            (type == SOCK_STREAM && listen(m_socket, 1) != 0) ||
            getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            throw std::runtime_error("no listener on the loopback");
        }
        m_port = ntohs(address.sin_port);
    }
    ~Listener() { close(m_socket); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    std::string port() const { return std::to_string(m_port); }

private:
    int m_socket;
    int m_port = 0;
};

/// Has "PQStdFile" write to one appender, `kind`, which is the text after "log4j.appender.one=".
void logTo(const std::string& kind) {
    const std::string properties = std::string(kFolder) + "/one.log4cxx";
    std::ofstream(properties) << "log4j.logger.PQStdFile=INFO, one\n"
                                 "log4j.additivity.PQStdFile=false\n"
                                 "log4j.appender.one.layout=org.apache.log4j.PatternLayout\n"
                                 "log4j.appender.one.layout.ConversionPattern=%d %-5p [%t] %m%n\n"
                                 "log4j.appender.one="
                              << kind << "\n";
    utils::configureLog(properties, /*watch=*/false);
}

/// Puts an asynchronous appender in front of the appenders of "PQStdFile", as a host may do in code.
void putAnAsyncAppenderInFront() {
    log4cxx::helpers::Pool pool;
    const log4cxx::LoggerPtr standard = log4cxx::Logger::getLogger(utils::kStdLoggerName);
    const auto async = std::make_shared<log4cxx::AsyncAppender>();
    for (const log4cxx::AppenderPtr& appender : standard->getAllAppenders()) {
        async->addAppender(appender);
        standard->removeAppender(appender);
    }
    async->activateOptions(pool);
    standard->addAppender(async);
}

/// The longest end of `threads` threads that each log a warning, which is written when its call returns, and end.
/// With `newSecond`, each logs in a second of its own.
Clock::duration longestThreadEnd(int threads, bool newSecond) {
    Clock::duration longest{};
    for (int i = 0; i < threads; ++i) {
        if (newSecond) {
            const auto now = std::chrono::system_clock::now();
            std::this_thread::sleep_until(std::chrono::ceil<std::chrono::seconds>(now) + std::chrono::milliseconds(5));
        }
        Clock::time_point logged;
        std::thread thread([&logged, i] {
            PQ_LOG(Warn, "a thread that ends, %d", i);
            logged = Clock::now();
        });
        thread.join();
        longest = std::max(longest, Clock::now() - logged);
    }
    return longest;
}

} // namespace

void measureThreadEnds() {
    std::filesystem::create_directories(kFolder);
    const std::string file = std::string(kFolder) + "/one.log";
    const Listener datagrams(SOCK_DGRAM);
    const Listener stream(SOCK_STREAM);
    // Each line of a rolling file rolls it over: the line that rolls a file over is the one it keeps.
    const std::string bySize =
        "org.apache.log4j.rolling.RollingFileAppender\n"
        "log4j.appender.one.File=" +
        file +
        "\nlog4j.appender.one.rollingPolicy=org.apache.log4j.rolling.FixedWindowRollingPolicy\n"
        "log4j.appender.one.triggeringPolicy=org.apache.log4j.rolling.SizeBasedTriggeringPolicy\n"
        "log4j.appender.one.triggeringPolicy.MaxFileSize=1\n"
        "log4j.appender.one.rollingPolicy.FileNamePattern=" +
        file + ".%i";
    const std::string byTime = "org.apache.log4j.rolling.RollingFileAppender\n"
                               "log4j.appender.one.File=" +
                               file +
                               "\nlog4j.appender.one.rollingPolicy=org.apache.log4j.rolling.TimeBasedRollingPolicy\n"
                               "log4j.appender.one.rollingPolicy.FileNamePattern=" +
                               file + ".%d{yyyyMMdd-HHmmss}";
    const struct {
        std::string appender;
        bool async = false;
        bool timed = false;
    } kinds[] = {
        {"org.apache.log4j.FileAppender\nlog4j.appender.one.File=" + file},
        {"org.apache.log4j.FileAppender\nlog4j.appender.one.File=" + file, true},
        {bySize},
        {bySize + ".gz"},
        {bySize + ".zip"},
        {byTime, false, true},
        {byTime + ".gz", false, true},
        {byTime + ".zip", false, true},
        {"org.apache.log4j.ConsoleAppender\nlog4j.appender.one.Target=System.err"},
        {"org.apache.log4j.net.SyslogAppender\nlog4j.appender.one.SyslogHost=127.0.0.1:" + datagrams.port()},
        {"org.apache.log4j.net.XMLSocketAppender\nlog4j.appender.one.RemoteHost=127.0.0.1\n"
         "log4j.appender.one.Port=" +
         stream.port()},
    };
    Clock::duration longest{};
    for (const auto& kind : kinds) {
        logTo(kind.appender);
        if (kind.async) {
            putAnAsyncAppenderInFront();
        }
        longest =
            std::max(longest, longestThreadEnd(kind.timed ? kThreadsOfEachTimedKind : kThreadsOfEachKind, kind.timed));
    }
    print("log_thread_end_ms_max", std::chrono::duration<double, std::milli>(longest).count());
    std::filesystem::remove_all(kFolder);
}

} // namespace bench
