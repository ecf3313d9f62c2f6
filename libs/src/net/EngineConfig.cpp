#include "net/RPCEngine.h"

namespace net {
namespace {

/// Reads the keys of one section into settings. A setting whose key is absent, empty or unreadable keeps its default.
class SectionReader {
public:
    SectionReader(const utils::Configuration& configuration, std::string_view section)
        : m_configuration(configuration), m_section(section) {}

    void read(std::string_view key, std::string& text) const {
        if (std::string value = m_configuration.getString(m_section, key); !value.empty()) {
            text = std::move(value);
        }
    }
    void read(std::string_view key, int& number) const { number = m_configuration.getInt(m_section, key, number); }
    void read(std::string_view key, bool& flag) const { flag = m_configuration.getInt(m_section, key, 0) == 1; }

private:
    const utils::Configuration& m_configuration;
    std::string_view m_section;
};

ServerSettings readServer(const SectionReader& section) {
    ServerSettings server;
    section.read("tag", server.tag);
    section.read("address", server.address);
    section.read("isGetdAddressFromNameServer", server.isGetdAddressFromNameServer);
    section.read("timeoutSecond", server.timeoutSecond);
    section.read("maxConnectionNum", server.maxConnectionNum);
    section.read("isAutoBind", server.isAutoBind);
    section.read("isUseSSL", server.isUseSSL);
    section.read("crtPath", server.crtPath);
    section.read("serverKeyPath", server.serverKeyPath);
    section.read("tempDhPath", server.tempDhPath);
    section.read("sslPassword", server.sslPassword);
    section.read("packageDir", server.packageDir);
    return server;
}

ClientSettings readClient(const SectionReader& section) {
    ClientSettings client;
    section.read("tagTemplate", client.tagTemplate);
    section.read("address", client.address);
    section.read("isGetdAddressFromNameServer", client.isGetdAddressFromNameServer);
    section.read("isUsedAloneIO", client.isUsedAloneIO);
    section.read("timeoutSecond", client.timeoutSecond);
    section.read("keepAliveCheckSecond", client.keepAliveCheckSecond);
    section.read("reconnectSecond", client.reconnectSecond);
    section.read("requestTimeoutSecond", client.requestTimeoutSecond);
    section.read("isUseSSL", client.isUseSSL);
    section.read("sslCaPath", client.sslCaPath);
    section.read("proxyType", client.proxy.proxyType);
    section.read("proxyIp", client.proxy.proxyIp);
    section.read("proxyPort", client.proxy.proxyPort);
    section.read("proxyNeedCheck", client.proxy.proxyNeedCheck);
    section.read("proxyUserName", client.proxy.proxyUserName);
    section.read("proxyPassword", client.proxy.proxyPassword);
    section.read("packageDir", client.packageDir);
    return client;
}

} // namespace

EngineSettings RPCEngine::parseConfig(const utils::ConfigurationPtr& configuration) {
    EngineSettings settings;
    const SectionReader app(*configuration, "app");
    app.read("appName", settings.appName);
    app.read("netThreadNum", settings.netThreadNum);
    app.read("dispatcherThreadNum", settings.dispatcherThreadNum);
    app.read("logPath", settings.logPath);
    settings.logWatch = configuration->getInt("app", "logWatch", 1) != 0;
    settings.reportSeconds = configuration->getInt("app", "reportSeconds", -1);
    app.read("serverDeployType", settings.serverDeployType);
    app.read("isUseZookeeper", settings.isUseZookeeper);
    app.read("zkRunningDir", settings.zkRunningDir);
    app.read("hostip", settings.hostip);
    app.read("zkserver", settings.zkserver);
    app.read("debugmodel", settings.debugmodel);
    app.read("clientLatestVersion", settings.clientLatestVersion);
    app.read("isReportLogCenter", settings.isReportLogCenter);

    for (const std::string& name : configuration->getSections()) {
        if (name.starts_with("server")) {
            const ServerSettings server = readServer({*configuration, name});
            settings.servers[server.tag] = server;
        } else if (name.starts_with("client")) {
            settings.clients[name] = readClient({*configuration, name});
        }
    }
    for (const std::string& pool : configuration->getKeys("threadPools")) {
        settings.threadPools[pool] = configuration->getInt("threadPools", pool, 0);
    }
    return settings;
}

} // namespace net
