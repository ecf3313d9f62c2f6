#pragma once

#include "net/Settings.h"

#include <string>
#include <string_view>

// What is said to a proxy. `target` is the server, as "host:port". Neither SOCKS request carries a host name: a host
// that is no dotted IPv4 address goes out as 255.255.255.255. The messages that hold a password must never be logged.

namespace net {

inline constexpr char kSocks4Version = 4;
inline constexpr char kSocks5Version = 5;
inline constexpr char kSocks5LoginVersion = 1;

/// SOCKS5 authentication methods.
inline constexpr char kSocks5NoLogin = 0;
inline constexpr char kSocks5PasswordLogin = 2;

/// SOCKS5 address types.
inline constexpr char kSocks5Ipv4 = 1;
inline constexpr char kSocks5HostName = 3;
inline constexpr char kSocks5Ipv6 = 4;

std::string makeHttpConnectRequest(const ProxySettings& proxy, const std::string& target);
bool isHttpConnectGranted(std::string_view reply);

std::string makeSocks4Request(const std::string& target);

std::string makeSocks5Greeting(const ProxySettings& proxy);
/// The user name and the password are cut to 255 bytes each.
std::string makeSocks5Login(const ProxySettings& proxy);
std::string makeSocks5Request(const std::string& target);

} // namespace net
