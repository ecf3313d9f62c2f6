#include "net/NetSocket.h"
#include "net/RPCConnection.h"
#include "net/RuntimeTest.h"
#include "net/Sockets.h"

#include <filesystem>
#include <future>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <fcntl.h>

namespace net::test {
namespace {

using namespace std::chrono_literals;
using support::fromHex;
using ConnectionTest = RuntimeTest;
using Clock = std::chrono::steady_clock;

/// Long enough for a reconnect after one second to show, if it is going to.
constexpr auto kReconnectWindow = 1500ms;

auto openDescriptors() {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
}

TEST_P(TransportTest, ALossFailsThePendingCallsAndTheClientReconnects) {
    settings.reconnectSecond = 1;
    Peer peer = connect();
    const Outcomes pending;
    client->asyncCall("f", {}, pending.callback());
    peer.readPackage();
    peer.reset();
    EXPECT_EQ(pending.take(), failed(netError("Connection reset by peer")));
    EXPECT_EQ(connects.take(), failed(netError("Connection reset by peer"), false));

    peer = acceptClient();
    EXPECT_EQ(client->asyncCall("f", {}, nullptr), 1);
    peer.write(push("fill"));
    pushes.take();
}

TEST_F(ConnectionTest, ARefusedConnectIsTriedAgainAfterReconnectSecond) {
    Port later;
    settings.address = later.address();
    settings.reconnectSecond = 1;
    client = engine->makeClient("trader", settings);
    const Mailbox<Clock::time_point> refused;
    client->asyncCallPersistent("connect", {}, [refused, report = connects.callback()](const auto&... outcome) {
        refused.put(Clock::now());
        report(outcome...);
    });
    const Clock::time_point refusal = refused.take();
    EXPECT_EQ(connects.take(), failed(netError("Connection refused")));
    later.listen();
    ASSERT_TRUE(later.hasCaller(kPatience));
    // The timer starts just before the report, and an attempt on loopback reaches the port at once, so this is the
    // timer's own delay. The slack is for a loaded machine; a delay of two seconds stays well out of it.
    const auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - refusal);
    EXPECT_GT(delay, 900ms);
    EXPECT_LT(delay, 1600ms);
}

const std::string kHeartbeat = fromHex("00000010 00000000 0001 0000 00000000");

TEST_F(ConnectionTest, AQuietLineGetsHeartbeatsAndASilentPeerIsGivenUp) {
    settings.keepAliveCheckSecond = 1;
    settings.timeoutSecond = 3;
    Peer peer = connect();
    EXPECT_EQ(peer.read(16), kHeartbeat);
    EXPECT_EQ(connects.take(), failed(netError("Connection timed out"), false));
    EXPECT_TRUE(peer.seesClose());
}

// The check runs every interval and sends only when more whole seconds than the interval have passed since the last
// completed write, so a quiet line gets a heartbeat on every second check.
TEST_F(ConnectionTest, AHeartbeatFollowsTwoIntervalsAfterTheLastWrite) {
    settings.keepAliveCheckSecond = 1;
    Peer peer = connect();
    const auto connected = Clock::now();
    EXPECT_EQ(peer.read(16), kHeartbeat);
    EXPECT_EQ(peer.read(16), kHeartbeat);
    const auto second = Clock::now();
    EXPECT_GT(second - connected, 2500ms); // four checks; one heartbeat a check would take two

    // The answer to this request, written when its last byte is in, puts the next heartbeat off.
    const std::string keepAlive = package(kRpc, 7, doc({{"params", doc()}, {"func", "keepAlive"}}).bytes());
    peer.trickle(keepAlive, 1500ms / keepAlive.size());
    EXPECT_EQ(peer.readPackage().sequence, 7);
    EXPECT_EQ(peer.read(16), kHeartbeat);
    EXPECT_GT(Clock::now() - second, 2500ms); // without the answer, two seconds
}

TEST_F(ConnectionTest, ASilentPeerIsGivenUpBetweenOneAndTwoTimeOutsAfterItsLastByte) {
    settings.timeoutSecond = 2;
    Peer peer = connect();
    // The last byte comes after the first check, which finds the line alive and waits a full time-out again.
    peer.trickle(kHeartbeat, 100ms);
    EXPECT_EQ(peer.read(16), fromHex("00000010 00000000 0008 0000 00000000"));
    const auto lastByte = Clock::now();
    EXPECT_EQ(connects.take(), failed(netError("Connection timed out"), false));
    const auto silence = Clock::now() - lastByte;
    EXPECT_GT(silence, 1s); // the time-out less the rounding to whole seconds
    EXPECT_LT(silence, 4500ms);
}

TEST_F(ConnectionTest, AnyReceivedByteKeepsTheConnectionAlive) {
    settings.timeoutSecond = 4;
    Peer peer = connect();
    peer.trickle(push("slow"), 100ms);
    pushes.take();
    EXPECT_TRUE(connects.empty());
}

TEST_F(ConnectionTest, AnOverflowingQueueEndsTheConnection) {
    Peer peer = connect();
    const Outcomes pending;
    client->asyncCall("f", {}, pending.callback());
    EXPECT_FALSE(client->getConnection()->enqueue(std::string(SendQueue::kMaxPending + 1, 'x')));
    EXPECT_EQ(pending.take(), failed(netError("Operation canceled")));
    EXPECT_TRUE(peer.seesClose());
}

TEST_P(TransportTest, DirectWritesKeepTheirPlace) {
    Peer peer = connect();
    const auto connection = client->getConnection();
    client->getStrand()->post([connection] {
        connection->send(std::string("direct "), false);
        connection->send(std::string("queued "), true);
        connection->send(std::string("behind"), false);
    });
    EXPECT_EQ(peer.read(20), "direct queued behind");
}

TEST_P(TransportTest, WritingToAPeerThatHasGoneRaisesNoSignal) {
    Peer peer = connect();
    const auto connection = client->getConnection();
    const Mailbox<bool> steps;
    client->getStrand()->post([&, steps] {
        peer.reset();
        // The first write to meet the reset only reports it; the next is the one that could raise SIGPIPE.
        const auto isRefused = [&] { return !connection->writeNow(std::string("x")); };
        steps.put(eventually(isRefused) && isRefused());
    });
    EXPECT_TRUE(steps.take());
}

TEST_P(TransportTest, ABlockingConnectReturnsConnected) {
    client = engine->makeClient("trader", settings);
    auto connected = std::async(std::launch::async, [this] { return client->connect(false) && client->isConnected(); });
    Peer peer = server.accept();
    ASSERT_TRUE(!settings.isUseSSL || peer.startTls(certificates));
    EXPECT_TRUE(connected.get());
    roundTrip(peer);
}

TEST_F(ConnectionTest, ConnectsShareOneConnectionAndAPlainOneCompletesOnce) {
    useTls();
    startClient();
    Peer peer = server.accept();
    client->connect(true); // while the handshake is under way
    drainStrand();
    ASSERT_TRUE(peer.startTls(certificates));
    connects.take();

    const Outcomes once;
    EXPECT_EQ(client->asyncCall("connect", {}, once.callback()), -1);
    EXPECT_EQ(once.take(), succeeded());
    peer.close();
    ASSERT_TRUE(eventually([&] { return !client->isConnected(); }));
    drainStrand();
    EXPECT_TRUE(once.empty());
    EXPECT_FALSE(server.hasCaller());
}

TEST_F(ConnectionTest, DisconnectReportsNoLossAndAConnectMayFollowAtOnce) {
    Peer peer = connect();
    const Outcomes dropped;
    client->asyncCall("f", {}, dropped.callback());
    const Outcomes disconnects;
    client->asyncCall("disconnect", {}, disconnects.callback());
    client->asyncCallPersistent("connect", {}, connects.callback());

    EXPECT_EQ(disconnects.take(), succeeded());
    EXPECT_TRUE(peer.seesClose());
    peer = acceptClient();
    roundTrip(peer);
    EXPECT_TRUE(dropped.empty());
}

TEST_F(ConnectionTest, CloseCallsOffAPendingReconnect) {
    settings.reconnectSecond = 1;
    Peer peer = connect();
    // Closed by the very report of the loss, so that no stall of this thread can let the timer run out first.
    const Mailbox<bool> reported;
    client->asyncCallPersistent("connect", {}, [reported, self = client.get()](auto&&, auto&&, bool first) {
        if (!first) {
            self->close();
        }
        reported.put(first);
    });
    reported.take();
    peer.close();
    reported.take();

    const std::weak_ptr<RPCClient> closed = std::exchange(client, nullptr);
    EXPECT_FALSE(server.hasCaller(kReconnectWindow));
    EXPECT_TRUE(closed.expired());
}

TEST_F(ConnectionTest, ACallFailedByALossMayCallOffTheReconnect) {
    settings.reconnectSecond = 1;
    Peer peer = connect();
    client->asyncCall("f", {}, [this](auto&&...) { client->disconnect(); });
    peer.close();
    EXPECT_FALSE(server.hasCaller(kReconnectWindow));
}

TEST_F(ConnectionTest, AClientThatGetsNoSocketKeepsTrying) {
    struct Socketless : RPCClient {
        using RPCClient::RPCClient;
        std::shared_ptr<NetSocket> makeSocket(const ClientSettings& /*settings*/) override { return nullptr; }
    };
    settings.reconnectSecond = 1;
    client = std::make_shared<Socketless>(engine->getNetworkLoop(), "127.0.0.1", server.number());
    client->setClientSettings(settings);
    client->asyncCallPersistent("connect", {}, connects.callback());
    EXPECT_EQ(connects.take(), failed(netError("Operation canceled")));
    EXPECT_EQ(connects.take(), failed(netError("Operation canceled"), false));
}

TEST_F(ConnectionTest, AProgramThatTheHostStartsDoesNotInheritTheSocket) {
    Peer peer = connect();
    // The socket belongs to the strand, which closes it when the peer goes.
    const Mailbox<int> flags;
    client->getStrand()->post([connection = client->getConnection(), flags] {
        flags.put(::fcntl(connection->socket().lowestLayer().native_handle(), F_GETFD));
    });
    EXPECT_EQ(flags.take(), FD_CLOEXEC);
}

TEST_F(ConnectionTest, CloseEndsAConnectInFlight) {
    useTls();
    settings.reconnectSecond = 1;
    startClient();
    Peer peer = server.accept();
    peer.read(1);
    client->close();

    EXPECT_TRUE(peer.seesClose());
    EXPECT_EQ(errorOf([&] { client->call("connect", {}); }), notConnected());
    EXPECT_FALSE(server.hasCaller(kReconnectWindow));
    EXPECT_TRUE(connects.empty());
}

// close waits for a callback that is running, so that nothing of the client's runs once it has returned.
TEST_F(ConnectionTest, CloseWaitsForTheRunningCallbackAndLetsNoOtherStart) {
    Peer peer = connect();
    const Mailbox<bool> entered;
    std::atomic<bool> returned = false;
    client->getStrand()->post([&, entered] {
        entered.put(true);
        eventually([&] { return client->getStrand()->isMuted(); });
        std::this_thread::sleep_for(50ms); // gives a close that does not wait the time to show it
        returned = true;
    });
    entered.take();
    client->getStrand()->post([entered] { entered.put(true); });
    peer.write(push("late"));

    client->close();
    EXPECT_TRUE(returned);
    EXPECT_TRUE(peer.seesClose());
    EXPECT_TRUE(entered.empty() && pushes.empty());
}

TEST_F(ConnectionTest, DroppingTheClientClosesItsConnection) {
    Peer peer = connect();
    client.reset();
    EXPECT_TRUE(peer.seesClose());
}

// None of these reaches the server, not even a port that would wrap round onto its own.
TEST_F(ConnectionTest, AFailedConnectSaysWhy) {
    useTls();
    support::writeFile("empty.crt", "");
    const std::string port = std::to_string(server.number());
    constexpr const char* kMalformed = "not of the form host:port, with a port from 1 to 65535";
    constexpr const char* kNoIpv4 = "is not an IPv4 address";
    const struct {
        std::string address;
        const char* caPath;
        const char* text;
    } cases[] = {
        {"no colon", "authority.crt", kMalformed},
        {"127.0.0.1:" + std::to_string(server.number() + 65536), "authority.crt", kMalformed},
        {"127.0.0.1:" + port + "x", "authority.crt", kMalformed},
        {"127.0.0.1:-1", "authority.crt", kMalformed},
        {"127.0.0.1:0", "authority.crt", kMalformed},
        {"localhost:" + port, "authority.crt", kNoIpv4},
        {" 127.0.0.1:" + port, "authority.crt", kNoIpv4},
        {"999.1.1.1:" + port, "authority.crt", kNoIpv4},
        {server.address(), "missing.crt", "authority file 'missing.crt': No such file or directory"},
        {server.address(), "empty.crt", "authority file 'empty.crt': no certificate or crl found"},
    };
    for (const auto& [address, caPath, text] : cases) {
        settings.address = address;
        settings.sslCaPath = caPath;
        startClient();
        const BSONObj error = connects.take().error;
        EXPECT_TRUE(error["isNetError"].boolean()) << address;
        EXPECT_THAT(error["error"].string(), HasSubstr(text)) << address;
    }
    EXPECT_FALSE(server.hasCaller());

    settings.isUseSSL = false; // a plain socket does resolve names
    settings.address = "localhost:" + port;
    connect();
}

TEST_F(ConnectionTest, ACertificateOfAnotherAuthorityIsRefusedAndLeavesNothingBehind) {
    useTls();
    const standin::Certificates foreign = standin::makeCertificates("Stranger");
    client = engine->makeClient("trader", settings);
    const auto failOnce = [&] {
        client->asyncCall("connect", {}, connects.callback());
        Peer peer = server.accept();
        EXPECT_FALSE(peer.startTls(foreign));
        EXPECT_THAT(connects.take().error["error"].string(), HasSubstr("certificate verify failed"));
        EXPECT_TRUE(peer.seesClose());
        return std::weak_ptr(client->getConnection());
    };

    testing::internal::CaptureStderr();
    auto attempt = failOnce();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "-Error with certificate at depth: 0\n"
                                                      "  issuer   = /CN=Stranger\n"
                                                      "  subject  = /CN=Stand-in server\n"
                                                      "  err 20:unable to get local issuer certificate\n");
    const auto before = openDescriptors();
    for (int i = 0; i < 40; ++i) {
        const auto earlier = std::exchange(attempt, failOnce());
        ASSERT_TRUE(eventually([&] { return earlier.expired(); }));
    }
    EXPECT_EQ(openDescriptors(), before);

