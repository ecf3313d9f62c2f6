/*
 * Builds the byte strings that ask an HTTP, SOCKS4 or SOCKS5 proxy for a tunnel, and judges the
 * HTTP proxy's answer; sending and receiving are left to the caller, and no state is kept.
 */
#include "net/ProxyMessages.h"

#include "net/BigEndian.h"
#include "utils/Encoding.h"
#include "utils/Strings.h"

#include <cstdint>
#include <limits>

#include <arpa/inet.h>

namespace net {
namespace {

constexpr char kSocksConnect = 1;

/// A target as SOCKS carries it, in network byte order.
struct SocksTarget {
    explicit SocksTarget(const std::string& target) {
        std::string host;
        std::uint16_t number = 0;
        utils::parseHostPort(target, host, number);
        storeBigEndian(address.data(), ntohl(inet_addr(host.c_str())));
        storeBigEndian(port.data(), number);
    }

    std::string address = std::string(sizeof(std::uint32_t), '\0');
    std::string port = std::string(sizeof(std::uint16_t), '\0');
};

// One byte can count to 255 at most, hence the cut: 300 bytes become FF and the first 255 of them.
// An empty text becomes a single zero byte.
std::string withLengthByte(const std::string& text) {
    const std::string cut = text.substr(0, std::numeric_limits<std::uint8_t>::max());
    return static_cast<char>(cut.size()) + cut;
}

} // namespace

std::string makeHttpConnectRequest(const ProxySettings& proxy, const std::string& target) {
    const std::string credentials = utils::base64Encode(proxy.proxyUserName + ':' + proxy.proxyPassword);
    std::string request = "CONNECT " + target + " HTTP/1.1\r\n";
    request += "Proxy-Authorization: Basic " + credentials + "\r\n";
    request += "Authorization: Basic " + credentials + "\r\n\r\n";
    return request;
}

bool isHttpConnectGranted(std::string_view reply) {
    // Later lines must not count, as a header or an error page could quote a status. Without a
    // line feed the whole reply is searched.
    const std::string_view statusLine = reply.substr(0, reply.find('\n'));
    return statusLine.find("HTTP/1.0 200") != std::string_view::npos ||
           statusLine.find("HTTP/1.1 200") != std::string_view::npos;
}

std::string makeSocks4Request(const std::string& target) {
    constexpr char kEmptyUserId = '\0';
    const SocksTarget to(target);
    return std::string{kSocks4Version, kSocksConnect} + to.port + to.address + kEmptyUserId;
}

std::string makeSocks5Greeting(const ProxySettings& proxy) {
    constexpr char kMethodCount = 1;
    return {kSocks5Version, kMethodCount, proxy.proxyNeedCheck ? kSocks5PasswordLogin : kSocks5NoLogin};
}

std::string makeSocks5Login(const ProxySettings& proxy) {
    return kSocks5LoginVersion + withLengthByte(proxy.proxyUserName) + withLengthByte(proxy.proxyPassword);
}

std::string makeSocks5Request(const std::string& target) {
    constexpr char kReserved = 0;
    const SocksTarget to(target);
    return std::string{kSocks5Version, kSocksConnect, kReserved, kSocks5Ipv4} + to.address + to.port;
}

} // namespace net
