// Creating, starting and stopping the API object.

#include "implement/KvTraderApiImp.h"

#include "implement/TextField.h"
#include "log/Notice.h"
#include "log/pqLog.h"
#include "net/RPCEngine.h"
#include "records/Registration.h"
#include "utils/Constants.h"
#include "utils/File.h"
#include "utils/Gbk.h"
#include "utils/MachineInfo.h"
#include "utils/Sleep.h"
#include "utils/Strings.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

namespace kvi {
namespace {

constexpr char kConfigPath[] = "../config/traderApi.ini";
constexpr char kAuthorityPath[] = "../config/server.crt";
constexpr int kDefaultReconnectSeconds = 3;

/// How long `release` lets outstanding replies come in.
constexpr double kReleaseWaitSeconds = 5;

/// The settings of the configuration file; all defaults when there is none, and then `found` is false. A file that
/// cannot be read counts as empty, and `unreadable` says why.
utils::ConfigurationPtr loadConfiguration(bool& found, std::string& unreadable) {
    auto configuration = std::make_shared<utils::Configuration>(kConfigPath, /*lowerCaseNames=*/true);
    std::error_code ignored;
    found = std::filesystem::exists(kConfigPath, ignored);
    if (found) {
        unreadable = utils::whyUnreadable(kConfigPath);
        configuration->load();
    }
    return configuration;
}

/// A path as a user can find it, from the root.
std::string findable(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::absolute(path, ignored).lexically_normal().string();
}

/// What a start without settings says. The log keeps the line it has always had for a missing file, whose "fail" is
/// about the file alone; the plain words that follow it are also what the standard error stream gets when the log
/// would put them nowhere. A default log set-up that cannot be read has had its line already.
void tellOfDefaults(const std::string& unreadable) {
    std::error_code ignored;
    const std::filesystem::path path = std::filesystem::absolute(kConfigPath, ignored);
    std::string what;
    if (unreadable.empty()) {
        PQ_LOG(Info, "KvTraderApiImplement::init fail, wrong configPath: %s", path.string().c_str());
        what = "no settings file at " + path.lexically_normal().string();
    } else {
        what = "cannot read the settings file " + path.lexically_normal().string() + " (" + unreadable + ")";
    }
    what += ": taking the defaults";
    if (utils::whyUnreadable(net::kDefaultLogProperties).empty()) {
        what += ", and the log set-up from " + findable(net::kDefaultLogProperties);
    }
    utils::notice(utils::ELogLevel::Info, PQ_LOG_LOCATION, what);
}

/// A log set-up that was read but gives the library's lines no appender would lose the whole session's log without a
/// word. One that could not be read has had its line already.
void tellOfALogThatGoesNowhere(const utils::ConfigurationPtr& configuration) {
    const std::string named = net::RPCEngine::parseConfig(configuration).logPath;
    const std::string path = utils::gbkToUtf8(named.empty() ? net::kDefaultLogProperties : named);
    if (utils::whyUnreadable(path).empty()) {
        utils::noticeIfUnlogged("the log set-up " + findable(path) +
                                " gives the library's lines no appender, neither on logger PQStdFile nor, through "
                                "additivity, on the root logger: this session logs nothing");
    }
}

/// Every connect reads the authority file, and fails while it cannot: said once at the start, with a path that the user
/// can find, as the connects' own lines give it relative to the working directory.
void tellOfAMissingAuthority() {
    if (const std::string why = utils::whyUnreadable(kAuthorityPath); !why.empty()) {
        utils::notice(utils::ELogLevel::Warn, PQ_LOG_LOCATION,
                      "cannot read the authority file " + findable(kAuthorityPath) + " (" + why +
                          "): every connect fails until it holds the authority that signed the server's certificate");
    }
}

/// Every API object of the process, for a forked child to make copies of them: the parent's threads and connections
/// did not come along.
class Objects : public utils::Roster<KvTraderApiImplement, utils::ForkSafeMutex> {
public:
    static Objects& instance() {
        static auto* const objects = new Objects; // never destroyed: an object may outlive the statics
        return *objects;
    }

private:
    Objects() {
        utils::atFork(nullptr, nullptr, [] { instance().copyInChild(); });
    }

