#pragma once

#include "bson/BSONObj.h"
#include "net/PackageHeader.h"
#include "standin/Certificate.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace standin {

class Session;

/// One request, and the way back to the client that sent it. It may be kept and answered later, from any thread, for
/// as long as the server lives; what is sent after the connection has gone is dropped.
struct Call {
    std::string method;     ///< "proxy" or "future_trade"
    bson::BSONObj envelope; ///< the method's parameters
    int compression = 0;    ///< as the package came
    std::int64_t sequence = 0;
    std::weak_ptr<Session> session;

    /// What the envelope asks for, and with which parameters.
    std::string_view function() const { return envelope["function"].string(); }
    bson::BSONObj param() const { return envelope["param"].embeddedObject(); }

    /// Responses go out plain until the client has sent a package with a sticky method, and with the method it sent
    /// last from then on, as a server must.
    /// @{
    void reply(const bson::BSONObj& result) const;
    /// Answers with status 1, which the client takes for a call that did not go through.
    void fail(const bson::BSONObj& error) const;
    /// @}
    void push(std::string_view name, const bson::BSONObj& params) const;
    /// Sends bytes as they are.
    void send(net::PackageBuffer package) const;
    /// Closes the connection once all that was sent before has gone out.
    void hangUp() const;
};

/// Speaks the package protocol over TLS, on a loopback port and a thread of its own.
class Server {
public:
    /// Runs on the server's thread. If it throws, the call fails with the exception's text.
    using Handler = std::function<void(const Call&)>;

    /// Listens on 127.0.0.1 at `port`, or at a free port when it is 0.
    Server(const Certificates& certificates, Handler handler, std::uint16_t port = 0);
    ~Server();

    std::uint16_t port() const;
    /// "127.0.0.1:port"
    std::string address() const;

    /// These two reach every client, and may be called from any thread.
    /// @{
    void push(std::string_view name, const bson::BSONObj& params);
    /// Cuts the connections at once, with whatever has not been written.
    void dropConnections();
    /// @}

    /// With `on`, every request from then on is answered at once with its own sequence number as "id", as an order's
    /// acknowledgement would be, without being inflated, read or handed to the handler. A benchmark keeps the server's
    /// share of each order that small, so that one server thread does not set the pace of the clients it compares.
    void acknowledgeUnread(bool on);

    /// False if some client is still connected after that time.
    bool waitUntilIdle(std::chrono::milliseconds limit);

    /// The processor time that the server's thread has taken so far, for telling whether it keeps a client waiting.
    std::chrono::nanoseconds processorTime() const;

private:
    friend class Session;
    struct State;

    std::unique_ptr<State> m_state;
};

} // namespace standin
