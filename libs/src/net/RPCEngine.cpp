#include "net/RPCEngine.h"

#include "log/LogFiles.h"
#include "log/Notice.h"
#include "log/pqLog.h"
#include "net/Exceptions.h"
#include "net/LogCenterClient.h"
#include "utils/File.h"
#include "utils/ForkSafeMutex.h"
#include "utils/Gbk.h"
#include "utils/InOpenSsl.h"
#include "utils/Strings.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <stdexcept>
#include <utility>

#include <boost/asio/error.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/regex.hpp>
#include <openssl/crypto.h>
#include <openssl/ssl.h>
#include <unistd.h>

namespace net {
namespace {

constexpr char kNameServiceName[] = "NameService";
constexpr char kLogCenterName[] = "kvlogcenter";
constexpr int kAddressClientReconnectSeconds = 1;

/// How long an exiting process waits for a callback, which may be waiting for the exiting thread in its turn.
constexpr std::chrono::seconds kExitPatience{2};

thread_local bool t_isEngineThread = false;

/// OpenSSL registers its clean-up with `atexit` at its first initialisation, unless told not to, and that clean-up
/// frees what network threads still running at the exit use. So the library initialises it as it loads, before anything
/// can use it, and leaves the clean-up to the end of the process. OpenSSL's settings file is read here too, the only
/// file that a load reads: read later, it would keep waiting a fork that waits for whoever is inside OpenSSL (see
/// `utils::InOpenSsl`). The rest, its error texts and its tables, is made inside OpenSSL by whatever needs it first.
[[maybe_unused]] const int openSslReadyAtLoad =
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT | OPENSSL_INIT_LOAD_CONFIG, nullptr);

/// The error categories of Asio, which a network thread would otherwise make at its first failure.
[[maybe_unused]] const bool errorCategoriesMadeAtLoad = [] {
    for (const boost::system::error_category* category :
         {&boost::asio::error::get_misc_category(), &boost::asio::error::get_netdb_category(),
          &boost::asio::error::get_addrinfo_category(), &boost::asio::error::get_ssl_category(),
          &boost::asio::ssl::error::get_stream_category()}) {
        static_cast<void>(category);
    }
    return true;
}();

/// Held for a moment by a start while it calls what takes a lock of the C library's or of Boost's: a child forked
/// meanwhile finds that lock free. Made as the library loads, before anything can fork.
utils::ForkSafeMutex& startLock() {
    static auto* const mutex = new utils::ForkSafeMutex;
    return *mutex;
}

[[maybe_unused]] const utils::ForkSafeMutex& startLockMadeAtLoad = startLock();

void setUpLogging(const EngineSettings& settings, const utils::Configuration& configuration) {
    // Dated in every load, the watcher's too, so that no line goes to the undated file that a later start prunes.
    const utils::LogFileNames names = configuration.getInt("app", "appendDate", 0) != 0
                                          ? utils::LogFileNames::Dated
                                          : utils::LogFileNames::AsConfigured;
    const bool named = !settings.logPath.empty();
    const std::string path = named ? settings.logPath : kDefaultLogProperties;
    utils::configureLog(path, !named || settings.logWatch, names, utils::logWatchInterval());
    // log4cxx says only that it could not read the file; this says what that means for the library's lines.
    if (const std::string why = utils::whyUnreadable(utils::gbkToUtf8(path)); !why.empty()) {
        std::error_code ignored;
        const std::string where = std::filesystem::absolute(utils::gbkToUtf8(path), ignored).string();
        utils::notice(utils::ELogLevel::Info, PQ_LOG_LOCATION,
                      "cannot read the log set-up " + where + " (" + why + "), " +
                          (named ? "which logPath names" : "the default when logPath is empty") +
                          ": the log keeps the set-up it had, and has none at a process's first start");
    }
}

} // namespace

/// The engine of this process. A forked child gets one of its own, and keeps its parent's for good: that one's threads,
/// locks, conditions and loops stayed with the parent, and no use of them in the child could be sound.
std::shared_ptr<RPCEngine>*& RPCEngine::current() {
    static std::shared_ptr<RPCEngine>* engine = [] {
        utils::inForkWindow(utils::ForkWindow::EngineMade);
        // The engine behind `instance` changes in the child, so the handlers look it up each time.
        utils::atFork([] { instance()->prepareFork(); }, [] { instance()->resumeAfterFork(); },
                      [] { instance()->leaveBehind(); });
        return new std::shared_ptr<RPCEngine>(new RPCEngine);
    }();
    return engine;
}

const std::shared_ptr<RPCEngine>& RPCEngine::instance() {
    return *current();
}

RPCEngine::RPCEngine()
    : m_dispatcherLoop(std::make_unique<boost::asio::io_context>()),
      m_trafficWatch(std::make_shared<utils::CTrafficWatch>(utils::CTrafficWatch::kDefaultReportSeconds,
                                                            *m_dispatcherLoop, nullptr)),
      m_networkLoop(std::make_shared<EventLoop>()) {}

RPCEngine::~RPCEngine() = default;

