#include "net/Descriptors.h"

#include "utils/ForkSafeMutex.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace net::descriptors {
namespace {

class Listed {
public:
    static Listed& instance() {
        static auto* const listed = new Listed; // never destroyed: a socket may outlive the statics
        return *listed;
    }

    /// Asio's own `open` makes a descriptor that a spawned program inherits.
    void open(Socket& socket, ErrorCode& error) {
        const std::lock_guard lock(m_mutex);
        closeListed(socket, error);
        const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
        if (descriptor < 0) {
            error.assign(errno, boost::system::system_category());
            return;
        }
        socket.assign(Tcp::v4(), descriptor, error);
        if (error) {
            ::close(descriptor);
            return;
        }
        m_descriptors.push_back(descriptor);
    }

    /// Held across the close, so that no fork finds the socket closed in the parent and still listed.
    void close(Socket& socket, ErrorCode& error) {
        const std::lock_guard lock(m_mutex);
        closeListed(socket, error);
    }

private:
    Listed() {
        utils::atFork(nullptr, nullptr, [] { instance().closeInChild(); });
    }

    void closeListed(Socket& socket, ErrorCode& error) {
        if (socket.is_open()) {
            std::erase(m_descriptors, socket.native_handle());
        }
        socket.close(error);
    }

    /// The fork held the list, and the child has this one thread.
    void closeInChild() {
        for (const int descriptor : std::exchange(m_descriptors, {})) {
            ::close(descriptor);
        }
    }

    utils::ForkSafeMutex m_mutex;
    std::vector<int> m_descriptors;
};

/// Made as the library loads, so that no fork finds it half-built.
[[maybe_unused]] const Listed& listedAtLoad = Listed::instance();

} // namespace

void open(Socket& socket, ErrorCode& error) {
    Listed::instance().open(socket, error);
}

void connect(Socket& socket, const TcpResolver::results_type& addresses, ErrorCode& error) {
    error = boost::asio::error::not_found;
    for (const auto& address : addresses) {
        open(socket, error);
        if (!error) {
            socket.connect(address.endpoint(), error);
        }
        if (!error) {
            return;
        }
    }
}

void close(Socket& socket, ErrorCode& error) {
    Listed::instance().close(socket, error);
}

} // namespace net::descriptors