    client.reset();
    EXPECT_TRUE(eventually([&] { return attempt.expired(); }));
}

// The trusted authority's name, with another key: the issuer is found and its signature does not verify.
TEST_F(ConnectionTest, ACertificateSignedWithAnotherKeyUnderTheTrustedNameIsRefusedAsNotTrusted) {
    useTls();
    const standin::Certificates impostor = standin::makeCertificates();
    client = engine->makeClient("trader", settings);
    client->asyncCall("connect", {}, connects.callback());
    Peer peer = server.accept();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(peer.startTls(impostor));
    const BSONObj error = connects.take().error;
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("certificate signature failure"));
    EXPECT_TRUE(error["isNetError"].boolean());
    EXPECT_EQ(error["error"].string(), "certificate verify failed");
}

TEST_F(ConnectionTest, AServerThatStallsTheTlsHandshakeFailsTheConnectAndIsTriedAgain) {
    EXPECT_EQ(kTlsHandshakeLimit, 10s);
    useTls();
    settings.reconnectSecond = 1;
    client = std::make_shared<Impatient>(*engine, server.number(), 300ms);
    client->setClientSettings(settings);
    client->asyncCallPersistent("connect", {}, connects.callback());

    // A handshake record of 74 bytes that begins a ServerHello, broken off after its version.
    const std::string halfAServerHello = fromHex("16 0303 004A 02 000046 0303");
    bool first = true;
    for (const std::string& said : {std::string(), halfAServerHello}) {
        Peer peer = server.accept();
        EXPECT_EQ(peer.read(1), fromHex("16")); // the ClientHello
        peer.write(said);
        const Outcomes meanwhile;
        client->asyncCall("f", {}, meanwhile.callback());
        EXPECT_EQ(errorOf([&] { client->call("f", {}); }), notConnected());

        EXPECT_EQ(connects.take(), failed(netError("The server did not complete the TLS handshake in time"), first));
        EXPECT_TRUE(peer.seesClose());
        EXPECT_EQ(meanwhile.take(), failed(notConnected()));
        drainStrand();
        EXPECT_TRUE(meanwhile.empty());
        first = false;
    }
    acceptClient();
}

