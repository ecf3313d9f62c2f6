#pragma once

#include "net/EventLoop.h"
#include "net/NetManager.h"
#include "net/Settings.h"
#include "net/Strand.h"
#include "net/Timer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace net {

/// One logical connection to one server. Left as it is, it uses plain sockets and tries again three seconds after every
/// failure or loss.
///
/// It must be owned by a shared pointer; pending work keeps it alive. Any thread may call the public functions. The
/// events of `NetManager` arrive on its strand. Once the strand is muted or the loop stopped, it never connects again.
class NetClient : public NetManager, public EventLoop::Resident, public std::enable_shared_from_this<NetClient> {
public:
    NetClient(std::string host, std::uint16_t port, std::shared_ptr<EventLoop> loop);

    void setProxySettings(ProxySettings proxy);

    /// Does nothing if the client is connected. An asynchronous connect joins an attempt that is under way; a blocking
    /// one takes its place, and returns when its own has ended. Always true: the outcome is reported as an event.
    bool connect(bool async) override;

    /// Closes the connection, gives up an attempt that is under way and cancels the reconnect, all without a report.
    bool disconnect() override;

    /// Whether there is a connection, and it is up.
    bool isConnected() const;

    /// `getStrand()->post(f)` runs `f` in order with the client's completions.
    const StrandPtr& getStrand() const { return m_strand; }

protected:
    void onConnected(const NetConnectionPtr& connection) override;
    void onDisconnected(ErrorCode error, const NetConnectionPtr& connection) override;
    void onSent(std::size_t bytes, const NetConnectionPtr& connection) override;
    NetConnectionPtr createConnection() override;
    void onLoopStopped() override;

    /// An attempt that ended in an exception, whose text tells more than its code.
    virtual void onConnectException(ErrorCode error, const std::string& text);

    /// What `disconnect` does, here and now. On the strand.
    void dropConnection();

    /// Changes with every disconnect.
    std::uint64_t generation() const { return m_generation; }
    /// Queues work that a disconnect since that generation makes void.
    void scheduleFor(std::uint64_t generation, std::function<void()> work);

    /// The connection last created, whether it is up or not; null before the first attempt.
    NetConnectionPtr currentConnection() const;

    void setAddress(std::string host, std::uint16_t port);
    void joinLoop();

    const StrandPtr m_strand;
    Timer m_reconnectTimer{m_strand};

private:
    struct Route {
        ProxySettings proxy;
        std::string host;
        std::uint16_t port;
    };

    /// How attempts are kept apart:
    /// - `m_connection` is the attempt that counts, and `m_attempt` says whether it is under way and how. A completion
    ///   for any other connection, or one that finds no attempt under way, only closes its own connection.
    /// - An asynchronous connect joins an attempt under way; a blocking one abandons an asynchronous attempt and takes
    ///   its place. The socket of a blocking attempt belongs to its thread until the connect returns, so
    ///   `dropConnection` forgets it and that thread closes it, finding it unwanted.
    /// - Every report goes through `scheduleFor`, so it comes on the strand and is void after a disconnect: a client
    ///   that has been told to disconnect hears no more of the attempts before.
    /// - `m_mutex` is held for the bookkeeping only: calls out under it merely queue a close or add to the set.
    enum class Attempt { None, Async, Blocking };

    void doConnect();
    void doConnectAsync();
    NetConnectionPtr beginAttempt(Attempt kind);
    void onConnectComplete(ErrorCode error, const NetConnectionPtr& connection);
    void scheduleReconnect();
    Route route() const;

    std::atomic<std::uint64_t> m_generation = 0;

    mutable std::mutex m_mutex; ///< guards the rest
    Route m_route;
    NetConnectionPtr m_connection;
    Attempt m_attempt = Attempt::None; ///< how `m_connection` is being connected just now
};

} // namespace net
