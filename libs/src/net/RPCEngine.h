#pragma once

#include "net/RPCClient.h"
#include "net/Settings.h"
#include "net/ThreadPool.h"
#include "net/TrafficWatch.h"
#include "net/rpc_Name.h"
#include "utils/Configuration.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace net {

class CLogCenterClient;

/// The log set-up of a start whose settings name none in "logPath", looked for in the working directory.
inline constexpr char kDefaultLogProperties[] = "traderApi.log4cxx";

/// The process-wide runtime: the network threads, the clients made from the configuration, the count of remote calls.
/// It is also the client of the name service. Any thread may call any function, callbacks included.
///
/// It is never destroyed. If it is still running when the process exits, it ends its network work first. A forked
/// child has an engine of its own, new and stopped, and its parent's is neither used nor destroyed there.
class RPCEngine final : public rpc_NameService_client {
public:
    static const std::shared_ptr<RPCEngine>& instance();

    ~RPCEngine() override;

    static EngineSettings parseConfig(const utils::ConfigurationPtr& configuration);

    /// Sets up logging, starts the threads and connects to the name service and the log centre if they are configured.
    /// On a running engine it adds threads and replaces those two clients. If it throws, as it does for a "tagTemplate"
    /// that is no regular expression or a "netThreadNum" below 1, an engine that was not running is left stopped.
    void start(const utils::ConfigurationPtr& configuration);

    /// Ends every client on the network loop: on return their sockets are closed, and no callback is running or will
    /// ever run, the caller's own excepted. The engine's threads have ended too, unless the caller is one of them.
    void stop();

    /// Waits until the engine has been stopped and its threads have ended. On one of those it returns at once.
    void join();

    /// The loop to make clients on. Each `stop` uses it up and puts a fresh one in its place, for the next `start`.
    std::shared_ptr<EventLoop> getNetworkLoop() const;

    /// A new client, not yet connected. A name with a colon is an address, and gets a client that reconnects every
    /// second. Any other gets the settings of the first client section whose "tagTemplate" matches it, or null.
    RPCClientPtr createClient(const std::string& name) const;
    RPCClientPtr makeClient(const std::string& name, const ClientSettings& settings) const;

    /// Counts remote calls, their replies and what compression saves.
    const utils::CTrafficWatchPtr& getTrafficWatch() const { return m_trafficWatch; }

private:
    struct RegisteredServer {
        std::string tag;
        std::string address;
    };

    RPCEngine();

    void startThreads(const EngineSettings& settings);
    void startThreadPools(const EngineSettings& settings);
    void startNameService(RPCClientPtr client);
    void startLogCenter(RPCClientPtr client);
    void onNameServiceConnected(const bson::BSONObj& error);

    /// Stopping has three steps, and holds no lock of the engine while it waits for a callback, which may call into
    /// the engine. `retireNetworkLoop` takes the running loop and its threads out of the engine, under `m_lifeMutex`,
    /// and puts a fresh loop in place, so that a later `start` never meets the old one. Stopping that loop then waits
    /// for its callbacks. Last, the retired threads are joined, by any thread but one of theirs, which cannot join
    /// itself; `join` waits for that step too. An exiting process only asks the loop to stop (`stopAtExit`), and
    /// detaches the threads that are not out within `kExitPatience`, since a callback may be waiting for the exiting
    /// thread.
    void runNetworkThread(EventLoop& loop);
    std::shared_ptr<EventLoop> retireNetworkLoop();
    void joinRetiredThreads();

    static void installExitHandler();
    void stopAtExit();

    static std::shared_ptr<RPCEngine>*& current();

    /// Fork handlers. The child leaves the engine behind whole, with its loop counted as stopped, and starts a new one.
    /// @{
    void prepareFork();
    void resumeAfterFork();
    void leaveBehind();
    /// @}

    const std::unique_ptr<boost::asio::io_context> m_dispatcherLoop;
    const utils::CTrafficWatchPtr m_trafficWatch;

    /// Makes starts and stops take turns, and guards this group. Nobody waits for a callback while holding it.
    std::mutex m_lifeMutex;
    std::condition_variable m_stopped;
    std::uint64_t m_stopCount = 0;
    bool m_running = false;
    std::vector<std::thread> m_networkThreads;
    std::vector<std::thread> m_dispatcherThreads;
    std::shared_ptr<CLogCenterClient> m_logCenter;
    std::map<std::string, utils::ThreadPoolPtr> m_threadPools;

    /// Guards this group, and is held only for a moment.
    mutable std::mutex m_mutex;
    EngineSettings m_settings;
    std::shared_ptr<EventLoop> m_networkLoop;
    std::vector<RegisteredServer> m_registeredServers; ///< to announce again when the name service comes back
    std::vector<std::thread> m_retiredThreads;         ///< of stopped loops, not joined yet
    int m_busyNetworkThreads = 0;                      ///< of any loop
    std::condition_variable m_networkThreadEnded;

    /// Held while retired threads are joined, so that a second caller waits for them too.
    std::mutex m_joinMutex;
};

} // namespace net
