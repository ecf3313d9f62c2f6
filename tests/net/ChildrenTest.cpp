// What the programs that a host starts, and the children that it forks, get of the runtime. A program started with
// `posix_spawn`, `system` or `popen`, none of which runs a fork handler, inherits none of its descriptors. A forked
// child closes its copies of the sockets at once, so that a connection ends when the parent ends it, makes its own
// loops and threads, and leaves the parent's alone.

#include "support/Children.h"

#include "net/ChildProcess.h"
#include "net/RuntimeTest.h"
#include "net/TrafficWatch.h"
#include "support/Descriptors.h"
#include "support/Sanitizers.h"
#include "support/Spawned.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <regex>
#include <stdexcept>

#include <unistd.h>

namespace net::test {
namespace {

using namespace std::chrono_literals;
using support::FileIdentity;
using support::forkChild;
using support::Spawned;
using testing::IsEmpty;

/// Ample for the handshake to be still waiting when the program has been started, on a loaded machine.
constexpr auto kHandshakeLimit = 3s;

/// A child that hangs is killed after this.
constexpr auto kChildsLife = kPatience + 10s;

std::set<FileIdentity> shared(const std::set<FileIdentity>& one, const std::set<FileIdentity>& other) {
    std::set<FileIdentity> both;
    std::ranges::set_intersection(one, other, std::inserter(both, both.end()));
    return both;
}

struct Spawner {
    const char* name;
    Spawned::How how;
};

class SpawnTest : public RuntimeTest, public testing::WithParamInterface<Spawner> {
protected:
    /// Takes the client's connection, whose TLS handshake then waits for the server, and starts the program.
    std::pair<Peer, std::unique_ptr<Spawned>> spawnWhileTheHandshakeWaits() {
        Peer peer = server.accept();
        EXPECT_EQ(peer.read(1), support::fromHex("16")); // the ClientHello
        const std::set<FileIdentity> library = support::socketsConnectedTo({server.number()});
        EXPECT_EQ(library.size(), 1U);
        auto program = std::make_unique<Spawned>(GetParam().how);
        EXPECT_TRUE(connects.empty()) << "the handshake ended before the program started";
        EXPECT_THAT(shared(program->files(), library), IsEmpty());
        return {std::move(peer), std::move(program)};
    }
};

// The line to the server ends when the handshake gives up, and when the engine stops, as `release` stops it, while the
// program that was started in the meantime lives on.
TEST_P(SpawnTest, AProgramStartedWhileTheTlsHandshakeWaitsHoldsNoConnection) {
    useTls();
    settings.reconnectSecond = 1;
    client = std::make_shared<Impatient>(*engine, server.number(), kHandshakeLimit);
    client->setClientSettings(settings);
    client->asyncCallPersistent("connect", {}, connects.callback());

    auto [givenUp, duringTheFirst] = spawnWhileTheHandshakeWaits();
    EXPECT_EQ(connects.take(), failed(netError("The server did not complete the TLS handshake in time")));
    EXPECT_TRUE(givenUp.seesClose());

    auto [stopped, duringTheSecond] = spawnWhileTheHandshakeWaits();
    engine->stop();
    EXPECT_TRUE(stopped.seesClose());
}

INSTANTIATE_TEST_SUITE_P(Started, SpawnTest,
                         testing::Values(Spawner{"WithPosixSpawn", Spawned::How::PosixSpawn},
                                         Spawner{"WithSystem", Spawned::How::System},
                                         Spawner{"WithPopen", Spawned::How::Popen}),
                         [](const auto& test) { return std::string(test.param.name); });

/// Notes what is open before the engine starts, which opens the log.
class LiveSessionTest : public TransportTest {
protected:
    void SetUp() override {
        m_before = support::openDescriptors();
        startEngine();
    }

    std::vector<std::string> inheritable() const { return support::inheritableSince(m_before, {server.number()}); }

private:
    std::set<int> m_before;
};

INSTANTIATE_TEST_SUITE_P(Over, LiveSessionTest, testing::Bool(), transportName);

TEST_P(LiveSessionTest, EveryDescriptorOfTheRuntimeIsClosedOnExec) {
    std::filesystem::create_directory("dump");
    settings.packageDir = "dump";
    Peer peer = connect();
    roundTrip(peer);
    ASSERT_FALSE(std::filesystem::is_empty("dump"));
    EXPECT_THAT(inheritable(), IsEmpty());
}

class ForkTest : public RuntimeTest {
protected:
    void SetUp() override {
        if (!support::kForkWithThreadsIsChecked) {
            GTEST_SKIP() << "the sanitizers do not follow a fork of a process with threads";
        }
        RuntimeTest::SetUp();
    }
};

/// How far the client's connection has come at the fork.
enum class Stage {
    Connected,
    TlsHandshakeWaits, ///< for the server's first reply
    ProxyWaits,        ///< for the proxy's answer to its greeting
};

/// How the client's connection is made.
struct Line {
    const char* name;
    bool tls;
    int proxyType;
    Stage stage = Stage::Connected;
};

class ForkedLineTest : public ForkTest, public testing::WithParamInterface<Line> {
protected:
    ForkedLineTest() {
        if (GetParam().tls) {
            useTls();
        }
    }

