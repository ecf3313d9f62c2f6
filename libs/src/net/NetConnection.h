#pragma once

#include "net/NetError.h"
#include "net/RecvBuffer.h"
#include "net/SendQueue.h"
#include "net/Settings.h"
#include "net/Strand.h"
#include "net/Timer.h"
#include "net/TrafficWatch.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace net {

class NetManager;
class NetSocket;

/// One connection to a server: it writes what is queued, keeps a read outstanding, sends heartbeats, gives up on a
/// silent peer, and tells its listener. It is connected once and closed once.
///
/// It is set up and connected by one thread. From `start` on everything happens on its strand, except where a function
/// says that any thread may call it. Each pending handler keeps it alive.
class NetConnection : public std::enable_shared_from_this<NetConnection> {
public:
    NetConnection(StrandPtr strand, std::shared_ptr<NetSocket> socket);
    virtual ~NetConnection();

    void setListener(std::weak_ptr<NetManager> listener) { m_listener = std::move(listener); }
    void setPeer(std::string host, std::uint16_t port);
    void setReceiveTimeout(std::chrono::seconds timeout) { m_receiveTimeout = timeout; }
    void setHeartbeatInterval(std::chrono::seconds interval) { m_heartbeatInterval = interval; }

    void asyncConnect(const ProxySettings& proxy, const std::string& host, std::uint16_t port,
                      std::function<void(ErrorCode)> handler);
    void connect(const ProxySettings& proxy, const std::string& host, std::uint16_t port, ErrorCode& error);

    /// Takes the connected socket into use, unless the connection was closed meanwhile. Any thread.
    void start();

    /// Each starts its periodic check, if the interval is above 0.
    /// @{
    void startHeartbeat();
    void startRecvTimeout();
    /// @}

    /// False if the package was not accepted. Any thread.
    /// @{
    virtual bool send(std::span<const char> package, bool queued);
    /// A queue that would overflow is discarded and ends the connection.
    bool enqueue(std::span<const char> package);
    /// Blocks until the package is written. Off the strand, or behind other packages, that would tear the stream, so
    /// there it is queued instead.
    bool writeNow(std::span<const char> package);
    /// @}

    /// Ends the connection as lost, and reports that.
    void close(ErrorCode error);

    /// `abandon`, on the strand. Any thread.
    void asyncClose();

    /// Ends the connection here and now, without a report: what is queued, and whatever waits for the peer, is dropped
    /// and not failed. On the strand.
    virtual void abandon();

    virtual void onData(std::string_view bytes);

    /// Any thread.
    bool isConnected() const { return m_state == State::Connected; }

    /// "address:port", or empty if the socket cannot tell.
    std::string localAddressText() const;
    /// "host:port"; it names the connection's traffic counter.
    const std::string& peerAddressText() const { return m_peerAddressText; }

    NetSocket& socket() const { return *m_socket; }
    RecvBuffer& recvBuffer() { return m_recvBuffer; }

protected:
    /// Counts bytes sent or received under the peer's name. On the strand.
    void countTraffic(std::size_t bytes);

    virtual void onConnected();
    virtual void onError(ErrorCode error);
    virtual void onSent(std::size_t bytes);

    const StrandPtr m_strand;

private:
    enum class State { New, Connected, Closed };

    /// Whole seconds, on a clock that nobody sets.
    using Time = std::chrono::time_point<std::chrono::steady_clock, std::chrono::seconds>;
    static Time now();

    void startRead();
    void handleRecvData(ErrorCode error, std::size_t bytes);
    void doWrite();
    void handleWrite(ErrorCode error, std::size_t bytes);
    void onHeartbeatTimer();
    void onRecvTimeoutTimer();
    void postClose(ErrorCode error);
    /// Closes the socket, stops the timers and drops what is queued. The first call only.
    void closeSocket();

    const std::shared_ptr<NetSocket> m_socket;
    std::weak_ptr<NetManager> m_listener;
    std::string m_peerAddressText = ":0";
    utils::CTrafficWatch::Place m_traffic; ///< of the counter named after the peer
    std::atomic<State> m_state = State::New;

    std::vector<char> m_readBuffer;
    RecvBuffer m_recvBuffer;

    std::mutex m_sendMutex; ///< guards the next two
    SendQueue m_sendQueue;
    bool m_writing = false; ///< a write is posted or in flight

    std::chrono::seconds m_receiveTimeout{ClientSettings().timeoutSecond};
    std::chrono::seconds m_heartbeatInterval{ClientSettings().keepAliveCheckSecond};
    Time m_lastSend;
    Time m_lastReceive;
    Timer m_heartbeatTimer{m_strand};
    Timer m_recvTimeoutTimer{m_strand};
};

using NetConnectionPtr = std::shared_ptr<NetConnection>;

} // namespace net
