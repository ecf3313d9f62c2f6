/*
 * Tests how a client gets through HTTP, SOCKS4 and SOCKS5 proxies to its target. In the handshake
 * tests the test itself plays the proxy: a `Script` lists the bytes to expect and the replies to
 * give, and the client's side runs on a second thread. They cover split replies, refusals, time
 * limits and high descriptor numbers. The last tests start real proxy programs and carry a
 * connection through them over both TCP and TLS.
 */
#include "net/ChildProcess.h"
#include "net/Descriptors.h"
#include "net/ProxyConnect.h"
#include "net/ProxyMessages.h"
#include "net/RuntimeTest.h"
#include "support/Descriptors.h"

#include <future>

#include <fcntl.h>
#include <sys/resource.h>

namespace net::test {
namespace {

using namespace std::chrono_literals;
using support::fromHex;

// In the binary requests below, 0A010203 is this address and 1B59 is the port, 7001. SOCKS4 puts
// the port before the address, SOCKS5 after it.
const std::string kTarget = "10.1.2.3:7001";
const std::string kHttpRequest = "CONNECT 10.1.2.3:7001 HTTP/1.1\r\n"
                                 "Proxy-Authorization: Basic YW5uOnNlY3JldA==\r\n"
                                 "Authorization: Basic YW5uOnNlY3JldA==\r\n\r\n";
const std::string kSocks4Request = fromHex("04 01 1B59 0A010203 00");
const std::string kSocks5Request = fromHex("05 01 00 01 0A010203 1B59");

/// What the proxy must hear, and what it answers.
struct Step {
    // Its size also says how many bytes are read before the answer goes out, so a request that is
    // too short shows up as a read that times out.
    std::string heard;
    // May be empty: then nothing is written and the client is left waiting for its reply.
    std::string said;
};

const Step kGreeting{fromHex("05 01 00"), fromHex("05 00")};
const Step kLoginGreeting{fromHex("05 01 02"), fromHex("05 02")};
// Name and password each follow a length byte, here 3 and 6.
const Step kLogin{fromHex("01 03") + "ann" + fromHex("06") + "secret", fromHex("01 00")};

struct Script {
    int type;
    bool login;
    std::vector<Step> steps;
    EProxyResult result = EProxyResult::Connected;
    ErrorCode error = {};
};

ProxySettings proxyAt(const Port& port, int type, bool login) {
    return {type, "127.0.0.1", port.number(), login, "ann", "secret"};
}

class HandshakeTest : public RuntimeTest {
protected:
    /// Runs the client's side of the script against `server`, and `play` as the proxy.
    void run(const Script& script, std::chrono::milliseconds replyLimit, const std::function<void(Peer&)>& play) {
        // Cut to 20 bytes because one script has a reply of more than 64 KiB. It takes the last
        // step, so a script needs at least one.
        SCOPED_TRACE(testing::PrintToString(script.steps.back().said.substr(0, 20)));
        const Strand strand(engine->getNetworkLoop());
        TcpSocket socket(strand.executor().asio);
        ErrorCode error;
        // The connect blocks until the handshake is over, so it needs a thread of its own while
        // this one plays the proxy. It uses `socket` and `error` by reference; both are declared
        // before `result`, whose destructor waits for the thread, so they outlive it even if
        // `play` throws.
        auto result = std::async(std::launch::async, [&] {
            return connectThroughProxy(proxyAt(server, script.type, script.login), kTarget, socket, error, replyLimit);
        });
        Peer proxy = server.accept();
        play(proxy);
        // `get` must come before the look at `error`, which the other thread writes until it has
        // finished.
        EXPECT_EQ(result.get(), script.result);
        EXPECT_EQ(error, script.error) << error.message();
        // The '!' sent right behind the last reply must still be in the socket. A client that read
        // past the reply would have swallowed the first byte of the real server.
        if (script.result == EProxyResult::Connected) {
            char next = 0;
            socket.read_some(boost::asio::buffer(&next, 1));
            EXPECT_EQ(next, '!');
        }
        ErrorCode ignored;
        descriptors::close(socket, ignored); // as the library's sockets are
    }

