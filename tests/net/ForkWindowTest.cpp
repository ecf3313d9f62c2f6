// The steps of a start that a fork must never catch halfway, each held open by a thread of the library's while the
// test forks: the fork waits until that thread is out of the step, and the child then starts an engine of its own.

#include "log/pqLog.h"
#include "net/RuntimeTest.h"
#include "support/Children.h"
#include "support/Files.h"
#include "support/HeldThread.h"
#include "support/Sanitizers.h"
#include "utils/ForkSafeMutex.h"

#include <atomic>
#include <string>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

namespace net::test {
namespace {

using namespace std::chrono_literals;
using utils::ForkWindow;

constexpr auto kChildsLife = kPatience + 10s;

/// Holds the first thread that enters the step, until `release`.
class Holder {
public:
    static Holder& instance() {
        static Holder holder;
        return holder;
    }

    void watch(ForkWindow window) {
        m_window = window;
        utils::setForkWindowHandler(
            [](ForkWindow entered) { instance().m_held.holdIf(entered == instance().m_window); });
    }

    bool awaitHeld() { return m_held.awaitHeld(kPatience); }
    void release() { m_held.release(); }

private:
    ForkWindow m_window{};
    support::HeldThread m_held;
};

/// Whether the thread waits for a lock: a thread that only forks does so in a fork handler.
bool waitsForALock(pid_t thread) {
    const std::string call = support::readFile("/proc/self/task/" + std::to_string(thread) + "/syscall");
    return call.starts_with(std::to_string(SYS_futex) + ' ');
}

struct Window {
    const char* name;
    ForkWindow window;
};

class ForkWindowTest : public RuntimeTest, public testing::WithParamInterface<Window> {
protected:
    // The engine starts in the test, on a thread of its own, so that the start is the first of the process. The
    // loggers are made first, as the shared library makes them as it loads: here nothing would make them before the
    // start, which a fork could then catch making one.
    void SetUp() override {
        if (!support::kForkWithThreadsIsChecked) {
            GTEST_SKIP() << "the sanitizers do not follow a fork of a process with threads";
        }
        static_cast<void>(utils::Logger::root());
        static_cast<void>(utils::Logger::standard());
    }
    void TearDown() override {
        utils::setForkWindowHandler(nullptr);
        RuntimeTest::TearDown();
    }

    /// Forks while a thread is held inside the step: the fork waits until the thread is let go, and the child starts an
    /// engine of its own.
    static void expectAForkToWaitForTheHeldThread() {
        std::atomic<pid_t> forking = 0;
        std::atomic<bool> forked = false;
        pid_t child = -1;
        std::thread forker([&] {
            forking = static_cast<pid_t>(::gettid());
            child = support::forkChild([] {
                utils::setForkWindowHandler(nullptr);
                const auto configuration = std::make_shared<utils::Configuration>("", true);
                configuration->parse("[app]\nlogPath = net.log4cxx\nlogWatch = 0\n");
                const auto own = RPCEngine::instance();
                own->start(configuration);
                own->stop();
                return true;
            });
            forked = true;
        });
        EXPECT_TRUE(eventually([&] { return forked || (forking != 0 && waitsForALock(forking)); }));
        EXPECT_FALSE(forked) << "the fork went through while a thread was inside the step";
        Holder::instance().release();
        forker.join();
        EXPECT_TRUE(support::endsWithin(child, kChildsLife));
    }
};

// A start with a client section, whose template it matches against the name service's name, and then a client that
// connects over TLS: together they go through every step.
TEST_P(ForkWindowTest, AForkWaitsForAThreadInsideTheStepAndTheChildStartsAnEngine) {
    constexpr const char* kSection = "[client.trader]\ntagTemplate = trader.*\naddress = 127.0.0.1:1\n";
    useTls();
    Holder::instance().watch(GetParam().window);
    std::thread starting([this, kSection] {
        startEngine(std::string("netThreadNum = 1\n") + kSection);
        startClient();
    });
    ASSERT_TRUE(Holder::instance().awaitHeld()) << "no thread went through the step";

    expectAForkToWaitForTheHeldThread();
    starting.join();
}

// A step of a handshake, which runs inside OpenSSL when the socket under the stream has written or read. The test
// plays the server on a thread of its own.
TEST_F(ForkWindowTest, AForkWaitsForAThreadInsideAStepOfAHandshakeAndTheChildStartsAnEngine) {
    useTls();
    startEngine("netThreadNum = 1");
    Holder::instance().watch(ForkWindow::TlsStep);
    startClient();
    std::thread serving([this] {
        Peer peer = server.accept();
        EXPECT_TRUE(peer.startTls(certificates));
    });
    ASSERT_TRUE(Holder::instance().awaitHeld()) << "no handshake step ran";
    expectAForkToWaitForTheHeldThread();
    serving.join();
    EXPECT_EQ(connects.take().error, BSONObj());
}

INSTANTIATE_TEST_SUITE_P(Start, ForkWindowTest,
                         testing::Values(Window{"ExitHandler", ForkWindow::ExitHandler},
                                         Window{"TagTemplate", ForkWindow::TagTemplate},
                                         Window{"LogParse", ForkWindow::LogParse},
                                         Window{"TlsContext", ForkWindow::TlsContext},
                                         Window{"OpenSsl", ForkWindow::OpenSsl}),
                         [](const testing::TestParamInfo<Window>& window) { return window.param.name; });

} // namespace
} // namespace net::test
