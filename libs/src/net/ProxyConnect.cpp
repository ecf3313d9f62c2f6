#include "net/ProxyConnect.h"

#include "net/Descriptors.h"
#include "net/ProxyMessages.h"
#include "utils/Strings.h"

#include <cerrno>
#include <string_view>

#include <boost/asio/write.hpp>
#include <poll.h>

namespace net {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxHttpReplySize = 64 * 1024;

/// Every SOCKS reply opens with a version and a verdict.
constexpr std::size_t kSocksVerdictSize = 2;
constexpr std::size_t kPortSize = 2;
constexpr std::size_t kIpv4Size = 4;
constexpr std::size_t kIpv6Size = 16;
constexpr char kSocks4ReplyVersion = 0;
constexpr char kSocks4Granted = 90;
constexpr char kSocks5Success = 0;

/// False if the deadline came first. It polls, since `select` cannot take descriptors above 1023.
bool waitReadable(TcpSocket& socket, Clock::time_point deadline) {
    pollfd watched{.fd = socket.native_handle(), .events = POLLIN, .revents = 0};
    for (auto now = Clock::now(); now < deadline; now = Clock::now()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        const int ready = ::poll(&watched, 1, static_cast<int>(left.count()));
        if (ready >= 0 || errno != EINTR) {
            return ready > 0;
        }
    }
    return false;
}

/// The exchange with a proxy. The first failure sticks and turns the steps after it into nothing, so a handshake reads
/// straight down and looks at the outcome once.
class Dialogue {
public:
    Dialogue(TcpSocket& socket, ErrorCode& error, std::chrono::milliseconds replyLimit)
        : m_socket(socket), m_error(error), m_replyLimit(replyLimit) {}

    /// Sends a message and starts the clock for its reply. A failure from here on gives `onFailure`.
    void ask(std::string_view message, EProxyResult onFailure) {
        if (ok()) {
            m_onFailure = onFailure;
            boost::asio::write(m_socket, boost::asio::buffer(message), m_error);
            m_deadline = Clock::now() + m_replyLimit;
        }
    }

    /// The next `count` bytes of the reply; zeros after a failure.
    std::string read(std::size_t count) {
        std::string bytes(count, '\0');
        for (std::size_t got = 0; ok() && got < count;) {
            if (waitReadable(m_socket, m_deadline)) {
                got += m_socket.read_some(boost::asio::buffer(bytes) + got, m_error);
            } else {
                m_error = boost::asio::error::timed_out;
                m_onFailure = EProxyResult::TimedOut;
            }
        }
        return bytes;
    }

    void require(bool granted, ENetError refusal) { require(granted, refusal, m_onFailure); }

    void require(bool granted, ENetError refusal, EProxyResult result) {
        if (ok() && !granted) {
            m_error = refusal;
            m_onFailure = result;
        }
    }

    bool ok() const { return !m_error; }
    EProxyResult result() const { return ok() ? EProxyResult::Connected : m_onFailure; }

private:
    TcpSocket& m_socket;
    ErrorCode& m_error;
    std::chrono::milliseconds m_replyLimit;
    Clock::time_point m_deadline;
    EProxyResult m_onFailure = EProxyResult::ProxyFailed;
};

void httpConnectHandshake(const ProxySettings& proxy, const std::string& target, Dialogue& dialogue) {
    dialogue.ask(makeHttpConnectRequest(proxy, target), EProxyResult::TargetFailed);
    // Byte by byte, because what follows the blank line is the server's.
    std::string reply;
    while (dialogue.ok() && !reply.ends_with("\r\n\r\n")) {
        dialogue.require(reply.size() < kMaxHttpReplySize, ENetError::HttpProxyRefused);
        reply += dialogue.read(1);
    }
    dialogue.require(isHttpConnectGranted(reply), ENetError::HttpProxyRefused);
}

void socks4Handshake(const ProxySettings& /*proxy*/, const std::string& target, Dialogue& dialogue) {
    dialogue.ask(makeSocks4Request(target), EProxyResult::ProxyFailed);
    dialogue.require(dialogue.read(kSocksVerdictSize) == std::string{kSocks4ReplyVersion, kSocks4Granted},
                     ENetError::SocksConnectRefused, EProxyResult::TargetFailed);
    dialogue.read(kPortSize + kIpv4Size);
}

/// The end of a SOCKS5 reply: a reserved byte, the address type, the address and the port.
void skipSocks5BoundAddress(Dialogue& dialogue) {
    switch (dialogue.read(2).back()) {
    case kSocks5Ipv4:
        dialogue.read(kIpv4Size + kPortSize);
        break;
    case kSocks5Ipv6:
        dialogue.read(kIpv6Size + kPortSize);
        break;
    case kSocks5HostName:
        dialogue.read(static_cast<unsigned char>(dialogue.read(1).front()) + kPortSize);
        break;
    default:
        dialogue.require(false, ENetError::SocksConnectRefused);
    }
}

void socks5Handshake(const ProxySettings& proxy, const std::string& target, Dialogue& dialogue) {
    dialogue.ask(makeSocks5Greeting(proxy), EProxyResult::ProxyFailed);
    const std::string choice = dialogue.read(kSocksVerdictSize);
    dialogue.require(choice == std::string{kSocks5Version, kSocks5NoLogin} ||
                         choice == std::string{kSocks5Version, kSocks5PasswordLogin},
                     ENetError::SocksLoginRefused);

    if (proxy.proxyNeedCheck) {
        dialogue.ask(makeSocks5Login(proxy), EProxyResult::ProxyFailed);
        dialogue.require(dialogue.read(kSocksVerdictSize) == std::string{kSocks5LoginVersion, kSocks5Success},
                         ENetError::SocksLoginRefused);
    }

    dialogue.ask(makeSocks5Request(target), EProxyResult::TargetFailed);
    dialogue.require(dialogue.read(kSocksVerdictSize) == std::string{kSocks5Version, kSocks5Success},
                     ENetError::SocksConnectRefused);
    skipSocks5BoundAddress(dialogue);
}

} // namespace

EProxyResult connectThroughProxy(const ProxySettings& proxy, const std::string& target, TcpSocket& socket,
                                 ErrorCode& error, std::chrono::milliseconds replyLimit) {
    const auto through = [&](auto handshake) {
        if (!blockingConnect(proxy.proxyIp, static_cast<std::uint16_t>(proxy.proxyPort), socket, error)) {
            return EProxyResult::ProxyFailed;
        }
        Dialogue dialogue(socket, error, replyLimit);
        handshake(proxy, target, dialogue);
        return dialogue.result();
    };

    switch (proxy.proxyType) {
    case ProxySettings::kDirect: {
        std::string host;
        std::uint16_t port = 0;
        utils::parseHostPort(target, host, port);
        return blockingConnect(host, port, socket, error) ? EProxyResult::Connected : EProxyResult::TargetFailed;
    }
    case ProxySettings::kHttp:
        return through(httpConnectHandshake);
    case ProxySettings::kSocks4:
        return through(socks4Handshake);
    case ProxySettings::kSocks5:
        return through(socks5Handshake);
    default:
        error = make_error_code(boost::system::errc::protocol_not_supported);
        return EProxyResult::UnknownType;
    }
}

bool blockingConnect(const std::string& host, std::uint16_t port, TcpSocket& socket, ErrorCode& error) {
    const auto addresses = TcpResolver(socket.get_executor()).resolve(Tcp::v4(), host, std::to_string(port), error);
    if (!error) {
        descriptors::connect(socket, addresses, error);
    }
    return !error;
}

} // namespace net