    /// The server's first byte comes right behind the last reply.
    void run(const Script& script, bool trickle, std::chrono::milliseconds replyLimit = kPatience) {
        run(script, replyLimit, [&](Peer& proxy) {
            for (const Step& step : script.steps) {
                EXPECT_EQ(proxy.read(step.heard.size()), step.heard);
                // Compares addresses and not contents, so that only the last step counts, and only
                // if the script ends in a connection.
                const bool opens = &step == &script.steps.back() && script.result == EProxyResult::Connected;
                const std::string said = opens ? step.said + '!' : step.said;
                trickle ? proxy.trickle(said) : proxy.write(said);
            }
        });
    }
};

TEST_F(HandshakeTest, RepliesAreReadWholeAndNoFurther) {
    // The SOCKS5 replies differ in length by their address type. Type 01 has 4 address bytes and 2
    // for the port; type 03 has a length byte, here C8 for 200, so 202 bytes follow it; type 04
    // has 16 and 2, so 18.
    const Script scripts[] = {
        {1, false, {{kHttpRequest, "HTTP/1.0 200 OK\r\n\r\n"}}},
        // HTTP/1.1 200 is as good as HTTP/1.0 200: most proxies answer a CONNECT in HTTP/1.1.
        {1, false, {{kHttpRequest, "HTTP/1.1 200 OK\r\nVia: proxy\r\n\r\n"}}},
        {2, false, {{kSocks4Request, fromHex("00 5A 0000 00000000")}}},
        {3, false, {kGreeting, {kSocks5Request, fromHex("05 00 00 01 7F000001 1234")}}},
        {3, false, {kGreeting, {kSocks5Request, fromHex("05 00 00 03 C8") + std::string(202, 'h')}}},
        {3, true, {kLoginGreeting, kLogin, {kSocks5Request, fromHex("05 00 00 04") + std::string(18, '\0')}}},
    };
    for (const Script& script : scripts) {
        run(script, false);
        // Byte by byte, so a client that takes whatever one read returns for the whole reply fails
        // here.
        run(script, true);
    }
}

TEST_F(HandshakeTest, EachRefusalHasItsResultAndItsCode) {
    const ErrorCode http = ENetError::HttpProxyRefused;
    const ErrorCode login = ENetError::SocksLoginRefused;
    const ErrorCode connect = ENetError::SocksConnectRefused;
    // Pins the numeric values, so a change to the error enumeration can't alter them unnoticed.
    EXPECT_THAT((std::array{http.value(), login.value(), connect.value()}), testing::ElementsAre(11130, 27526, 31826));

    // The 407 reply carries "HTTP/1.0 200" in a later header, so only the status line may decide.
    // The 64 KiB reply never reaches its blank line and must be given up. The SOCKS refusals stop
    // after two bytes: the client has to act on the code without waiting for the rest. A refused
    // SOCKS login counts as ProxyFailed, a refused connect as TargetFailed.
    const Script scripts[] = {
        {1, false, {{kHttpRequest, "HTTP/1.1 407 No\r\nX: HTTP/1.0 200\r\n\r\n"}}, EProxyResult::TargetFailed, http},
        {1,
         false,
         {{kHttpRequest, "HTTP/1.0 200 OK\r\n" + std::string(64 * 1024, 'x')}},
         EProxyResult::TargetFailed,
         http},
        {2, false, {{kSocks4Request, fromHex("00 5B")}}, EProxyResult::TargetFailed, connect},
        {3, true, {{kLoginGreeting.heard, fromHex("05 FF")}}, EProxyResult::ProxyFailed, login},
        {3, true, {kLoginGreeting, {kLogin.heard, fromHex("01 01")}}, EProxyResult::ProxyFailed, login},
        {3, false, {kGreeting, {kSocks5Request, fromHex("05 05")}}, EProxyResult::TargetFailed, connect},
    };
    for (const Script& script : scripts) {
        run(script, false);
    }
}

// Each reply of a handshake has a time limit, the later ones too, so that a proxy that stops halfway fails the connect.
TEST_F(HandshakeTest, EveryReplyHasATimeLimit) {
    const ErrorCode late = boost::asio::error::timed_out;
    // Each script breaks off at another point: before the blank line, after 3 of the 8 bytes of a
    // SOCKS4 reply, with no answer at all, or before the address of a SOCKS5 reply. The first is
    // used again at the end, where 19 bytes at 20 ms apiece take about 380 ms against a limit of
    // 100 ms.
    const Script scripts[] = {
        {1, false, {{kHttpRequest, "HTTP/1.0 200 OK\r\n"}}, EProxyResult::TimedOut, late},
        {2, false, {{kSocks4Request, fromHex("00 5A 00")}}, EProxyResult::TimedOut, late},
        {3, false, {{kGreeting.heard, ""}}, EProxyResult::TimedOut, late},
        {3, true, {kLoginGreeting, {kLogin.heard, ""}}, EProxyResult::TimedOut, late},
        {3, false, {kGreeting, {kSocks5Request, fromHex("05 00 00 01")}}, EProxyResult::TimedOut, late},
    };
    for (const Script& script : scripts) {
        run(script, false, 2s);
    }
    // The limit is for the whole reply, so dripping bytes do not stretch it.
    run(scripts[0], 100ms, [](Peer& proxy) { proxy.trickle("HTTP/1.0 200 OK\r\n\r\n", 20ms); });
}

// `select` can't watch descriptors from 1024 up, so a wait built on it would fail here.
TEST_F(HandshakeTest, DescriptorsAbove1023Work) {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    // Raises the soft limit and never lowers it. If the hard limit is below 2048, the assertion
    // after it ends the test.
    limit.rlim_cur = std::max<rlim_t>(limit.rlim_cur, 2048);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    std::vector<Descriptor> taken;
    // `open` returns the lowest free number, so once 1100 is reached no lower one is left and the
    // sockets made in `run` come out above it. `taken` holds them all until the test ends.
    while (taken.empty() || taken.back() < 1100) {
        ASSERT_GE(taken.emplace_back(::open("/dev/null", O_RDONLY)), 0);
    }
    run({2, false, {{kSocks4Request, fromHex("00 5A 0000 00000000")}}}, true);
}

TEST_F(HandshakeTest, AnUnknownTypeOpensNoConnection) {
    settings.proxy = proxyAt(server, 7, false);
    startClient();
    // Waits for the failure first, so the attempt is over by the time the server is asked whether
    // anyone called.
    EXPECT_EQ(connects.take(), failed(netError("Protocol not supported")));
    EXPECT_FALSE(server.hasCaller());
}

TEST(ProxyMessages, OddValuesKeepTheMessagesWellFormed) {
    ProxySettings proxy;
    // The header must be there and well formed even though no name or password was set.
    EXPECT_THAT(makeHttpConnectRequest(proxy, kTarget), testing::EndsWith("\nAuthorization: Basic Og==\r\n\r\n"));
    proxy.proxyUserName = std::string(300, 'u');
    // A length is a single byte, so the 300 characters are cut to 255 (FF). The empty password
    // still gets its length byte, 00.
    EXPECT_EQ(makeSocks5Login(proxy), fromHex("01 FF") + std::string(255, 'u') + fromHex("00"));
    // A host that is not a numeric address is sent as FFFFFFFF, with the port still in place.
    EXPECT_EQ(makeSocks4Request("name:1"), fromHex("04 01 0001 FFFFFFFF 00"));
}

/// Talks to the server through a real proxy, and is turned away by it with a wrong password.
class RealProxyTest : public TransportTest {
protected:
    // A null `refusal` skips the wrong password, for a proxy that is set up to check none.
    void goThrough(int type, const std::vector<std::string>& command, const char* refusal) {
        // Taken before the proxy and the connection exist, so the later check looks at what was
        // opened in between.
        const std::set<int> before = support::openDescriptors();
        const ChildProcess proxy(command);
        // The proxy needs time to start, and a connect made too early would be refused. Its log
        // goes into the message if it never listens.
        ASSERT_TRUE(eventually([this] { return port.isListening(); })) << support::readFile("child.log");
        settings.proxy = proxyAt(port, type, true);
        Peer peer = connect();
        roundTrip(peer);
        EXPECT_THAT(support::inheritableSince(before, {server.number()}), testing::IsEmpty());

        if (refusal != nullptr) {
            // Contains the right password as a substring, so the one search of the log below finds
            // a leak of either.
            settings.proxy.proxyPassword = "secret-but-wrong";
            startClient();
            EXPECT_THAT(connects.take().error["error"].string(), HasSubstr(refusal));
        }
        EXPECT_THAT(log(), testing::Not(HasSubstr("secret")));
    }

