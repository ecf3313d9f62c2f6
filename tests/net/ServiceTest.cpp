/*
 * Plays the name service and the log centre over loopback sockets and checks what the engine's
 * clients send and what they make of the replies. A call with a completion can be served on the
 * test's own thread and its result taken from an Outcomes. A blocking call holds that thread, so
 * its replies are played from a std::async task. Requests are compared as whole documents, so an
 * unexpected field fails the test.
 */
#include "net/LogCenterClient.h"
#include "net/RuntimeTest.h"

#include <future>

namespace net::test {
namespace {

using support::array;
using testing::ElementsAre;
using Tags = rpc_NameService_client::Tags;

// The parameters come before the function name here, while writeLogRequest() below has them the
// other way round.
BSONObj request(const char* method, const BSONObj& params) {
    return doc({{"params", params}, {"func", method}});
}

/// Takes the next request, which must be the expected one, and answers it.
void serve(Peer& peer, const BSONObj& expected, const BSONObj& reply, int status = 0) {
    // The reply carries the sequence number just read, which ties it to its call. A wrong request
    // is reported with EXPECT, so the reply still goes out and a blocked caller is not left
    // waiting.
    const Package asked = peer.readPackage();
    EXPECT_EQ(asked.document(), expected);
    peer.write(response(asked.sequence, reply, status));
}

/// Collects each completion as {"success": ...} and the error.
SuccessCompletion successTo(const Outcomes& outcomes) {
    // The lambda holds a copy of outcomes while the test takes from its own object, so copies have
    // to share their contents. getOwned() lets the error be read after the callback has returned.
    return [outcomes](bool success, const BSONObj& error) {
        outcomes.put({doc({{"success", success}}), error.getOwned()});
    };
}

const BSONObj kYes = doc({{"success", true}});
const BSONObj kNo = doc({{"success", false}});
// Sent with status 1, this reaches the caller wrapped as {"error": {"why": "unknown tag"}}.
const BSONObj kReason = doc({{"why", "unknown tag"}});

class NameServiceTest : public RuntimeTest {
protected:
    void SetUp() override {
        startEngine("netThreadNum = 4\n[client]\ntagTemplate = NameService\naddress = " + nameServer.address());
        names.emplace(nameServer.accept());
        roundTrip(*names);
    }