void RPCEngine::start(const utils::ConfigurationPtr& configuration) {
    const EngineSettings settings = parseConfig(configuration);
    std::unique_lock life(m_lifeMutex);
    {
        const std::lock_guard lock(m_mutex);
        m_settings = settings;
    }
    setUpLogging(settings, *configuration);
    m_trafficWatch->setLogger(&utils::Logger::standard());
    installExitHandler();

    // A bad configuration fails here, before anything runs.
    if (settings.netThreadNum < 1) {
        // Nothing would ever connect, nor answer a request.
        throw std::invalid_argument(utils::formatText(
            "netThreadNum = %d in [app]: at least one network thread is needed", settings.netThreadNum));
    }
    RPCClientPtr nameService = createClient(kNameServiceName);
    RPCClientPtr logCenter = settings.isReportLogCenter ? createClient(kLogCenterName) : nullptr;
    const std::array replaced{getClient(), m_logCenter ? m_logCenter->getClient() : nullptr};

    const bool wasRunning = std::exchange(m_running, true);
    try {
        startThreads(settings);
        startThreadPools(settings);
        startNameService(std::move(nameService));
        startLogCenter(std::move(logCenter));
    } catch (...) {
        life.unlock();
        if (!wasRunning) {
            stop();
        }
        throw;
    }

    life.unlock();
    for (const RPCClientPtr& client : replaced) {
        if (client) {
            client->close();
        }
    }
}

void RPCEngine::startThreads(const EngineSettings& settings) {
    for (int i = 0; i < settings.netThreadNum; ++i) {
        const std::lock_guard lock(m_mutex);
        m_networkThreads.emplace_back([this, loop = m_networkLoop] { runNetworkThread(*loop); });
        ++m_busyNetworkThreads;
    }
    if (m_dispatcherThreads.empty()) {
        m_dispatcherLoop->restart();
    }
    // Every start adds its dispatcher threads, as it adds its network threads.
    for (int i = 0; i < settings.dispatcherThreadNum; ++i) {
        m_dispatcherThreads.emplace_back([this] {
            t_isEngineThread = true;
            const auto keepRunning = boost::asio::make_work_guard(*m_dispatcherLoop);
            runLoggingExceptions(this, "net::RPCEngine::startThreads", [this] { m_dispatcherLoop->run(); });
        });
    }
}

void RPCEngine::runNetworkThread(EventLoop& loop) {
    t_isEngineThread = true;
    loop.run();
    // Left to the end of the thread, this could meet OpenSSL's clean-up in an exiting process.
    {
        const utils::InOpenSsl inside;
        OPENSSL_thread_stop();
    }
    const std::lock_guard lock(m_mutex);
    --m_busyNetworkThreads;
    m_networkThreadEnded.notify_all();
}

void RPCEngine::startThreadPools(const EngineSettings& settings) {
    for (const auto& [name, threadCount] : settings.threadPools) {
        const auto pool = std::make_shared<utils::ThreadPool>(threadCount);
        m_threadPools[name] = pool;
        pool->start();
    }
}

void RPCEngine::startNameService(RPCClientPtr client) {
    // Without a client the other two do nothing.
    setClient(std::move(client));
    installPushHandler();
    connect([this](const bson::BSONObj& error) { onNameServiceConnected(error); });
}

void RPCEngine::onNameServiceConnected(const bson::BSONObj& error) {
    if (!error.isEmpty()) {
        return;
    }
    std::unique_lock lock(m_mutex);
    const std::vector<RegisteredServer> servers = m_registeredServers;
    // Not held while calling: a fork waits for this lock, and a call may wait for the log's thread, which may fork.
    lock.unlock();
    for (const RegisteredServer& server : servers) {
        registerServer(server.tag, server.address, SuccessCompletion());
    }
}

void RPCEngine::startLogCenter(RPCClientPtr client) {
    m_logCenter = client ? std::make_shared<CLogCenterClient>(std::move(client)) : nullptr;
    if (m_logCenter) {
        m_logCenter->start();
    }
}

void RPCEngine::stop() {
    if (const auto loop = retireNetworkLoop()) {
        loop->stop();
    }
    if (!t_isEngineThread) {
        joinRetiredThreads();
    }
}

/// The half of stopping that waits for no callback. Gives the loop that was running, to one caller only.
std::shared_ptr<EventLoop> RPCEngine::retireNetworkLoop() {
    const std::lock_guard life(m_lifeMutex);
    if (!m_running) {
        return nullptr;
    }
    auto loop = std::make_shared<EventLoop>();
    {
        const std::lock_guard lock(m_mutex);
        m_networkLoop.swap(loop);
        m_registeredServers.clear();
        std::move(m_networkThreads.begin(), m_networkThreads.end(), std::back_inserter(m_retiredThreads));
    }
    m_networkThreads.clear();

    m_dispatcherLoop->stop();
    for (std::thread& thread : std::exchange(m_dispatcherThreads, {})) {
        thread.join();
    }

    m_running = false;
    ++m_stopCount;
    m_stopped.notify_all();
    return loop;
}

