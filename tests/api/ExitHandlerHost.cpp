// exit_handler_host ADDRESS SESSIONS [warn|warn-without-fixed-window]
//
// A host that runs SESSIONS whole sessions (create, init, connect, release, join, delete): the first alone, the rest
// at once. It counts the exit handlers that the library registers while it does, and prints "registered: N" once they
// are over, and then how many of log4cxx's statics were made after the first start, which their destructors register
// as exit handlers too: "log4cxx's after the first start: M". With "warn", once the first `init` has returned, it
// registers an exit handler of its own, which logs the WARN line "the host's last line" to "PQStdFile" through
// log4cxx, and has the later starts load a set-up that uses much of log4cxx that the first did not; with
// "warn-without-fixed-window", all but a FixedWindowRollingPolicy, which log4cxx 1.0.0 destroys through a base of
// another size, as AddressSanitizer reports.
//
// It counts each registration whose function lies in the library's file, static destructors included: a program
// defines `__cxa_atexit` before the C library does, and `atexit` calls it.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <KvTraderApi.h>
#include <dlfcn.h>
#include <log4cxx/logger.h>

namespace {

std::atomic<int> libraryRegistrations{0};
/// Registrations of log4cxx's statics, counted once the first start has returned.
std::atomic<int> lateLog4cxxRegistrations{0};
std::atomic<bool> firstStartDone{false};

bool liesIn(const void* address, const char* file) {
    Dl_info where{};
    return dladdr(address, &where) != 0 && where.dli_fname != nullptr && std::strstr(where.dli_fname, file) != nullptr;
}

constexpr auto kAnswerDeadline = std::chrono::seconds(20);

/// Waits for the answer to the connect.
class Session final : public kvi::KvTraderApiCallback {
public:
    bool awaitConnected() {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kAnswerDeadline, [this] { return m_answer != 0; }) && m_answer == 1;
    }

private:
    void onConnected(bool success, const char* /*why*/) override {
        const std::lock_guard lock(m_mutex);
        if (m_answer == 0) {
            m_answer = success ? 1 : -1;
        }
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_answer = 0; ///< 1 once connected, -1 once refused
};

struct Started {
    std::unique_ptr<Session> session = std::make_unique<Session>();
    std::unique_ptr<kvi::KvTraderApi> api;
};

Started start(const std::string& address) {
    Started started;
    started.api.reset(kvi::KvTraderApi::createKvTraderApi(address.c_str()));
    started.api->setCallback(started.session.get());
    started.api->init();
    return started;
}

bool end(Started& started) {
    const bool connected = started.session->awaitConnected();
    started.api->release();
    started.api->join();
    started.api.reset();
    return connected;
}

/// Has the later starts load a set-up that uses much of log4cxx that the first did not.
void writeSetUpOfEveryKind(bool withFixedWindow) {
    std::ofstream("traderApi.log4cxx") << "log4j.logger.PQStdFile=ALL, fa1, dated"
                                       << (withFixedWindow ? ", rolling" : "") << R"(
log4j.rootLogger=TRACE, fa1, console
log4j.additivity.PQStdFile=false
log4j.logger.PQDbgFile=OFF, fa2
log4j.logger.other=FATAL, async
log4j.appender.fa1=org.apache.log4j.FileAppender
log4j.appender.fa1.File=log/traderApi.log
log4j.appender.fa1.Encoding=UTF-8
log4j.appender.fa1.BufferedIO=true
log4j.appender.fa1.layout=org.apache.log4j.PatternLayout
log4j.appender.fa1.layout.ConversionPattern=%d{ISO8601} %-5p [%t] %c{1} %C %F %L %M %x %X %r %l %m%n
log4j.appender.fa2=org.apache.log4j.FileAppender
log4j.appender.fa2.File=log/traderApiDebug.log
log4j.appender.fa2.layout=org.apache.log4j.TTCCLayout
log4j.appender.rolling=org.apache.log4j.rolling.RollingFileAppender
log4j.appender.rolling.File=log/rolling.log
log4j.appender.rolling.rollingPolicy=org.apache.log4j.rolling.FixedWindowRollingPolicy
log4j.appender.rolling.rollingPolicy.FileNamePattern=log/rolling.%i.log.gz
log4j.appender.rolling.triggeringPolicy=org.apache.log4j.rolling.SizeBasedTriggeringPolicy
log4j.appender.rolling.triggeringPolicy.MaxFileSize=100000
log4j.appender.rolling.layout=org.apache.log4j.xml.XMLLayout
log4j.appender.dated=org.apache.log4j.rolling.RollingFileAppender
log4j.appender.dated.rollingPolicy=org.apache.log4j.rolling.TimeBasedRollingPolicy
log4j.appender.dated.rollingPolicy.FileNamePattern=log/dated.%d{yyyy-MM-dd}.log.zip
log4j.appender.dated.layout=org.apache.log4j.HTMLLayout
log4j.appender.dated.filter.1=org.apache.log4j.filter.LevelRangeFilter
log4j.appender.dated.filter.1.LevelMin=INFO
log4j.appender.console=org.apache.log4j.ConsoleAppender
log4j.appender.console.Target=System.err
log4j.appender.console.layout=org.apache.log4j.SimpleLayout
log4j.appender.async=org.apache.log4j.AsyncAppender
)";
}

void logTheHostsLastLine() {
    log4cxx::Logger::getLogger("PQStdFile")->warn("the host's last line");
}

} // namespace

extern "C" [[gnu::visibility("default")]] int __cxa_atexit(void (*function)(void*), void* argument, void* dso) {
    using Register = int (*)(void (*)(void*), void*, void*);
    static const auto next = reinterpret_cast<Register>(dlsym(RTLD_NEXT, "__cxa_atexit"));
    if (liesIn(reinterpret_cast<void*>(function), "libKvTraderApi")) {
        ++libraryRegistrations;
    }
    if (firstStartDone && (liesIn(reinterpret_cast<void*>(function), "liblog4cxx") || liesIn(argument, "liblog4cxx"))) {
        ++lateLog4cxxRegistrations;
    }
    return next(function, argument, dso);
}

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: exit_handler_host ADDRESS SESSIONS [warn|warn-without-fixed-window]\n", stderr);
        return 2;
    }
    const std::string address = argv[1];
    const int sessions = std::atoi(argv[2]);
    const std::string mode = argc > 3 ? argv[3] : "";
    const bool warn = mode.starts_with("warn");

    Started first = start(address);
    firstStartDone = true;
    if (warn) {
        std::atexit(logTheHostsLastLine);
        writeSetUpOfEveryKind(mode == "warn");
    }
    bool done = end(first);
    std::vector<Started> others;
    for (int i = 1; i < sessions; ++i) {
        others.push_back(start(address));
    }
    std::vector<std::thread> ends;
    std::atomic<int> failed{0};
    for (Started& other : others) {
        ends.emplace_back([&other, &failed] {
            if (!end(other)) {
                ++failed;
            }
        });
    }
    for (std::thread& each : ends) {
        each.join();
    }
    done = done && failed == 0;
    std::printf("registered: %d\nlog4cxx's after the first start: %d\n", libraryRegistrations.load(),
                lateLog4cxxRegistrations.load());
    std::fflush(stdout);
    return done ? EXIT_SUCCESS : EXIT_FAILURE;
}
