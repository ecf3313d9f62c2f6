// A host that starts helper programs while the library connects: the programs inherit no connection of the library's,
// so that `release` ends it on the server's side however long the programs live, and no file that it reads.

#include "api/ApiFixture.h"
#include "api/Application.h"
#include "standin/Certificate.h"
#include "support/Descriptors.h"
#include "support/Files.h"
#include "support/Sanitizers.h"
#include "support/Spawned.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace support {
namespace {

using namespace std::chrono_literals;

/// A server on loopback that takes one connection and never says a word.
class SilentServer {
public:
    SilentServer() : m_listening(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(address);
        if (::bind(m_listening, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(m_listening, 1) != 0 ||
            ::getsockname(m_listening, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            throw std::runtime_error("cannot listen");
        }
        m_port = ntohs(address.sin_port);
    }
    ~SilentServer() {
        ::close(m_accepted);
        ::close(m_listening);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    std::uint16_t port() const { return m_port; }
    std::string address() const { return "127.0.0.1:" + std::to_string(m_port); }

    /// Takes the connection once its client has said something, as the TLS client's hello.
    bool acceptHello() {
        if (!readable(m_listening)) {
            return false;
        }
        m_accepted = ::accept4(m_listening, nullptr, nullptr, SOCK_CLOEXEC);
        char first = 0;
        return readable(m_accepted) && ::recv(m_accepted, &first, 1, 0) == 1;
    }

    /// Reads and drops until the client's end is closed. False if it is not within the deadline.
    bool seesClose() {
        std::array<char, 4096> dropped{};
        while (readable(m_accepted)) {
            const long count = ::recv(m_accepted, dropped.data(), dropped.size(), 0);
            if (count <= 0) {
                return count == 0 || errno == ECONNRESET;
            }
        }
        return false;
    }

private:
    static bool readable(int descriptor) {
        pollfd watched{.fd = descriptor, .events = POLLIN, .revents = 0};
        return ::poll(&watched, 1, static_cast<int>(std::chrono::milliseconds(kDeadline).count())) == 1;
    }

    int m_listening;
    int m_accepted = -1;
    std::uint16_t m_port = 0;
};

// `release` waits five seconds first, and the handshake would give up only after ten. The other ways of starting a
// program are the runtime's tests'.
TEST(HelperProgram, StartedWithSystemWhileTheHandshakeWaitsKeepsNoConnectionOpenAfterRelease) {
    writeFile("../config/traderApi.ini", "[app]\nreconnectSecond = 60\n");
    writeFile("../config/server.crt", standin::makeCertificates().authority);
    SilentServer server;
    Application app;
    std::unique_ptr<kvi::KvTraderApi> api(kvi::KvTraderApi::createKvTraderApi(server.address().c_str()));
    api->setCallback(&app);
    ASSERT_TRUE(api->init());
    ASSERT_TRUE(server.acceptHello());

    const std::set<FileIdentity> library = socketsConnectedTo({server.port()});
    ASSERT_EQ(library.size(), 1U);
    const Spawned program(Spawned::How::System);
    std::set<FileIdentity> shared;
    std::ranges::set_intersection(program.files(), library, std::inserter(shared, shared.end()));
    EXPECT_TRUE(shared.empty());

    api->release();
    EXPECT_TRUE(server.seesClose());
    api->join();
}

using HelperProgramTest = ApiTest;

// Logs, machine identification, configuration: whatever the library opens for a session, a program does not inherit.
TEST_F(HelperProgramTest, InheritsNoDescriptorThatALoggedInSessionOpened) {
    const std::set<int> before = openDescriptors();
    start();
    logIn();
    api->reqPriceData("SH", "600000", 2);
    app.await("onReqPriceData 2 ");
    EXPECT_THAT(inheritableSince(before, {server->port()}), testing::IsEmpty());
}

/// A port on loopback that refuses every connection for as long as this lives: bound, and not listening.
class RefusingPort {
public:
    RefusingPort() : m_socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(address);
        if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            throw std::runtime_error("cannot bind");
        }
        m_port = ntohs(address.sin_port);
    }
    ~RefusingPort() { ::close(m_socket); }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    std::string address() const { return "127.0.0.1:" + std::to_string(m_port); }

private:
    int m_socket;
    std::uint16_t m_port = 0;
};

FileIdentity identityOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return {status.st_dev, status.st_ino};
}

// Each attempt of an object reads the authority file, which a large bundle keeps open for a while, and the objects
// that cannot connect try again every second. Every program started meanwhile, in any of the three ways, has only
// what the test process had before the library began, and the server's end of the connection.
TEST_F(HelperProgramTest, InheritsNoneOfTheFilesThatObjectsReadWhileTheyConnectAndReconnect) {
    constexpr int kCopies = 150; // some 200 KB
    constexpr int kReconnecting = 12;
    constexpr int kProgramsEachWay = 40;
    constexpr auto kSpanEachWay = 2s; // two attempts of each object at the least
    const std::string authorityText = readFile("../config/server.crt");
    std::string bundle;
    for (int i = 0; i < kCopies; ++i) {
        bundle += authorityText;
    }
    writeFile("../config/server.crt", bundle);
    configure("reconnectSecond = 1");
    const FileIdentity authority = identityOf("../config/server.crt");
    const FileIdentity nothing = identityOf("/dev/null"); // what the shell gives the programs it starts
    const std::set<FileIdentity> before = filesOf();

    start();
    const std::set<FileIdentity> serversOwn = socketsConnectedTo({server->port()}, false);
    const RefusingPort refusing;
    std::vector<Application> apps(kReconnecting);
    std::vector<std::unique_ptr<kvi::KvTraderApi>> objects;
    for (Application& each : apps) {
        objects.emplace_back(kvi::KvTraderApi::createKvTraderApi(refusing.address().c_str()));
        objects.back()->setCallback(&each);
        ASSERT_TRUE(objects.back()->init());
    }
    for (Application& each : apps) {
        each.await("onConnected false");
    }

    for (const Spawned::How how : {Spawned::How::PosixSpawn, Spawned::How::System, Spawned::How::Popen}) {
        const auto until = std::chrono::steady_clock::now() + kSpanEachWay;
        for (int i = 0; i < kProgramsEachWay || std::chrono::steady_clock::now() < until; ++i) {
            const Spawned program(how);
            std::set<FileIdentity> inherited;
            std::ranges::set_difference(program.files(), before, std::inserter(inherited, inherited.end()));
            inherited.erase(nothing);
            std::erase_if(inherited, [&serversOwn](const FileIdentity& file) { return serversOwn.contains(file); });
            ASSERT_FALSE(inherited.contains(authority)) << "started the " << i << "th time";
            if (!kOnlyTheLibraryOpensDescriptors) {
                continue;
            }
            ASSERT_THAT(inherited, testing::IsEmpty())
                << "started the " << i << "th time: " << program.describe(inherited);
        }
    }
    // The objects reconnect every second: stop the network threads, which one release does for all, so that no
    // connect meets the exit's destruction of the TLS layer's statics.
    objects.front()->release();
    for (const auto& object : objects) {
        object->join();
    }
}

} // namespace
} // namespace support