void RPCEngine::join() {
    if (t_isEngineThread) {
        return;
    }
    std::unique_lock life(m_lifeMutex);
    if (!m_networkThreads.empty() || !m_dispatcherThreads.empty()) {
        m_stopped.wait(life, [this, before = m_stopCount] { return m_stopCount != before; });
    }
    life.unlock();
    joinRetiredThreads();
}

void RPCEngine::joinRetiredThreads() {
    const std::lock_guard joining(m_joinMutex);
    std::unique_lock lock(m_mutex);
    auto threads = std::exchange(m_retiredThreads, {});
    lock.unlock();
    for (std::thread& thread : threads) {
        thread.join();
    }
}

void RPCEngine::installExitHandler() {
    // Exit handlers run in reverse order. Should the host have initialised OpenSSL first, with its clean-up at exit,
    // the network threads must be out of OpenSSL before that runs. A forked child runs it too, for the threads that
    // it starts itself: the fork left the parent's behind. So it is installed at the first start, not as the library
    // loads, and under a lock that a fork waits for, so that a child never finds it half done.
    static constinit bool installed = false;
    const std::lock_guard lock(startLock());
    utils::inForkWindow(utils::ForkWindow::ExitHandler);
    if (!std::exchange(installed, true)) {
        static_cast<void>(std::atexit([] { instance()->stopAtExit(); }));
    }
}

/// Not a `stop`: that could wait for ever, and would wake a `join` whose thread might then call `exit` as well.
void RPCEngine::stopAtExit() {
    const auto started = std::chrono::steady_clock::now();
    getNetworkLoop()->abandon();
    std::unique_lock lock(m_mutex);
    const int own = t_isEngineThread ? 1 : 0;
    const bool othersDone =
        m_networkThreadEnded.wait_for(lock, kExitPatience, [&] { return m_busyNetworkThreads <= own; });
    lock.unlock();
    // What stopped loops still owe is dropped, and the piece that runs gets what is left of the patience.
    EventLoop::abandonOwedWork(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::max(kExitPatience - (std::chrono::steady_clock::now() - started), std::chrono::steady_clock::duration{})));

    const std::lock_guard life(m_lifeMutex);
    lock.lock();
    std::array groups{std::exchange(m_networkThreads, {}), std::exchange(m_retiredThreads, {})};
    lock.unlock();
    for (auto& group : groups) {
        for (std::thread& thread : group) {
            if (othersDone && thread.get_id() != std::this_thread::get_id()) {
                thread.join();
            } else {
                thread.detach();
            }
        }
    }
}

void RPCEngine::prepareFork() {
    m_mutex.lock();
    m_networkLoop->holdForFork();
}

void RPCEngine::resumeAfterFork() {
    m_networkLoop->resumeAfterFork();
    m_mutex.unlock();
}

void RPCEngine::leaveBehind() {
    // A client of the parent's that the child goes on using finds its loop stopped, and touches none of its sockets.
    m_networkLoop->leaveBehind();
    m_mutex.unlock();
    // Swapped whole, not assigned, so that a reference to the parent's, on the stack of a callback that forked, stays
    // what it was.
    std::shared_ptr<RPCEngine>* const parents = std::exchange(current(), new std::shared_ptr<RPCEngine>(new RPCEngine));
    utils::keepForGood(std::shared_ptr<const void>(parents));
}

std::shared_ptr<EventLoop> RPCEngine::getNetworkLoop() const {
    const std::lock_guard lock(m_mutex);
    return m_networkLoop;
}

RPCClientPtr RPCEngine::createClient(const std::string& name) const {
    if (name.find(':') != std::string::npos) {
        ClientSettings settings;
        settings.address = name;
        settings.reconnectSecond = kAddressClientReconnectSeconds;
        return makeClient(name, settings);
    }

    std::unique_lock lock(m_mutex);
    const auto sections = m_settings.clients;
    lock.unlock();
    for (const auto& [section, settings] : sections) {
        // Boost.Regex keeps its tables behind a lock of its own. A bad template throws from here, with its key and
        // section, which Boost's text names neither of.
        std::unique_lock regexLock(startLock());
        utils::inForkWindow(utils::ForkWindow::TagTemplate);
        boost::regex pattern;
        try {
            pattern.assign(settings.tagTemplate);
        } catch (const boost::regex_error& error) {
            throw std::runtime_error(utils::formatText("tagTemplate = %s in [%s]: not a regular expression (%s)",
                                                       settings.tagTemplate.c_str(), section.c_str(), error.what()));
        }
        const bool matches = boost::regex_match(name, pattern);
        regexLock.unlock();
        if (matches) {
            return makeClient(name, settings);
        }
    }
    PQ_LOG_FORMAT_TO(utils::Logger::root(), Error, "create client %1% error", name);
    return nullptr;
}

RPCClientPtr RPCEngine::makeClient(const std::string& name, const ClientSettings& settings) const {
    std::string host;
    std::uint16_t port = 0;
    utils::parseHostPort(settings.address, host, port);
    auto client = std::make_shared<RPCClient>(getNetworkLoop(), host, port);
    client->setClientSettings(settings);
    client->setName(name);
    return client;
}

} // namespace net
