#pragma once

#include "bson/BSONObj.h"
#include "standin/Certificate.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

struct ssl_st;

// The far end of a connection, played step by step on the test's thread. It is made of plain system calls and shares no
// code with the runtime. A step that fails or takes too long throws.

namespace net::test {

inline constexpr int kRpc = 3;
inline constexpr int kPush = 4;

/// The bytes of a package.
std::string package(int type, std::uint32_t sequence, std::string_view body, int flags = 0);
std::string response(std::uint32_t sequence, const bson::BSONObj& params, int status = 0);
std::string push(const std::string& method, const bson::BSONObj& params = {});

struct Package {
    std::uint32_t sequence;
    int type;
    int flags;
    std::string body;

    /// The body, uncompressed as the flags say.
    bson::BSONObj document() const;
};

class Descriptor {
public:
    explicit Descriptor(int number = -1) : m_number(number) {}
    Descriptor(Descriptor&& other) noexcept : m_number(std::exchange(other.m_number, -1)) {}
    Descriptor& operator=(Descriptor other) noexcept {
        std::swap(m_number, other.m_number);
        return *this;
    }
    ~Descriptor();

    operator int() const { return m_number; }

private:
    int m_number;
};

class Peer {
public:
    explicit Peer(Descriptor socket);

    /// Plays the server's side of the handshake. False if the client breaks it off.
    bool startTls(const standin::Certificates& certificates);

    std::string read(std::size_t count);
    Package readPackage();

    void write(std::string_view bytes);
    /// Each byte travels alone, with a pause after it.
    void trickle(std::string_view bytes, std::chrono::milliseconds pause = std::chrono::milliseconds(1));

    /// Reads and drops until the client closes. False if it never does.
    bool seesClose();

    void close();
    /// Closes with a TCP reset.
    void reset();

private:
    long readSome(char* to, std::size_t count);

    Descriptor m_socket;
    std::shared_ptr<ssl_st> m_tls;
};

/// A port on loopback. It refuses connections until it listens.
class Port {
public:
    Port();

    void listen();
    Peer accept();
    /// Whether a client is waiting to be accepted, or comes within that time.
    bool hasCaller(std::chrono::milliseconds within = {}) const;
    /// Whether anybody, here or in another process, listens on it.
    bool isListening() const;

    std::uint16_t number() const { return m_number; }
    std::string address() const { return "127.0.0.1:" + std::to_string(m_number); }

private:
    Descriptor m_socket;
    std::uint16_t m_number = 0;
};

struct Listener : Port {
    Listener() { listen(); }
};

} // namespace net::test
