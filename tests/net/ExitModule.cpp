// The runtime inside a shared library, for ExitHost.cpp to load.

#include "net/Mailbox.h"
#include "net/RPCEngine.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string_view>

namespace {

std::atomic<bool> g_libraryHasExited = false;

/// Owed work of a stopped loop that asks again each time it is answered, as a callback that retries would.
void askAgain(const std::shared_ptr<net::EventLoop>& stopped) {
    stopped->afterStop([stopped] {
        if (g_libraryHasExited) {
            std::fputs("a retry was answered after the library's exit\n", stderr);
        }
        askAgain(stopped);
    });
}

} // namespace

/// Returns once pushes are streaming in, and leaves everything running.
extern "C" [[gnu::visibility("default")]] void useRuntime(const char* address, const char* ending) {
    if (ending == std::string_view("asksAgainAfterAStop")) {
        // Registered before the library's exit handler, so that it runs after it, and watches for a while.
        static_cast<void>(std::atexit([] {
            g_libraryHasExited = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }));
    }
    std::ofstream("traderApi.log4cxx") << "log4j.rootLogger=TRACE, file\n"
                                          "log4j.appender.file=org.apache.log4j.FileAppender\n"
                                          "log4j.appender.file.File=host.log\n"
                                          "log4j.appender.file.layout=org.apache.log4j.SimpleLayout\n";
    const auto configuration = std::make_shared<utils::Configuration>("", true);
    configuration->parse("[app]\nnetThreadNum = 2\n[threadPools]\nidle = 1");
    net::RPCEngine::instance()->start(configuration);

    net::ClientSettings settings;
    settings.address = address;
    settings.isUseSSL = true;
    settings.sslCaPath = "authority.crt";
    static const auto* const client = new net::RPCClientPtr(net::RPCEngine::instance()->makeClient("host", settings));

    const net::test::Mailbox<bool> streaming;
    (*client)->setPushHandler([streaming, ending = std::string(ending), count = 0](auto&&...) mutable {
        if (++count != 100) {
            return;
        }
        if (ending == "exitsInCallback") {
            std::exit(EXIT_SUCCESS);
        }
        streaming.put(true);
        if (ending == "blocksCallback") {
            std::this_thread::sleep_for(std::chrono::hours(1));
        }
        if (ending == "endsThreadInCallback") {
            pthread_exit(nullptr);
        }
    });
    (*client)->connect(true);
    streaming.take();
    if (ending == std::string_view("asksAgainAfterAStop")) {
        const auto stopped = std::make_shared<net::EventLoop>();
        stopped->requestStop();
        askAgain(stopped);
    }
    if (ending == std::string_view("exitsWithACallInFlight")) {
        // The server never answers, and the exit must not call back.
        (*client)->asyncCall("f", {}, [](auto&&...) { std::fputs("a call in flight was answered\n", stderr); });
    }
}