    // Bound but never listening here: it reserves the number while the proxy listens on it. It
    // must be declared before `portText`, as members are initialised in that order.
    const Port port;
    const std::string portText = std::to_string(port.number());
};

INSTANTIATE_TEST_SUITE_P(Over, RealProxyTest, testing::Bool(), transportName);

TEST_P(RealProxyTest, Http) {
    support::writeFile("proxy.conf", "Port " + portText + "\nListen 127.0.0.1\nBasicAuth ann secret\n");
    goThrough(ProxySettings::kHttp, {"tinyproxy", "-d", "-c", "proxy.conf"}, "HTTP proxy");
}

TEST_P(RealProxyTest, Socks4) {
    // No method asks for a login, hence the null refusal below.
    support::writeFile("proxy.conf", "internal: 127.0.0.1 port = " + portText + R"(
external: 127.0.0.1
logoutput: stderr
clientmethod: none
socksmethod: none
client pass { from: 0.0.0.0/0 to: 0.0.0.0/0 }
socks pass { from: 0.0.0.0/0 to: 0.0.0.0/0 }
)");
    goThrough(ProxySettings::kSocks4, {"/usr/sbin/danted", "-f", "proxy.conf", "-p", "proxy.pid"}, nullptr);
}

TEST_P(RealProxyTest, Socks5) {
    goThrough(ProxySettings::kSocks5, {"microsocks", "-i", "127.0.0.1", "-p", portText, "-u", "ann", "-P", "secret"},
              "refused the login");
}

} // namespace
} // namespace net::test