    /// Connects the client as far as the stage, and returns the far end of its socket: the server's, or the proxy's
    /// while the proxy waits.
    Peer connectTheLine() {
        const int proxyType = GetParam().proxyType;
        if (GetParam().stage == Stage::ProxyWaits) {
            m_proxyPort.listen();
        } else if (proxyType == ProxySettings::kSocks5) {
            m_proxy = std::make_unique<ChildProcess>(
                std::vector<std::string>{"microsocks", "-i", "127.0.0.1", "-p", std::to_string(m_proxyPort.number())});
        } else if (proxyType == ProxySettings::kHttp) {
            support::writeFile("proxy.conf", "Port " + std::to_string(m_proxyPort.number()) + "\nListen 127.0.0.1\n");
            m_proxy = std::make_unique<ChildProcess>(std::vector<std::string>{"tinyproxy", "-d", "-c", "proxy.conf"});
        }
        if (m_proxy) {
            EXPECT_TRUE(eventually([this] { return m_proxyPort.isListening(); })) << support::readFile("child.log");
        }
        if (proxyType != ProxySettings::kDirect) {
            settings.proxy = {proxyType, "127.0.0.1", m_proxyPort.number(), false, "", ""};
        }
        switch (GetParam().stage) {
        case Stage::Connected: {
            Peer peer = connect();
            roundTrip(peer);
            return peer;
        }
        case Stage::TlsHandshakeWaits: {
            startClient();
            Peer peer = server.accept();
            EXPECT_EQ(peer.read(1), support::fromHex("16")); // the ClientHello
            return peer;
        }
        case Stage::ProxyWaits: {
            startClient();
            Peer proxy = m_proxyPort.accept();
            EXPECT_EQ(proxy.read(3), support::fromHex("05 01 00")); // the greeting
            return proxy;
        }
        }
        throw std::logic_error("no such stage");
    }

    /// The library's end of the line, which goes to the proxy or to the server.
    std::set<FileIdentity> librarysEnd() const {
        return support::socketsConnectedTo({server.number(), m_proxyPort.number()});
    }

private:
    Port m_proxyPort;
    std::unique_ptr<ChildProcess> m_proxy;
};

// Identified by the file, since the numbers that the child closed may soon be taken again.
TEST_P(ForkedLineTest, AChildHasNoCopyOfTheSocket) {
    Peer peer = connectTheLine();
    const std::set<FileIdentity> library = librarysEnd();
    ASSERT_EQ(library.size(), 1U);
    const pid_t child = forkChild([&library] { return shared(support::filesOf(), library).empty(); });
    EXPECT_TRUE(support::endsWithin(child, kChildsLife));
    if (GetParam().stage == Stage::Connected) {
        roundTrip(peer);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Over, ForkedLineTest,
    testing::Values(Line{"Tcp", false, ProxySettings::kDirect}, Line{"Tls", true, ProxySettings::kDirect},
                    Line{"TcpThroughSocks5", false, ProxySettings::kSocks5},
                    Line{"TlsThroughHttp", true, ProxySettings::kHttp},
                    Line{"TlsWhileItsHandshakeWaits", true, ProxySettings::kDirect, Stage::TlsHandshakeWaits},
                    Line{"TcpWhileItsProxyWaits", false, ProxySettings::kSocks5, Stage::ProxyWaits}),
    [](const auto& test) { return std::string(test.param.name); });

// The parent's client, in the child, finds its loop stopped there: it is answered as without a connection, on the
// child's settling thread, and nothing reaches the parent's line.
TEST_F(ForkTest, AChildsCopyOfAClientAnswersWithoutTouchingTheParentsLine) {
    Peer peer = connect();
    roundTrip(peer);
    const pid_t child = forkChild([this] {
        const Outcomes answers;
        const std::thread::id caller = std::this_thread::get_id();
        client->asyncCall("f", {}, [caller, answers](const BSONObj&, const BSONObj& error, bool) {
            answers.put(std::this_thread::get_id() != caller ? failed(error) : Outcome());
        });
        return answers.take() == failed(notConnected());
    });
    EXPECT_TRUE(support::endsWithin(child, kChildsLife));
    roundTrip(peer);
}

// The parent's settling thread, which has run by the fork, is not in the child, and work that the child owes must run
// on one of its own.
TEST_F(ForkTest, AChildRunsWhatItOwesOnASettlingThreadOfItsOwn) {
    const auto parents = std::make_shared<EventLoop>();
    parents->requestStop();
    const Mailbox<bool> settled;
    parents->afterStop([settled] { settled.put(true); });
    ASSERT_TRUE(settled.take());
    const pid_t child = forkChild([] {
        const auto own = std::make_shared<EventLoop>();
        own->requestStop();
        const Mailbox<bool> ownSettled;
        own->afterStop([ownSettled] { ownSettled.put(true); });
        return ownSettled.take();
    });
    EXPECT_TRUE(support::endsWithin(child, kChildsLife));
}

// The parent's count, and the thread that reports it, stayed with the parent: a child counts from nothing, and its
// lines give its own bytes.
TEST_F(ForkTest, AChildCountsAndReportsItsOwnTraffic) {
    constexpr double kMebibyte = 1 << 20;
    utils::CTrafficWatch::getInstance()->record("peer", 3 * kMebibyte);
    const pid_t child = forkChild([] {
        utils::CTrafficWatch::getInstance()->record("peer", kMebibyte);
        utils::CTrafficWatch::getInstance()->report({});
        const std::string lines = log();
        if (!std::regex_search(lines, std::regex(R"(PQStdFile peer: [^\n]*\[1\.00M\])"))) {
            std::fprintf(stderr, "%s\n", lines.c_str());
            return false;
        }
        return true;
    });
    EXPECT_TRUE(support::endsWithin(child, kChildsLife));
}

} // namespace
} // namespace net::test