/// The loop has two threads. While the client's check of the server's certificate keeps one of them, the other takes
/// the completions one at a time, so that they reach the client's strand in the order in which they happened.
class TlsLimitTest : public ConnectionTest {
protected:
    static constexpr std::chrono::milliseconds kLimit = 500ms;

    void SetUp() override { startEngine("netThreadNum = 2"); }
    void TearDown() override {
        ConnectionTest::TearDown();
        duringCheck = nullptr;
    }

    void startImpatientClient() {
        useTls();
        client = std::make_shared<Impatient>(*engine, server.number(), kLimit, &check);
        client->setClientSettings(settings);
        client->asyncCallPersistent("connect", {}, connects.callback());
    }

    /// Returns when the loop has handled every timer due within `span` from now.
    void outwait(std::chrono::milliseconds span) const {
        const auto timer = std::make_shared<boost::asio::steady_timer>(engine->getNetworkLoop()->context(), span);
        const Mailbox<bool> due;
        timer->async_wait([timer, due](ErrorCode) { due.put(true); });
        due.take();
    }

    /// Returns when the loop has come to a handler queued behind all that is queued now. With one thread free, all of
    /// that has been handled by then.
    void drainLoop() const {
        const Mailbox<bool> reached;
        boost::asio::post(engine->getNetworkLoop()->context(), [reached] { reached.put(true); });
        reached.take();
    }

