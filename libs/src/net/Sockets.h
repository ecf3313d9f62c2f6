#pragma once

#include "net/Strand.h"

#include <chrono>
#include <memory>
#include <string>

struct x509_store_ctx_st;

namespace net {

class NetSocket;

/// A plain TCP socket. Its direct connect resolves host names, to IPv4 addresses.
std::shared_ptr<NetSocket> makeCommonSocket(const StrandPtr& strand);

/// Has the last word on one certificate of the server's chain; `preverified` is OpenSSL's verdict. It runs inside
/// OpenSSL (see `utils::InOpenSsl`), so what it has to say goes to `report`, which the socket writes on the standard
/// error stream once the handshake step is over.
using VerifyCallback = bool (*)(bool preverified, x509_store_ctx_st* chain, std::string& report);

/// How long the server has to complete the TLS handshake of an asynchronous connect, as a proxy has for each reply.
inline constexpr std::chrono::milliseconds kTlsHandshakeLimit = std::chrono::seconds(10);

/// A TLS socket, version 1.2 or later, that trusts the authorities in the file `caPath` and no others. The name in the
/// server's certificate is not checked. Its direct asynchronous connect takes an address literal only, and fails with
/// `ENetError::TlsHandshakeTimedOut` if the handshake has not ended within `handshakeLimit`; the blocking connect has
/// no such limit. Throws `boost::system::system_error` if the file cannot be loaded. The file is read at each call,
/// with a close-on-exec descriptor and before going into OpenSSL, which gets its bytes: a fork never waits for the
/// read. Bytes that are those of the last file read are not read into certificates again.
std::shared_ptr<NetSocket> makeSSLSocket(const StrandPtr& strand, const std::string& caPath, VerifyCallback verify,
                                         std::chrono::milliseconds handshakeLimit = kTlsHandshakeLimit);

} // namespace net
