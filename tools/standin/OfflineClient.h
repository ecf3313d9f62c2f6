#pragma once

#include "net/RPCClient.h"

#include <span>

namespace standin {

/// A client without a network and without threads, for fuzzing and timing all that lies above the socket. It connects
/// at once, what it writes vanishes, and what it reads comes from `receive`. For one thread.
class OfflineClient final : public net::RPCClient {
public:
    OfflineClient();

    /// Runs the work that is waiting, such as a connect.
    void poll();

    /// As if the connection had read these bytes.
    void receive(std::span<const char> bytes);

    /// Loses the connection, which fails the calls still pending, and ends the client. Nothing else frees it.
    void hangUp();

private:
    std::shared_ptr<net::NetSocket> makeSocket(const net::ClientSettings& settings) override;
};

} // namespace standin
