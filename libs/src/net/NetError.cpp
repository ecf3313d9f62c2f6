#include "net/NetError.h"

#include <string>

#include <boost/system/system_error.hpp>

namespace net {
namespace {

class NetErrorCategory final : public boost::system::error_category {
public:
    const char* name() const noexcept override { return "net"; }

    using error_category::message;
    std::string message(int value) const override {
        switch (static_cast<ENetError>(value)) {
        case ENetError::NotIpv4Address:
            return "The server address is not an IPv4 address, which TLS without a proxy needs";
        case ENetError::TlsHandshakeTimedOut:
            return "The server did not complete the TLS handshake in time";
        case ENetError::Stopped:
            return "The library's network threads have stopped";
        case ENetError::NoAddress:
            return "The server address is not of the form host:port, with a port from 1 to 65535";
        case ENetError::HttpProxyRefused:
            return "The HTTP proxy did not open a tunnel to the server";
        case ENetError::SocksLoginRefused:
            return "The SOCKS proxy refused the login";
        case ENetError::SocksConnectRefused:
            return "The SOCKS proxy refused to connect to the server";
        }
        return "Unknown network error";
    }
};

} // namespace

ErrorCode make_error_code(ENetError error) {
    static const NetErrorCategory category;
    return {static_cast<int>(error), category};
}

namespace {
// Made as the library loads: the first failure of a connection comes on a network thread, which a fork may catch.
[[maybe_unused]] const ErrorCode categoryMadeAtLoad = make_error_code(ENetError::Stopped);
} // namespace

ErrorCode currentErrorCode(ErrorCode fallback) {
    try {
        throw;
    } catch (const ErrorCode& error) {
        return error ? error : fallback;
    } catch (const boost::system::system_error& error) {
        return error.code() ? error.code() : fallback;
    } catch (...) {
        return fallback;
    }
}

} // namespace net