    /// Runs once, on the client's strand, while OpenSSL checks the server's certificate. The scripted peer speaks
    /// TLS 1.3, so all that is left of the handshake after the check is the write of the client's Finished.
    inline static std::function<void()> duringCheck;

private:
    static bool check(bool preverified, x509_store_ctx_st* /*chain*/, std::string& /*report*/) {
        if (const auto once = std::exchange(duringCheck, nullptr)) {
            once();
        }
        return preverified;
    }
};

// The expiry comes to the strand first and closes the socket; the write of the client's Finished, done before, then
// completes the handshake.
TEST_F(TlsLimitTest, AHandshakeWhoseSocketTheExpiryClosedFailsThoughItCompletes) {
    duringCheck = [this] { outwait(kLimit); };
    startImpatientClient();
    Peer peer = server.accept();
    peer.startTls(certificates); // false if the close overtakes its session tickets
    EXPECT_EQ(connects.take(), failed(netError("The server did not complete the TLS handshake in time")));
    EXPECT_TRUE(peer.seesClose());
}

// The handshake's completion comes to the strand first and the expiry, queued behind it, is too late to be cancelled.
TEST_F(TlsLimitTest, AHandshakeThatCompletesBeforeItsExpiryRunsStands) {
    duringCheck = [this] {
        client->getStrand()->schedule([this] {
            drainLoop(); // the write of the Finished has been handed to the strand
            outwait(kLimit);
        });
    };
    startImpatientClient();
    Peer peer = server.accept();
    ASSERT_TRUE(peer.startTls(certificates));
    EXPECT_EQ(connects.take(), succeeded());
    roundTrip(peer);
    drainStrand();
    EXPECT_TRUE(connects.empty());
}

TEST_F(TlsLimitTest, ATlsLineIdleWellPastTheLimitStaysOpenAndAnswers) {
    startImpatientClient();
    Peer peer = acceptClient();
    outwait(3 * kLimit);
    drainStrand();
    roundTrip(peer);
    drainStrand();
    EXPECT_TRUE(connects.empty());
}

TEST_F(ConnectionTest, ThePlainClientHandsOnPackagesAndComesBackByItself) {
    struct Reader : NetClient {
        using NetClient::NetClient;
        void onPackage(const PackageHeader&, std::string_view body, const NetConnectionPtr&) override {
            bodies.put(std::string(body));
        }
        Mailbox<std::string> bodies;
    };
    const auto reader = std::make_shared<Reader>("127.0.0.1", server.number(), engine->getNetworkLoop());
    reader->connect(true);
    server.accept().write(package(9, 0, "one") + package(9, 0, "two"));
    EXPECT_EQ(reader->bodies.take(), "one");
    EXPECT_EQ(reader->bodies.take(), "two");
    EXPECT_TRUE(server.hasCaller(kPatience));
}

} // namespace
} // namespace net::test
