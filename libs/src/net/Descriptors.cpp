#include "net/Descriptors.h"

#include "utils/ForkSafeMutex.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include <unistd.h>

namespace net::descriptors {
namespace {

class Listed {
public:
    static Listed& instance() {
        static auto* const listed = new Listed; // never destroyed: a socket may outlive the statics
        return *listed;
    }

    void open(Socket& socket, ErrorCode& error) {
        const std::lock_guard lock(m_mutex);
        socket.open(Tcp::v4(), error);
        add(socket);
    }

    void enlist(Socket& socket) {
        const std::lock_guard lock(m_mutex);
        add(socket);
    }

    /// Held across the close, so that no fork finds the socket closed in the parent and still listed.
    void close(Socket& socket, ErrorCode& error) {
        const std::lock_guard lock(m_mutex);
        if (socket.is_open()) {
            std::erase(m_descriptors, socket.native_handle());
        }
        socket.close(error);
    }

private:
    Listed() {
        utils::atFork(nullptr, nullptr, [] { instance().closeInChild(); });
    }

    void add(Socket& socket) {
        if (socket.is_open() && std::ranges::find(m_descriptors, socket.native_handle()) == m_descriptors.end()) {
            m_descriptors.push_back(socket.native_handle());
        }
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

void enlist(Socket& socket) {
    Listed::instance().enlist(socket);
}

void close(Socket& socket, ErrorCode& error) {
    Listed::instance().close(socket, error);
}

} // namespace net::descriptors
