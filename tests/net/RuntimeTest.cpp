/*
 * Sets up and tears down the surroundings of the runtime tests: engine, log, certificates and
 * client. Callbacks run on network threads, so they hand their values to the test's thread through
 * mailboxes. The last functions control when queued work runs, which lets a test stop the engine
 * at a chosen moment.
 */
#include "net/RuntimeTest.h"

#include "support/LogSetup.h"
#include "utils/Gbk.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

namespace net::test {

INSTANTIATE_TEST_SUITE_P(Over, TransportTest, testing::Bool(), transportName);

BSONObj notConnected() {
    return doc({{"ErrorID", 200000}, {"ErrorMsg", utils::gbk<"未建立连接">()}});
}

RPCCallback Outcomes::callback() const {
    // Captures a copy, which shares the queue, so the callback stays valid after the test's object
    // is gone.
    return [outcomes = *this](const BSONObj& result, const BSONObj& error, bool first) {
        // `getOwned` gives the objects their own memory, since the arguments may point into a
        // buffer that doesn't outlive the call.
        outcomes.put({result.getOwned(), error.getOwned(), first});
    };
}

ClientSettings RuntimeTest::settingsFor(const Port& port) {
    ClientSettings quiet;
    quiet.address = port.address();
    quiet.keepAliveCheckSecond = 0;
    quiet.requestTimeoutSecond = kPatience.count();
    return quiet;
}

void RuntimeTest::startEngine(const std::string& more) const {
    support::writeLogSetup("net.log4cxx", R"(
log4j.rootLogger=TRACE, file
log4j.appender.file=org.apache.log4j.FileAppender
log4j.appender.file.File=net.log
log4j.appender.file.Append=false
log4j.appender.file.layout=org.apache.log4j.PatternLayout
log4j.appender.file.layout.ConversionPattern=%p %c %m%n
)");
    const auto configuration = std::make_shared<utils::Configuration>("", true);
    configuration->parse("[app]\nlogPath = net.log4cxx\nlogWatch = 0\n" + more);
    engine->start(configuration);
}

// Has to run before `startClient`, which hands `settings` to the new client.
void RuntimeTest::useTls() {
    certificates = standin::makeCertificates();
    support::writeFile("authority.crt", certificates.authority);
    settings.isUseSSL = true;
    settings.sslCaPath = "authority.crt";
}

void RuntimeTest::startClient() {
    client = engine->makeClient("trader", settings);
    // Set before the connect starts, so no early push is missed.
    client->setPushHandler([pushes = pushes](std::string_view method, const BSONObj& params) {
        pushes.put(doc({{std::string(method), params}}));
    });
    client->asyncCallPersistent("connect", {}, connects.callback());
}

Peer RuntimeTest::acceptClient() {
    Peer peer = server.accept();
    // The handshake must come before the wait for `connects`: over TLS the client reports only
    // once it is done, so the other order would wait in vain.
    EXPECT_TRUE(!settings.isUseSSL || peer.startTls(certificates));
    EXPECT_EQ(connects.take().error, BSONObj());
    return peer;
}

Peer RuntimeTest::connect() {
    startClient();
    return acceptClient();
}

void RuntimeTest::roundTrip(Peer& peer) {
    // A package of 16 bytes, 12 of them header. Its answer shows that the client has got past
    // everything written earlier.
    peer.write(support::fromHex("00000010 00000000 0001 0000 00000000"));
    EXPECT_EQ(peer.read(16), support::fromHex("00000010 00000000 0008 0000 00000000"));
}

void RuntimeTest::drainStrand() const {
    const Mailbox<bool> reached;
    client->getStrand()->schedule([reached] { reached.put(true); });
    reached.take();
}

void RuntimeTest::startHeldEngine() {
    // With a second thread, the queued work would run in spite of the block.
    startEngine("netThreadNum = 1");
    const Mailbox<bool> held;
    // Straight on the loop, not on a strand, whose queue would go on running behind it.
    boost::asio::post(engine->getNetworkLoop()->context(), [held, letGo = m_letGo.get_future()] {
        held.put(true);
        letGo.wait();
    });
    // Returns only once the thread is really blocked, so whatever the test queues next stays
    // queued.
    held.take();
}

void RuntimeTest::stopWhileHeld() {
    const std::shared_ptr<EventLoop> loop = engine->getNetworkLoop();
    // Runs aside because `stop` may wait for the held thread, which this function releases only
    // later.
    auto stopping = std::async(std::launch::async, [this] { engine->stop(); });
    // The loop must be stopped before the thread is let go, or it would go on to run the queued
    // work.
    EXPECT_TRUE(eventually([&] { return loop->isStopped(); }));
    m_letGo.set_value();
    stopping.get();
}

void RuntimeTest::settleOwedWork() const {
    const Mailbox<bool> reached;
    client->getStrand()->loop().afterStop([reached] { reached.put(true); });
    reached.take();
}

} // namespace net::test
