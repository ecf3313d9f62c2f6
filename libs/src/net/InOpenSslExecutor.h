#pragma once

#include "utils/ForkSafeMutex.h"
#include "utils/InOpenSsl.h"

#include <optional>
#include <type_traits>
#include <utility>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/execution.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/query.hpp>
#include <boost/asio/require.hpp>
#include <boost/asio/ssl/stream.hpp>

namespace net {

/// An executor that runs each function inside OpenSSL (see `utils::InOpenSsl`), on `Inner`. A TLS operation's handler
/// is bound to it, so that each of the operation's steps, which call OpenSSL when the socket under it or one of the
/// stream's own timers completes, runs inside; the handler itself leaves again (see `outOfOpenSsl`).
template <class Inner>
class InOpenSslExecutor {
public:
    explicit InOpenSslExecutor(Inner inner) noexcept : m_inner(std::move(inner)) {}

    template <class Property>
    auto query(const Property& property) const
        noexcept(noexcept(boost::asio::query(std::declval<const Inner&>(), property)))
            -> decltype(boost::asio::query(std::declval<const Inner&>(), property)) {
        return boost::asio::query(m_inner, property);
    }

    template <class Property>
    auto require(const Property& property) const
        -> InOpenSslExecutor<std::decay_t<decltype(boost::asio::require(std::declval<const Inner&>(), property))>> {
        return InOpenSslExecutor<std::decay_t<decltype(boost::asio::require(m_inner, property))>>(
            boost::asio::require(m_inner, property));
    }

    template <class Property>
    auto prefer(const Property& property) const
        -> InOpenSslExecutor<std::decay_t<decltype(boost::asio::prefer(std::declval<const Inner&>(), property))>> {
        return InOpenSslExecutor<std::decay_t<decltype(boost::asio::prefer(m_inner, property))>>(
            boost::asio::prefer(m_inner, property));
    }

    template <class Function>
    void execute(Function&& function) const {
        boost::asio::execution::execute(m_inner, [function = std::forward<Function>(function)]() mutable {
            const utils::InOpenSsl inside(utils::ForkWindow::TlsStep);
            std::move(function)();
        });
    }

    friend bool operator==(const InOpenSslExecutor& one, const InOpenSslExecutor& other) noexcept {
        return one.m_inner == other.m_inner;
    }
    friend bool operator!=(const InOpenSslExecutor& one, const InOpenSslExecutor& other) noexcept {
        return !(one == other);
    }

private:
    template <class>
    friend class InOpenSslExecutor;

    Inner m_inner;
};

/// The handler of a TLS operation: its steps run inside OpenSSL on `executor`, and `handler` outside.
template <class Executor, class Handler>
auto outOfOpenSsl(const Executor& executor, Handler handler) {
    return boost::asio::bind_executor(InOpenSslExecutor<Executor>(executor),
                                      [handler = std::move(handler)](auto&&... outcome) mutable {
                                          const utils::OutOfOpenSsl outside;
                                          handler(std::forward<decltype(outcome)>(outcome)...);
                                      });
}

/// The socket under a TLS stream, whose blocking reads and writes leave OpenSSL while they wait: the stream's own
/// blocking operations run inside, and call these between their steps.
template <class Socket>
class TlsTransport {
public:
    using executor_type = typename Socket::executor_type;
    using lowest_layer_type = typename Socket::lowest_layer_type;

    template <class... Arguments>
    explicit TlsTransport(Arguments&&... arguments) : m_socket(std::forward<Arguments>(arguments)...) {}

    Socket& socket() { return m_socket; }
    executor_type get_executor() noexcept { return m_socket.get_executor(); }
    lowest_layer_type& lowest_layer() { return m_socket.lowest_layer(); }
    const lowest_layer_type& lowest_layer() const { return m_socket.lowest_layer(); }

    template <class Buffers>
    std::size_t read_some(const Buffers& buffers, boost::system::error_code& error) {
        const utils::OutOfOpenSsl outside;
        return m_socket.read_some(buffers, error);
    }
    template <class Buffers>
    std::size_t write_some(const Buffers& buffers, boost::system::error_code& error) {
        const utils::OutOfOpenSsl outside;
        return m_socket.write_some(buffers, error);
    }
    template <class Buffers>
    std::size_t read_some(const Buffers& buffers) {
        const utils::OutOfOpenSsl outside;
        return m_socket.read_some(buffers);
    }
    template <class Buffers>
    std::size_t write_some(const Buffers& buffers) {
        const utils::OutOfOpenSsl outside;
        return m_socket.write_some(buffers);
    }

    template <class Buffers, class Token>
    auto async_read_some(const Buffers& buffers, Token&& token) {
        return m_socket.async_read_some(buffers, std::forward<Token>(token));
    }
    template <class Buffers, class Token>
    auto async_write_some(const Buffers& buffers, Token&& token) {
        return m_socket.async_write_some(buffers, std::forward<Token>(token));
    }

private:
    Socket m_socket;
};

/// Where a stream is inside OpenSSL as it is destroyed, so that OpenSSL frees its objects there too.
class InOpenSslAtItsEnd {
protected:
    InOpenSslAtItsEnd() = default;
    ~InOpenSslAtItsEnd() = default;

    std::optional<utils::InOpenSsl> m_inside;
};

/// A TLS stream over `Socket` whose every call into OpenSSL can be made inside `utils::InOpenSsl`: its destruction is
/// made so here, the calls of its own functions by their callers, and the steps of its asynchronous operations by
/// handlers from `outOfOpenSsl`.
template <class Socket>
class TlsStream : private InOpenSslAtItsEnd, public boost::asio::ssl::stream<TlsTransport<Socket>> {
public:
    using boost::asio::ssl::stream<TlsTransport<Socket>>::stream;
    TlsStream(const TlsStream&) = delete;
    TlsStream& operator=(const TlsStream&) = delete;
    ~TlsStream() { m_inside.emplace(utils::ForkWindow::OpenSsl); }
};

} // namespace net
