/*
 * Speaks the wire format directly over TLS, with Asio and zlib doing the work. The constructor
 * connects, shakes hands and queues the first read before it starts the thread that runs the loop;
 * from then on the stream and its buffers belong to that thread. A request is compressed and
 * numbered on the caller's thread, then posted to the loop, which writes it at once or after the
 * write in progress. Incoming bytes gather until a package is whole; it is inflated if need be and
 * then counted in `answers`.
 */
#include "bench/BareClient.h"

#include "bench/Placement.h"

#include <array>
#include <stdexcept>
#include <thread>
#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/endian/buffers.hpp>
#include <zlib.h>

namespace bench {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using ErrorCode = boost::system::error_code;

// The endian buffers have an alignment of one byte, so the struct is 12 bytes without padding and
// may lie at any offset in `received`. The length counts the header as well as the body.
struct Header {
    boost::endian::big_uint32_buf_t length{};
    boost::endian::big_uint32_buf_t sequence{};
    boost::endian::big_uint16_buf_t type{3};
    boost::endian::big_uint16_buf_t compression{2};
};

/// The low bits of the flags word name the compression; the stand-in answers this client's requests with zlib.
constexpr unsigned kMethodBits = 0x7;
constexpr unsigned kZlib = 1;
constexpr unsigned kZlibSticky = 2;
/// Room for the largest answer the stand-in gives this client, an order's acknowledgement, many times over.
constexpr std::size_t kInflatedRoom = 64 * 1024;

} // namespace

struct BareClient::State {
    explicit State(Answers& counter) : answers(counter) {}

    // Keeps one read pending by queuing the next from the handler. After an error none is queued,
    // so a thread waiting for more answers leaves through the timeout in `Answers::waitFor`.
    void read() {
        stream.async_read_some(asio::buffer(chunk), [this](ErrorCode error, std::size_t size) {
            if (!error) {
                received.append(chunk.data(), size);
                countPackages();
                read();
            }
        });
    }

    // Takes every whole package off the front and keeps the rest for the next read. With 70 bytes
    // received and packages of 40 and 60, the first is counted, 30 bytes remain, and the second
    // waits for its other 30.
    void countPackages() {
        std::size_t at = 0;
        while (received.size() - at >= sizeof(Header)) {
            const Header& header = *reinterpret_cast<const Header*>(&received[at]);
            const std::size_t length = header.length.value();
            if (received.size() - at < length) {
                break;
            }
            if (const unsigned method = header.compression.value() & kMethodBits;
                method == kZlib || method == kZlibSticky) {
                inflate(std::string_view(&received[at + sizeof(Header)], length - sizeof(Header)));
            }
            at += length;
            // Counted after inflating, so that the time of an answer includes it.
            answers.add();
        }
        received.erase(0, at);
    }

    /// A server answers a sticky request with the same method, and the answer is only there to read once inflated.
    void inflate(std::string_view body) {
        inflateReset(&inflater);
        inflater.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
        inflater.avail_in = body.size();
        inflater.next_out = reinterpret_cast<Bytef*>(inflated.data());
        inflater.avail_out = inflated.size();
        if (::inflate(&inflater, Z_FINISH) != Z_STREAM_END) {
            throw std::runtime_error("an answer that does not inflate");
        }
    }

    /// What is queued during one write goes out together in the next.
    void write() {
        // A non-empty `writing` means that a write is in progress, and its buffer must not change
        // until the handler runs. New requests therefore gather in `queued`.
        if (writing.empty() && !queued.empty()) {
            writing.swap(queued);
            asio::async_write(stream, asio::buffer(writing), [this](ErrorCode, std::size_t) {
                writing.clear();
                write();
            });
        }
    }

    Answers& answers;
    asio::io_context loop{1};
    asio::ssl::context tls{asio::ssl::context::tls_client};
    asio::ssl::stream<tcp::socket> stream{loop, tls};
    std::thread thread;

    std::array<char, 64 * 1024> chunk{};
    std::string received;
    std::string queued;
    std::string writing;

    // Used only by the thread that calls `send`, while `inflater` belongs to the network thread;
    // so neither needs a lock.
    z_stream deflater{};
    z_stream inflater{};
    std::array<char, kInflatedRoom> inflated{};
    std::uint32_t lastSequence = 0;
};

BareClient::BareClient(std::uint16_t port, const char* authorityFile) : m_state(std::make_unique<State>(answers)) {
    deflateInit(&m_state->deflater, Z_DEFAULT_COMPRESSION);
    inflateInit(&m_state->inflater);
    m_state->tls.load_verify_file(authorityFile);
    m_state->stream.set_verify_mode(asio::ssl::verify_peer);
    m_state->stream.lowest_layer().connect({asio::ip::address_v4::loopback(), port});
    m_state->stream.lowest_layer().set_option(tcp::no_delay(true));
    m_state->stream.handshake(asio::ssl::stream_base::client);
    // Queued before the thread starts, since `run` returns at once when the loop has no work.
    m_state->read();
    m_state->thread = std::thread([&loop = m_state->loop] {
        takePlace(Role::Network);
        loop.run();
    });
}

BareClient::~BareClient() {
    // The thread must have ended before the inflater and the buffers it uses are released.
    m_state->loop.stop();
    m_state->thread.join();
    deflateEnd(&m_state->deflater);
    inflateEnd(&m_state->inflater);
}

void BareClient::send(std::string_view body) {
    z_stream& deflater = m_state->deflater;
    // Room for the worst case lets a single `deflate` call finish the body.
    std::string package(sizeof(Header) + compressBound(body.size()), '\0');
    deflateReset(&deflater);
    deflater.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    deflater.avail_in = body.size();
    deflater.next_out = reinterpret_cast<Bytef*>(&package[sizeof(Header)]);
    deflater.avail_out = package.size() - sizeof(Header);
    deflate(&deflater, Z_FINISH);
    package.resize(sizeof(Header) + deflater.total_out);

    Header& header = *new (package.data()) Header;
    header.length = package.size();
    header.sequence = ++m_state->lastSequence;
    asio::post(m_state->loop, [&state = *m_state, package = std::move(package)] {
        state.queued += package;
        state.write();
    });
}

} // namespace bench
