// Creating, starting and stopping the API object.

#include "implement/KvTraderApiImp.h"

#include "implement/TextField.h"
#include "net/RPCEngine.h"
#include "records/Registration.h"
#include "utils/Constants.h"
#include "utils/MachineInfo.h"
#include "utils/Notice.h"
#include "utils/Sleep.h"
#include "utils/Strings.h"
#include "utils/pqLog.h"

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

/// Why a file that is there gives nothing; empty when it can be read.
std::string whyUnreadable(const char* path) {
    const std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(path, "r"), std::fclose);
    if (file == nullptr || (std::fgetc(file.get()) == EOF && std::ferror(file.get()) != 0)) {
        return std::generic_category().message(errno);
    }
    return {};
}

/// The settings of the configuration file; all defaults when there is none, and then `found` is false. A file that
/// cannot be read counts as empty, and `unreadable` says why.
utils::ConfigurationPtr loadConfiguration(bool& found, std::string& unreadable) {
    auto configuration = std::make_shared<utils::Configuration>(kConfigPath, /*lowerCaseNames=*/true);
    std::error_code ignored;
    found = std::filesystem::exists(kConfigPath, ignored);
    if (found) {
        unreadable = whyUnreadable(kConfigPath);
        configuration->load();
    }
    return configuration;
}

} // namespace

KvTraderApi* KvTraderApi::createKvTraderApi(const char* address) {
    try {
        return new KvTraderApiImplement(address);
    } catch (const std::exception&) {
        return nullptr;
    }
}

KvTraderApiImplement::KvTraderApiImplement(const char* address)
    : m_strAddress(orEmpty(address)), m_strMac(utils::getMacAddress()) {}

KvTraderApiImplement::~KvTraderApiImplement() {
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
    bool configurationFound = false;
    std::string unreadable;
    const utils::ConfigurationPtr configuration = loadConfiguration(configurationFound, unreadable);
    // These lines also go to the standard error stream whenever the log would take them nowhere, as it does before
    // the first start of a process, or after one that found no logging set-up.
    if (m_pCallback == nullptr) {
        utils::notice(utils::ELogLevel::Fatal, PQ_LOG_LOCATION, "callback is null.");
        return false;
    }
    net::RPCEngine::instance()->start(configuration);
    // Only now, at the first start, does the log have somewhere to go.
    std::error_code ignored;
    const std::string path = std::filesystem::absolute(kConfigPath, ignored).string();
    if (!configurationFound) {
        utils::notice(utils::ELogLevel::Info, PQ_LOG_LOCATION,
                      utils::formatText("KvTraderApiImplement::init fail, wrong configPath: %s", path.c_str()));
    } else if (!unreadable.empty()) {
        utils::notice(utils::ELogLevel::Info, PQ_LOG_LOCATION,
                      utils::formatText("KvTraderApiImplement::init fail, cannot read configPath: %s (%s)",
                                        path.c_str(), unreadable.c_str()));
    }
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

void KvTraderApiImplement::registerDataTypes() {
    pqservice::registerAllTypes();
}

void KvTraderApiImplement::connectSlots() {
    const auto bind = [this](auto& signal, auto slot) {
        m_slots.emplace_back(signal.connect(std::bind_front(slot, this)));
    };
    bind(m_sigLoginStatus, &KvTraderApiImplement::onPushLoginStatus);
    bind(m_sigDeliveryStatus, &KvTraderApiImplement::onPushDeliveryStatus);
    bind(m_sigData, &KvTraderApiImplement::onPushData);
    bind(m_sigDatas, &KvTraderApiImplement::onPushDatas);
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
        m_slots.clear();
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