    /// The child has this one thread, so nobody changes the list meanwhile.
    void copyInChild() {
        if (m_members.empty()) {
            return; // as in a child that log4cxx forks to compress a file, and that runs gzip at once
        }
        const auto stoppedLoop = std::make_shared<net::EventLoop>();
        stoppedLoop->requestStop();
        for (KvTraderApiImplement* object : m_members) {
            object->becomeCopyInChild(stoppedLoop);
        }
    }
};

/// Made as the library loads, so that no fork finds it half-built.
[[maybe_unused]] const Objects& objectsMadeAtLoad = Objects::instance();

/// What a start, a login or an order would otherwise make the first time, made as the library loads, before any
/// thread of the host can call `init`. A fork that caught a thread halfway through making one of these would leave
/// the child waiting for it forever: the registered records, the engine and the loggers. The texts of this machine are
/// read when first asked for instead, since a read is no work for a load, and a fork cannot catch them halfway.
[[maybe_unused]] const bool builtAtLoad = [] {
    pqservice::registerAllTypes();
    static_cast<void>(net::RPCEngine::instance());
    static_cast<void>(utils::Logger::standard());
    static_cast<void>(utils::Logger::root());
    return true;
}();

} // namespace

KvTraderApi* KvTraderApi::createKvTraderApi(const char* address) {
    try {
        return new KvTraderApiImplement(address);
    } catch (const std::exception&) {
        return nullptr;
    }
}

KvTraderApiImplement::KvTraderApiImplement(const char* address)
    : m_strAddress(orEmpty(address)), m_strMac(utils::getMacAddress()) {
    Objects::instance().enlist(*this);
}

KvTraderApiImplement::~KvTraderApiImplement() {
    Objects::instance().delist(*this);
    // Without a `release`, the client still holds completions that point here.
    if (m_client) {
        net::runLoggingExceptions(this, "kvi::KvTraderApiImplement::~KvTraderApiImplement", [&] { m_client->close(); });
    }
}

void KvTraderApiImplement::setCallback(KvTraderApiCallback* callback) {
    m_pCallback = callback;
}

bool KvTraderApiImplement::hasCallback() const {
    if (m_pCallback == nullptr) {
        PQ_LOG(Fatal, "callback is null");
        return false;
    }
    return true;
}

bool KvTraderApiImplement::init() {
    bool started = false;
    if (!m_bInited.exchange(true)) {
        net::runLoggingExceptions(this, "kvi::KvTraderApiImplement::init", [&] {
            try {
                started = start();
            } catch (const abi::__forced_unwind&) {
                throw;
            } catch (...) {
                // Logged on the way out, where the log may have nowhere to put it.
                utils::noticeIfUnlogged("init failed: " + net::currentExceptionText());
                throw;
            }
        });
    }
    return started;
}

bool KvTraderApiImplement::start() {
    // These lines also go to the standard error stream whenever the log would take them nowhere, as it does before
    // the first start of a process, or after one that found no logging set-up.
    if (m_bCopy) {
        utils::notice(utils::ELogLevel::Error, PQ_LOG_LOCATION,
                      "init fail: this object was made before the process forked, and belongs to the parent; make "
                      "and start one of this process's own");
        return false;
    }
    bool configurationFound = false;
    std::string unreadable;
    const utils::ConfigurationPtr configuration = loadConfiguration(configurationFound, unreadable);
    if (m_pCallback == nullptr) {
        utils::notice(utils::ELogLevel::Fatal, PQ_LOG_LOCATION, "callback is null.");
        return false;
    }
    net::RPCEngine::instance()->start(configuration);
    // Only now, at the first start, does the log have somewhere to go.
    tellOfALogThatGoesNowhere(configuration);
    if (!configurationFound || !unreadable.empty()) {
        tellOfDefaults(unreadable);
    }
    tellOfAMissingAuthority();
    // Asks the system about this machine now rather than at the first login: a fork that caught a thread halfway
    // through would leave the child waiting for it forever.
    static_cast<void>(machineSummary({}));
    m_bStarted = true;
    m_bWasStarted = true;
    m_bReleased = false;
    attach(createClient(*configuration));
    return true;
}

void KvTraderApiImplement::attach(std::shared_ptr<net::RPCClient> client) {
    registerDataTypes();
    connectSlots();
    m_client = std::move(client);
    installPushHandler();
    m_client->asyncCallPersistent(
        utils::kConnectMethod, {},
        [this](const bson::BSONObj& /*reply*/, const bson::BSONObj& errorInfo, bool) { onConnected(errorInfo); });
}

void KvTraderApiImplement::becomeCopyInChild(const std::shared_ptr<net::EventLoop>& stoppedLoop) {
    m_bCopy = true;
    m_bStarted = false;
    m_bWasStarted = false;
    // The signals may be in use on a thread of the parent's, so the slots are let go of without a word to them.
    for (boost::signals2::scoped_connection& slot : m_slots) {
        static_cast<void>(slot.release());
    }
    m_slots.clear();
    // The strand's tables have no lock: a thread of the parent's may have been halfway through a change.
    utils::keepForGood(std::exchange(m_mapPendingOrders, {}));
    utils::keepForGood(std::exchange(m_mapReportedCommands, {}));
    if (m_client) {
        utils::keepForGood(std::exchange(m_client, nullptr));
        m_client = std::make_shared<net::RPCClient>(stoppedLoop, std::string(), 0);
    }
}

void KvTraderApiImplement::registerDataTypes() {
    pqservice::registerAllTypes();
}

void KvTraderApiImplement::connectSlots() {
    std::vector<boost::signals2::scoped_connection> slots;
    const auto bind = [this, &slots](auto& signal, auto slot) {
        slots.emplace_back(signal.connect(std::bind_front(slot, this)));
    };
    bind(m_sigLoginStatus, &KvTraderApiImplement::onPushLoginStatus);
    bind(m_sigDeliveryStatus, &KvTraderApiImplement::onPushDeliveryStatus);
    bind(m_sigData, &KvTraderApiImplement::onPushData);
    bind(m_sigDatas, &KvTraderApiImplement::onPushDatas);
    // Swapped in under the lock, so that a fork finds the list whole; the earlier slots are let go of outside it.
    const std::lock_guard lock(m_mutex);
    m_slots.swap(slots);
}

std::shared_ptr<net::RPCClient> KvTraderApiImplement::createClient(const utils::Configuration& configuration) const {
    std::string host;
    std::uint16_t port = 0;
    utils::parseHostPort(m_strAddress, host, port);
    PQ_LOG(Info, "KvTraderApiImplement::init, address: %s.", m_strAddress.c_str());

    net::ClientSettings settings;
    settings.reconnectSecond = configuration.getInt("app", "reconnectSecond", kDefaultReconnectSeconds);
    settings.address = host + ":" + std::to_string(port);
    settings.isUseSSL = true;
    settings.sslCaPath = kAuthorityPath;

    auto client = std::make_shared<net::RPCClient>(net::RPCEngine::instance()->getNetworkLoop(), host, port);
    client->setClientSettings(settings);
    return client;
}

void KvTraderApiImplement::onConnected(const bson::BSONObj& errorInfo) {
    if (!hasCallback()) {
        return;
    }
    if (errorInfo.isEmpty()) {
        PQ_LOG(Info, "connect success");
        notify(&KvTraderApiCallback::onConnected, true, "");
    } else {
        const std::string why = errorInfo.toString();
        PQ_LOG(Info, "connect false. errorMsg: %s", why.c_str());
        notify(&KvTraderApiCallback::onConnected, false, why.c_str());
    }
}

void KvTraderApiImplement::release() {
    // An object that is not running leaves the engine alone: another one may be using it.
    if (!m_bStarted.exchange(false)) {
        m_bInited = false;
        utils::flushLog();
        return;
    }
    net::runLoggingExceptions(this, "kvi::KvTraderApiImplement::release", [this] {
        utils::sleepSeconds(kReleaseWaitSeconds);
        m_bReleased = true;
        std::unique_lock lock(m_mutex);
        auto slots = std::exchange(m_slots, {});
        lock.unlock();
        slots.clear();
        if (m_client) {
            m_client->close();
        }
        m_bInited = false;
        // This wakes a `join` on another thread, which may then delete the object: no member is touched from here on.
        net::RPCEngine::instance()->stop();
    });
    // The application may end the process without an exit once this returns.
    utils::flushLog();
}

void KvTraderApiImplement::join() {
    if (m_bWasStarted) {
        net::runLoggingExceptions(this, "kvi::KvTraderApiImplement::join", [] { net::RPCEngine::instance()->join(); });
    }
}

} // namespace kvi
