#pragma once

#include "log/pqLog.h"
#include "net/Mailbox.h"
#include "net/RPCEngine.h"
#include "net/ScriptedPeer.h"
#include "net/Sockets.h"
#include "support/Bytes.h"
#include "support/Files.h"

#include <future>
#include <string>

#include <gmock/gmock.h>

namespace net::test {

using bson::BSONObj;
using support::doc;
using testing::HasSubstr;

/// The arguments of one callback.
struct Outcome {
    BSONObj result;
    BSONObj error;
    bool first = true;

    friend bool operator==(const Outcome&, const Outcome&) = default;
    friend void PrintTo(const Outcome& outcome, std::ostream* out) {
        *out << outcome.result.toString() << ", error " << outcome.error.toString() << ", first " << outcome.first;
    }
};

inline Outcome succeeded(const BSONObj& result = {}, bool first = true) {
    return {result, {}, first};
}

inline Outcome failed(const BSONObj& error, bool first = true) {
    return {{}, error, first};
}

inline BSONObj netError(const std::string& text) {
    return doc({{"error", text}, {"isNetError", true}});
}

/// The error object of 200000.
BSONObj notConnected();

struct Outcomes : Mailbox<Outcome> {
    RPCCallback callback() const;
};

/// What a blocking call throws, or the empty object.
template <class Call>
BSONObj errorOf(Call call) {
    try {
        call();
        return {};
    } catch (const BSONObj& error) {
        return error;
    }
}

inline bool trust(bool preverified, x509_store_ctx_st* /*chain*/, std::string& /*report*/) {
    return preverified;
}

/// A client whose TLS handshakes have less time than the usual ten seconds.
struct Impatient : RPCClient {
    Impatient(const RPCEngine& engine, std::uint16_t port, std::chrono::milliseconds limit,
              VerifyCallback check = &trust)
        : RPCClient(engine.getNetworkLoop(), "127.0.0.1", port), handshakeLimit(limit), verify(check) {}

    std::shared_ptr<NetSocket> makeSocket(const ClientSettings& settings) override {
        return makeSSLSocket(m_strand, settings.sslCaPath, verify, handshakeLimit);
    }

    const std::chrono::milliseconds handshakeLimit;
    const VerifyCallback verify;
};

/// A running engine that logs to a file, a server for the test to play, and a client for it.
class RuntimeTest : public testing::Test {
protected:
    void SetUp() override { startEngine(); }
    void TearDown() override { engine->stop(); }

    /// `more` goes on in the section "app" of the configuration.
    void startEngine(const std::string& more = "netThreadNum = 4") const;
    static std::string log() {
        utils::flushLog();
        return support::readFile("net.log");
    }

    void useTls();

    /// Makes `client` from `settings` and starts its persistent connect, which reports to `connects`.
    void startClient();
    /// Takes the next connection, and waits until the client has reported it.
    Peer acceptClient();
    Peer connect();

    /// Returns when the client has handled all that the peer wrote before.
    static void roundTrip(Peer& peer);
    /// Returns when the client's strand has run all that was queued before.
    void drainStrand() const;
    /// Once the client's loop has stopped: returns when all the work owed before has been run and let go.
    void settleOwedWork() const;

    /// Starts the engine with one network thread and keeps that busy, so that what is queued on the loop stays there
    /// until `stopWhileHeld` stops the engine, which destroys it.
    void startHeldEngine();
    void stopWhileHeld();

    const std::shared_ptr<RPCEngine> engine = RPCEngine::instance();
    Listener server;
    ClientSettings settings = settingsFor(server);
    standin::Certificates certificates;
    RPCClientPtr client;
    Outcomes connects;
    /// Each as {method: params}.
    Mailbox<BSONObj> pushes;

private:
    static ClientSettings settingsFor(const Port& port);

    std::promise<void> m_letGo;
};

/// The same over plain TCP and over TLS.
class TransportTest : public RuntimeTest, public testing::WithParamInterface<bool> {
protected:
    TransportTest() {
        if (GetParam()) {
            useTls();
        }
    }
};

inline std::string transportName(const testing::TestParamInfo<bool>& useTls) {
    return useTls.param ? "Tls" : "Tcp";
}

} // namespace net::test
