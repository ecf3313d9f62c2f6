#include "standin/OfflineClient.h"

#include "net/NetSocket.h"
#include "net/RPCConnection.h"

namespace standin {
namespace {

using net::ErrorCode;

class NullSocket final : public net::NetSocket {
public:
    explicit NullSocket(const net::StrandPtr& strand) : m_strand(strand), m_unopened(strand->executor().asio) {}

    void cancel(ErrorCode&) override {}
    void close(ErrorCode&) override {}
    void shutdown(net::TcpSocket::shutdown_type, ErrorCode&) override {}
    void asyncReadSome(std::span<char>, TransferHandler) override {}
    void asyncWrite(std::string_view bytes, TransferHandler handler) override { handler({}, bytes.size()); }
    void asyncConnect(const net::ProxySettings&, const std::string&, std::uint16_t, ConnectHandler handler) override {
        handler({});
    }
    void connect(const net::ProxySettings&, const std::string&, std::uint16_t, ErrorCode&) override {}
    std::size_t write(std::string_view bytes) override { return bytes.size(); }
    net::Tcp::endpoint localEndpoint() override { return {net::Tcp::v4(), 1}; }
    net::Tcp::endpoint remoteEndpoint() override { return {net::Tcp::v4(), 2}; }
    net::TcpSocket& lowestLayer() override { return m_unopened; }
    std::size_t readSome(std::span<char>, ErrorCode&) override { return 0; }

private:
    net::StrandPtr m_strand;
    net::TcpSocket m_unopened;
};

} // namespace

OfflineClient::OfflineClient() : RPCClient(std::make_shared<net::EventLoop>(), "nowhere", 1) {}

void OfflineClient::poll() {
    m_strand->loop().context().poll();
}

// Received bytes and the loss are handled on the strand, where a socket's completions would arrive and where debug
// builds check that callbacks run. The hop costs a turn of the loop, which the benchmark would count as the library's,
// so release builds, with one thread and nothing to check, hand the bytes over directly.
void OfflineClient::receive(std::span<const char> bytes) {
#ifdef NDEBUG
    getConnection()->onData({bytes.data(), bytes.size()});
#else
    m_strand->schedule([connection = getConnection(), bytes] { connection->onData({bytes.data(), bytes.size()}); });
    poll();
#endif
}

void OfflineClient::hangUp() {
    m_strand->schedule([connection = getConnection()] { connection->close(boost::asio::error::connection_reset); });
    poll();
    m_strand->loop().stop();
}

std::shared_ptr<net::NetSocket> OfflineClient::makeSocket(const net::ClientSettings& /*settings*/) {
    return std::make_shared<NullSocket>(m_strand);
}

} // namespace standin
