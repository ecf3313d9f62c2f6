#pragma once

#include <type_traits>

#include <boost/system/error_code.hpp>

namespace net {

/// An error of a socket, the resolver or TLS, or one of `ENetError`.
using ErrorCode = boost::system::error_code;

/// The failures that the platform has no code for.
enum class ENetError {
    NotIpv4Address = 10049,
    TlsHandshakeTimedOut = 10060,
    Stopped = 10058,
    NoAddress = 10109,
    HttpProxyRefused = 11130,
    SocksLoginRefused = 27526,
    SocksConnectRefused = 31826,
};

ErrorCode make_error_code(ENetError error);

/// Inside a catch block: the code that the exception carries, or `fallback` if it carries none.
ErrorCode currentErrorCode(ErrorCode fallback);

} // namespace net

template <>
struct boost::system::is_error_code_enum<net::ENetError> : std::true_type {};
