#pragma once

#include <limits>
#include <map>
#include <string>

// Every member is named after the configuration key that fills it; docs/configuration.md lists them.

namespace net {

/// How the TCP connection to a server is opened.
struct ProxySettings {
    static constexpr int kDirect = 0;
    static constexpr int kHttp = 1;
    static constexpr int kSocks4 = 2;
    static constexpr int kSocks5 = 3;

    int proxyType = kDirect;
    std::string proxyIp; ///< a name or an address
    int proxyPort = 0;
    bool proxyNeedCheck = false; ///< SOCKS5 only: log in with the user name and password
    std::string proxyUserName;
    std::string proxyPassword;
};

/// One logical connection to one server. An interval or time-out of 0 or less switches its feature off.
struct ClientSettings {
    std::string tagTemplate; ///< a regular expression for the client names that these settings serve
    std::string address;     ///< "host:port"
    bool isGetdAddressFromNameServer = false;
    bool isUsedAloneIO = false;
    int timeoutSecond = 600;        ///< silence after which the connection counts as lost
    int keepAliveCheckSecond = 5;   ///< heartbeat interval
    int reconnectSecond = -1;       ///< pause before the next attempt
    int requestTimeoutSecond = 600; ///< for blocking calls only
    bool isUseSSL = false;
    std::string sslCaPath;
    ProxySettings proxy;
    std::string packageDir; ///< where received bytes are dumped; empty for no dump
};

/// A "server" section. Deployments share one file between clients and servers; this library only reads it.
struct ServerSettings {
    std::string tag;
    std::string address;
    bool isGetdAddressFromNameServer = false;
    int timeoutSecond = 600;
    int maxConnectionNum = std::numeric_limits<int>::max();
    bool isAutoBind = false;
    bool isUseSSL = false;
    std::string crtPath;
    std::string serverKeyPath;
    std::string tempDhPath;
    std::string sslPassword;
    std::string packageDir;
};

/// The settings of the process-wide engine.
struct EngineSettings {
    int netThreadNum = 1;
    int dispatcherThreadNum = 1;
    std::string appName;
    std::string logPath;
    bool logWatch = true;
    int reportSeconds = 60;
    std::string clientLatestVersion = "0.0.0.0000";
    bool isReportLogCenter = false;
    std::map<std::string, ServerSettings> servers; ///< by tag
    std::map<std::string, ClientSettings> clients; ///< by section name
    std::map<std::string, int> threadPools;        ///< thread counts by pool name
    bool isUseZookeeper = false;
    std::string hostip;
    std::string zkRunningDir;
    std::string zkserver;
    bool debugmodel = false;
    int serverDeployType = 0;
};

} // namespace net