    // It listens from its construction on, so the engine started in SetUp() finds the port open.
    Listener nameServer;
    // Optional because a Peer needs an accepted socket, and there is none until the engine has
    // connected.
    std::optional<Peer> names;
};

TEST_F(NameServiceTest, AClientAsksForItsAddressBeforeEveryAttempt) {
    settings.address = "";
    settings.isGetdAddressFromNameServer = true;
    settings.reconnectSecond = 1;
    startClient();
    const BSONObj question = request("requestServer", doc({{"tag", "trader"}}));
    serve(*names, question, kReason, 1);
    EXPECT_EQ(connects.take(), failed(doc({{"error", kReason}})));

    // The same question comes again after the failed attempt, so a lookup is not done just once.
    // This answer names the test's server, and the client connects there.
    serve(*names, question, doc({{"address", server.address()}}));
    Peer peer = acceptClient();
    roundTrip(peer);
}

TEST_F(NameServiceTest, AnAnswerThatComesAfterADisconnectIsIgnored) {
    settings.isGetdAddressFromNameServer = true;
    startClient();
    const Package asked = names->readPackage();
    // The question has been read but not answered at this point, so the disconnect falls in the
    // middle of the lookup.
    client->disconnect();
    names->write(response(asked.sequence, doc({{"address", server.address()}})));
    // The round trip follows the late answer on the same connection. Without it and the drain, the
    // check could pass merely because the answer had not been handled yet.
    roundTrip(*names);
    drainStrand();
    EXPECT_EQ(client->getConnection(), nullptr);
}

TEST_F(NameServiceTest, BothFormsSendTheSameAndReadTheSame) {
    const BSONObj entry = doc({{"tag", "t"}, {"address", "h:1"}});
    // The tags are a flat list of name and value in turn. The first "x" wins over the later "y"
    // for "a", the 7 is no text and reads as "", and the last "c" has no value and is dropped.
    const BSONObj info = doc({{"servers", array({"s", 7})}, {"tags", array({"a", "x", "a", "y", "b", 7, "c"})}});
    // Round one answers the calls with completions, round two the blocking ones. The calls below
    // must keep this order.
    auto played = std::async(std::launch::async, [&] {
        for (int form = 0; form < 2; ++form) {
            serve(*names, request("registerServer", entry), kYes);
            serve(*names, request("unregisterServer", entry), kReason, 1);
            serve(*names, request("getTagInfo", doc({{"tag", "t"}})), info);
        }
        serve(*names, request("requestServer", doc({{"tag", "t"}})), doc({{"address", 7}}));
    });
    const auto checkInfo = [](const std::vector<std::string>& servers, const Tags& tags, const BSONObj&) {
        EXPECT_THAT(servers, ElementsAre("s", ""));
        EXPECT_EQ(tags, (Tags{{"a", "x"}, {"b", ""}}));
    };

    const Outcomes outcomes;
    engine->registerServer("t", "h:1", successTo(outcomes));
    engine->unregisterServer("t", "h:1", successTo(outcomes));
    // The empty outcome only signals that the callback ran; the bare take() below waits for it.
    engine->getTagInfo("t", [=](const auto&... arguments) {
        checkInfo(arguments...);
        outcomes.put({});
    });
    EXPECT_EQ(outcomes.take(), succeeded(kYes));
    EXPECT_EQ(outcomes.take(), (Outcome{kNo, doc({{"error", kReason}})}));
    outcomes.take();

    bool success = false;
    BSONObj error;
    // success starts as false, so the first call has to set it. It still reads true after the
    // second call, so only error tells of that failure.
    engine->registerServer("t", "h:1", success, nullptr);
    engine->unregisterServer("t", "h:1", success, &error);
    EXPECT_TRUE(success); // the failed call left it alone
    EXPECT_EQ(error, doc({{"error", kReason}}));
    std::vector<std::string> servers;
    Tags tags;
    engine->getTagInfo("t", servers, tags, nullptr);
    checkInfo(servers, tags, {});
    std::string address = "kept";
    // The address in the reply is the number 7. It leaves the string as it was, unlike the lists
    // above, where a number becomes "".
    engine->requestServer("t", address, nullptr);
    EXPECT_EQ(address, "kept");
    played.get();
}

using LookUpTest = RuntimeTest;

TEST_F(LookUpTest, WithoutANameServiceALookUpFailsAndIsTriedAgain) {
    settings.isGetdAddressFromNameServer = true;
    settings.reconnectSecond = 1;
    startClient();
    EXPECT_EQ(connects.take(), failed(notConnected()));
    // This needs a second attempt, which reconnectSecond = 1 brings on soon.
    EXPECT_EQ(connects.take(), failed(notConnected(), false));
}

TEST(Stubs, WithoutAClientTheNameServiceIsSilentAndTheLogCentreFailsAtOnce) {
    const Outcomes outcomes;
    bool success = true;
    BSONObj error;
    // With no client the completion is not called and the blocking form leaves both outputs as
    // they were.
    rpc_NameService_client names;
    names.registerServer("t", "h:1", successTo(outcomes));
    names.registerServer("t", "h:1", success, &error);
    EXPECT_TRUE(outcomes.empty() && success && error.isEmpty());

    rpc_logcenter_client logs(nullptr);
    logs.writeLog("", "", "", "", successTo(outcomes), 0);
    // Nothing waits here: the completion must have run before writeLog() returned.
    ASSERT_FALSE(outcomes.empty());
    EXPECT_EQ(outcomes.take(), (Outcome{kNo, notConnected()}));
    logs.writeLog("", "", "", "", success, &error, 0);
    EXPECT_EQ(error, notConnected());
}

using LogCenterTest = RuntimeTest;

BSONObj writeLogRequest(const char* content) {
    return doc({{"func", "writeLog"},
                {"params", doc({{"serviceTag", "api"}, {"content", content}, {"typeID", "7"}, {"logLevel", "INFO"}})}});
}

TEST_F(LogCenterTest, TheEngineConnectsToItOnlyWhenAsked) {
    const std::string section = "[client]\ntagTemplate = kvlogcenter\naddress = " + server.address();
    // The first engine lacks the flag and must stay away. The second has it, so accept() takes its
    // connection and hasCaller() must find no other.
    startEngine(section);
    startEngine("isReportLogCenter = 1\n" + section);
    server.accept().close();
    EXPECT_TRUE(eventually([] { return log().find("connect logCenter is error, errorMsg: {") != std::string::npos; }));
    EXPECT_FALSE(server.hasCaller());
}

TEST_F(LogCenterTest, WritesAreSentAndCounted) {
    rpc_logcenter_client logs(engine->makeClient("logs", settings));
    // Filled beforehand, so that the check proves a successful connect clears it.
    BSONObj error = kReason;
    logs.connect(&error);
    EXPECT_EQ(error, BSONObj());
    Peer peer = server.accept();

    const Outcomes outcomes;
    logs.writeLog("api", "one", "7", "INFO", successTo(outcomes), Compression::kZlib);
    // An empty reply has no "success" field, which reads as false without an error.
    serve(peer, writeLogRequest("one"), {});
    EXPECT_EQ(outcomes.take(), succeeded(kNo));

    auto played = std::async(std::launch::async, [&] { serve(peer, writeLogRequest("two"), kYes); });
    bool success = false;
    logs.writeLog("api", "two", "7", "INFO", success, nullptr, Compression::kNone);
    EXPECT_TRUE(success);
    played.get();

    // A request that is not built in place shows what compression saves: the document that went in, and the package
    // that came out.
    constexpr std::size_t kDocumentSize = 5041; // {"params": {"text": 5000 times "y"}, "func": "f"}
    // The inner document takes 4 + 1 + 5 + 4 + 5001 + 1 = 5016 bytes, and the fields around it add
    // 25, which makes 5041.
    logs.getClient()->asyncCall("f", doc({{"text", std::string(5000, 'y')}}), nullptr, Compression::kZlib);
    const std::size_t packed = kPackageHeaderSize + peer.readPackage().body.size();
    engine->getTrafficWatch()->report({});
    const auto perPackage = [](std::size_t bytes) { return " " + std::to_string(bytes) + "\\.00B/pkg"; };
    // Both contents have three letters, so the average is the same over one write or two. The
    // leading space keeps "on_writeLog" from matching.
    EXPECT_THAT(log(), testing::ContainsRegex(" writeLog: [^\n]*" + perPackage(writeLogRequest("one").objsize())));
    // An empty document takes 5 bytes. The reply to the blocking write takes 15 and would lift the
    // average to 10, so it is not counted here.
    EXPECT_THAT(log(), testing::ContainsRegex("on_writeLog: [^\n]*" + perPackage(5)));
    EXPECT_THAT(log(), testing::ContainsRegex("pack_in: [^\n]*" + perPackage(kDocumentSize)));
    EXPECT_THAT(log(), testing::ContainsRegex("pack_out: [^\n]*" + perPackage(packed)));
    // The rate is a whole percentage, rounded down: 100 bytes would give 10000 / 5041 = 1.
    EXPECT_THAT(log(), testing::ContainsRegex("pack_rate: [^\n]*" + perPackage(packed * 100 / kDocumentSize)));
    logs.getClient()->close();
}

TEST_F(LogCenterTest, OnlyARecordThatWasTurnedDownGoesOutAgain) {
    const auto logs = std::make_shared<CLogCenterClient>(engine->makeClient("logs", settings));
    // The results are fed in by hand before there is a connection. Accepted records are done with,
    // an error is only logged, and false without an error keeps the record for sending.
    logs->onWriteLog(true, {}, {"api", "accepted", "7", "INFO"});
    logs->onWriteLog(false, kReason, {"api", "failed", "7", "INFO"});
    logs->onWriteLog(false, {}, {"api", "turned down", "7", "INFO"});
    EXPECT_THAT(log(), HasSubstr("writeLog error, errorMsg: " + kReason.toString()));

    logs->start();
    Peer peer = server.accept();
    // Had either of the other records been kept, it would arrive here or disturb the round trip
    // that follows.
    serve(peer, writeLogRequest("turned down"), kYes);
    roundTrip(peer);
    EXPECT_TRUE(logs->isConnected());
}

} // namespace
} // namespace net::test
