/*
 * Tests the client's remote calls against a scripted peer, which reads the raw requests and writes
 * packages of its own, good and bad. Callbacks run on the client's strand and leave what they get
 * in mailboxes, from which the test thread takes it. To show that something did not happen, a test
 * first makes a round trip or drains the strand, so that earlier work is done, and then finds the
 * mailbox empty. Blocking calls occupy the test thread, so there the peer plays its part on
 * another one.
 */
#include "net/ParamBuilder.h"
#include "net/RPCConnection.h"
#include "net/RuntimeTest.h"
#include "net/TrafficWatch.h"
#include "utils/Compression.h"
#include "utils/Gbk.h"

#include <filesystem>
#include <future>
#include <random>
#include <tuple>

namespace net::test {
namespace {

using support::fromHex;
using CallTest = RuntimeTest;

const BSONObj kOne = doc({{"x", 1}});
const BSONObj kTwo = doc({{"x", 2}});

[[noreturn]] void throwFromCallback() {
    throw std::runtime_error("the application's bug");
}

TEST_P(TransportTest, RequestsAreNumberedAndRepliesFindTheirCalls) {
    Peer peer = connect();
    const Outcomes first;
    const Outcomes second;
    EXPECT_EQ(client->asyncCall("f", kOne, first.callback()), 1);
    EXPECT_EQ(client->asyncCall("g", {}, second.callback()), 2);

    // The header takes 12 bytes: 0x31 is 49, the length of the whole package, then come the
    // sequence, the type and the flags. The document's own length, 0x25 or 37, is little-endian,
    // unlike the header's.
    EXPECT_EQ(peer.read(49),
              fromHex("00000031 00000001 0003 0000  25000000"
                      "03 706172616D7300 0C000000 10 7800 01000000 00  02 66756E6300 02000000 6600  00"));
    EXPECT_EQ(peer.readPackage().sequence, 2);

    // The answers come in reverse order, between them one for a call that was never made and at
    // the end a second one for call 1. Both of these must be dropped.
    peer.trickle(response(2, kTwo, 1) + response(99, kTwo) + response(1, kOne) + response(1, kTwo));
    // The extra answer has been handled once this returns; without it, `first.empty()` below could
    // hold merely because the answer was still on its way.
    roundTrip(peer);
    // Status 1 makes the reply a failure, with its params wrapped under "error".
    EXPECT_EQ(second.take(), failed(doc({{"error", kTwo}})));
    EXPECT_EQ(first.take(), succeeded(kOne));
    EXPECT_TRUE(first.empty());

    // The next calls take the table entries that those two left behind.
    const Outcomes third;
    const Outcomes fourth;
    EXPECT_EQ(client->asyncCall("f", kOne, third.callback()), 3);
    EXPECT_EQ(client->asyncCall("g", {}, fourth.callback()), 4);
    peer.readPackage();
    peer.readPackage();
    peer.trickle(response(4, kTwo) + response(3, kOne));
    roundTrip(peer);
    EXPECT_EQ(third.take(), succeeded(kOne));
    EXPECT_EQ(fourth.take(), succeeded(kTwo));
    EXPECT_TRUE(first.empty() && second.empty());
}

// A finished call leaves its entry to the calls to come, but none of what its callback holds.
TEST_F(CallTest, AFinishedCallLetsGoOfItsCallback) {
    Peer peer = connect();
    // The three ways to finish by an answer: success, an error, and the status that ends a
    // persistent call. Status 2 would not do for the last, as it leaves such a call open.
    const std::tuple<bool, int> persistentAndStatus[] = {{false, 0}, {false, 2}, {true, 1}};
    for (const auto& [persistent, status] : persistentAndStatus) {
        auto held = std::make_shared<int>();
        const std::weak_ptr<int> watched = held;
        const Outcomes outcomes;
        // Moving `held` in makes the callback its sole owner, so `watched` expires just when the
        // client destroys the callback.
        RPCCallback callback = [held = std::move(held), report = outcomes.callback()](const auto&... outcome) {
            report(outcome...);
        };
        const std::int64_t sequence = persistent ? client->asyncCallPersistent("f", {}, std::move(callback))
                                                 : client->asyncCall("f", {}, std::move(callback));
        peer.readPackage();
        peer.write(response(sequence, kOne, status));
        outcomes.take();
        // The outcome is reported from within the callback, when the client still holds it.
        // Draining lets the client finish with the call before the check.
        drainStrand();
        EXPECT_TRUE(watched.expired()) << "persistent " << persistent << ", status " << status;
    }
}

TEST_P(TransportTest, APackageAfterALargerOneCarriesNothingOfIt) {
    Peer peer = connect();
    const BSONObj large = doc({{"text", std::string(5000, 'y')}});
    for (const int method : {Compression::kNone, Compression::kZlib, Compression::kLzma}) {
        client->asyncCall("large", large, nullptr, method);
        // The small package directly follows the large one, so bytes left in a reused buffer would
        // show up in it.
        client->asyncCall("f", kOne, nullptr, method);
        EXPECT_EQ(peer.readPackage().document()["params"].embeddedObject(), large);
        const Package small = peer.readPackage();
        EXPECT_EQ(small.flags, method);
        EXPECT_EQ(small.document(), doc({{"params", kOne}, {"func", "f"}})) << method;
        // The exact bytes are compared for the plain form alone; compressed ones depend on the
        // library's encoder.
        if (method == Compression::kNone) {
            EXPECT_EQ(small.body, fromHex("25000000 03 706172616D7300 0C000000 10 7800 01000000 00"
                                          "02 66756E6300 02000000 6600 00"));
        }
        roundTrip(peer); // nothing came behind it
    }
}

TEST_P(TransportTest, ABlockingCallReturnsTheReplyOrThrowsTheError) {
    Peer peer = connect();
    // Far more than a socket usually passes at once, so both ways have to be put together from
    // several reads.
    const BSONObj large = doc({{"text", std::string(3'000'000, 'x')}});
    auto played = std::async(std::launch::async, [&] {
        peer.write(response(1, peer.readPackage().document()["params"].embeddedObject()));
        peer.write(response(peer.readPackage().sequence, kTwo, 1));
        // A status of type double is accepted, and absent params give an empty object rather than
        // an error.
        peer.write(package(kRpc, peer.readPackage().sequence, doc({{"status", 0.0}}).bytes()));
    });
    // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both three-megabyte documents on
    // failure.
    EXPECT_TRUE(client->call("echo", large) == large);
    EXPECT_EQ(errorOf([&] { client->call("f", {}); }), doc({{"error", kTwo}}));
    EXPECT_EQ(client->call("f", {}), BSONObj());
    // Rethrows what the peer's thread may have thrown, which would otherwise go unnoticed.
    played.get();
}

TEST_P(TransportTest, ACallbackMayCallAndPost) {
    Peer peer = connect();
    const Outcomes outcomes;
    client->asyncCall("outer", {}, [this, outcomes](auto&&...) {
        // The post is queued before the inner call is even sent, so its outcome comes first. A
        // strand that waited here for either one would block itself.
        client->getStrand()->post([outcomes] { outcomes.put(succeeded(kOne)); });
        client->asyncCall("inner", {}, outcomes.callback());
    });
    peer.write(response(peer.readPackage().sequence, {}));
    peer.write(response(peer.readPackage().sequence, kTwo));
    EXPECT_EQ(outcomes.take(), succeeded(kOne));
    EXPECT_EQ(outcomes.take(), succeeded(kTwo));
}

TEST_F(CallTest, WithoutAConnectionCallsFail) {
    // This client has never been connected; the second half covers one that has lost its
    // connection.
    client = engine->makeClient("trader", settings);
    const Outcomes outcomes;
    client->asyncCall("f", {}, outcomes.callback());
    EXPECT_EQ(outcomes.take(), failed(notConnected()));

    connect().close();
    // Waits until the client has noticed the loss. A call made sooner could still count as sent
    // and fail with another error.
    connects.take();
    client->asyncCall("f", {}, outcomes.callback());
    EXPECT_EQ(outcomes.take(), failed(notConnected()));
    EXPECT_EQ(errorOf([&] { client->call("f", {}); }), notConnected());
}

TEST_F(CallTest, OnlyBlockingCallsTimeOut) {
    // Set before `connect()`, so that the connection is made with the short timeout.
    settings.requestTimeoutSecond = 1;
    Peer peer = connect();
    const Outcomes patient;
    client->asyncCall("f", {}, patient.callback());
    // The call before this one has waited even longer by the time this one gives up, and it must
    // stay open.
    EXPECT_EQ(errorOf([&] { client->call("f", {}); }), doc({{"ErrorID", 200003}, {"ErrorMsg", utils::gbk<"超时">()}}));

    // The late answer to the call that timed out comes first; it must be ignored without harm to
    // the answer behind it.
    peer.write(response(2, kTwo) + response(1, kOne));
    EXPECT_EQ(patient.take(), succeeded(kOne));
}

TEST_F(CallTest, APersistentCallLastsUntilStatusOne) {
    Peer peer = connect();
    const Outcomes outcomes;
    client->asyncCallPersistent("watch", {}, outcomes.callback());
    peer.readPackage();
    // Statuses 0, 2, 0, 1 and 0: the error with status 2 leaves the call open, status 1 ends it,
    // and the last answer finds no call.
    peer.write(response(1, kOne) + response(1, kOne, 2) + response(1, kTwo) + response(1, kTwo, 1) + response(1, kOne));
    roundTrip(peer);
    EXPECT_EQ(outcomes.take(), succeeded(kOne));
    // The false marks an outcome that is not the call's first.
    EXPECT_EQ(outcomes.take(), failed(doc({{"error", kOne}}), false));
    EXPECT_EQ(outcomes.take(), succeeded(kTwo, false));
    EXPECT_EQ(outcomes.take(), failed(doc({{"error", kTwo}}), false));
    EXPECT_TRUE(outcomes.empty());
}

TEST_F(CallTest, ABlockingPersistentCallReturnsTheFirstReplyHoweverSoonTheSecondComes) {
    Peer peer = connect();
    auto played = std::async(std::launch::async, [&] {
        peer.readPackage();
        // Both replies go out in one write, so the second may be handled before the blocked caller
        // has woken. It must neither replace the first nor get lost.
        peer.write(response(1, kOne) + response(1, kTwo));
    });
    const Outcomes later;
    std::int64_t sequence = 0;
    // The first reply is the return value and does not reach the callback, which starts with the
    // second.
    EXPECT_EQ(client->callPersistent("watch", {}, later.callback(), sequence), kOne);
    EXPECT_EQ(sequence, 1);
    EXPECT_EQ(later.take(), succeeded(kTwo, false));
    played.get();
}

TEST_F(CallTest, OnlyTheStickyMethodsChangeHowTheClientCompresses) {
    Peer peer = connect();
    const BSONObj body = doc({{"method", "tick"}, {"params", doc({{"text", std::string(500, 'x')}})}});
    // A request asks for LZMA, an answer for nothing; the last method 2 or 4 received overrides both.
    const std::tuple<int, int, int> receivedThenSentAndAnswered[] = {{1, 3, 0}, {3, 3, 0}, {7, 3, 0}, {2, 2, 2},
                                                                     {0, 2, 2}, {4, 4, 4}, {1, 4, 4}};
    // The rows share one connection, so their order matters. After {2, 2, 2} a plain package,
    // received as 0, leaves method 2 in force; 4 then replaces it, and the 1 that follows changes
    // nothing.
    for (const auto& [received, sent, answered] : receivedThenSentAndAnswered) {
        // Starts as the plain body, which is what goes out for methods 0 and 7.
        std::vector<char> bytes(body.bytes().begin(), body.bytes().end());
        if (received == 1 || received == 2) {
            utils::compressPacketZlib(body.bytes(), bytes, 0);
        } else if (received == 3 || received == 4) {
            utils::compressPacketLzma(body.bytes(), bytes, 0);
        }
        peer.write(package(kPush, 0, {bytes.data(), bytes.size()}, received));
        EXPECT_EQ(pushes.take()["tick"].embeddedObject(), body["params"].embeddedObject());

        // A request built in its package, as the log centre's are, follows the same rule.
        const IRPCParamBuilderPtr builder = createParamBuilder();
        builder->setFunc("f");
        builder->params().append("method", "tick").append("params", body["params"].embeddedObject());
        builder->finish();
        // Both requests ask for LZMA; the flags read back below show which method was really used.
        client->asyncCall("f", body, nullptr, Compression::kLzma);
        client->asyncCallWithBuilder("f", builder->allocator(), nullptr, Compression::kLzma);
        for (const char* path : {"plain", "builder"}) {
            const Package request = peer.readPackage();
            EXPECT_EQ(request.flags, sent) << path << " after " << received;
            EXPECT_EQ(request.document()["params"].embeddedObject(), body) << path;
        }

        // A request from the server makes the client answer, and the answer's flags show the third
        // column.
        peer.write(package(kRpc, 9, doc({{"params", doc()}, {"func", "keepAlive"}}).bytes()));
        const Package answer = peer.readPackage();
        EXPECT_EQ(answer.flags, answered) << "after " << received;
        EXPECT_EQ(answer.document(), doc({{"status", 0}, {"params", doc({{"success", true}})}}));
        roundTrip(peer); // heartbeats stay plain
    }
}

TEST_F(CallTest, RequestsOfTheServerAreAnswered) {
    Peer peer = connect();
    const auto request = [](int sequence, const char* function) {
        return package(kRpc, sequence, doc({{"params", doc()}, {"func", function}}).bytes());
    };
    // Sequence 0 expects no answer, and neither does the package of type 1. So the refusal of 9
    // must come directly after the answer to 7.
    peer.write(request(7, "keepAlive") + request(0, "other") + package(1, 0, "") + request(9, "other"));

    const std::string alive = response(7, doc({{"success", true}}));
    // Read by exact length and compared byte for byte: the client's answer has the same form as
    // the peer's.
    EXPECT_EQ(peer.read(alive.size()), alive);
    const Package refusal = peer.readPackage();
    EXPECT_EQ(refusal.sequence, 9);
    EXPECT_EQ(
        refusal.document(),
        doc({{"params", doc({{"ErrorID", 200005}, {"ErrorMsg", utils::gbk<"未找到处理函数">()}})}, {"status", 1}}));
}

TEST_F(CallTest, WhatARequestHandlerReturnsOrThrowsIsTheAnswer) {
    struct Processor : RPCRequestProcessor {
        Processor() {
            m_requestHandlers["echo"] = [](const BSONObj& params, auto&&...) { return params; };
            // A thrown document becomes the params of the answer, with status 1. Any other
            // exception, as in "bug", gives the general error, and its text stays out of the
            // answer.
            m_requestHandlers["object"] = [](auto&&...) -> BSONObj { throw BSONObj(kTwo); };
            m_requestHandlers["bug"] = [](auto&&...) -> BSONObj { throwFromCallback(); };
        }
    } processor;
    Peer peer = connect();
    const auto answer = [&](const char* function) {
        processor.serve(function, kOne, 5, *client->getConnection());
        return peer.readPackage().document();
    };
    // If it were answered after all, the next line would read that package in place of its own.
    processor.serve("echo", {}, 4, *client->getConnection()); // an empty result is not answered
    EXPECT_EQ(answer("echo"), doc({{"params", kOne}, {"status", 0}}));
    EXPECT_EQ(answer("object"), doc({{"params", kTwo}, {"status", 1}}));
    EXPECT_EQ(answer("bug"),
              doc({{"params", doc({{"ErrorID", 300000}, {"ErrorMsg", utils::gbk<"未知错误">()}})}, {"status", 1}}));
}

TEST_F(CallTest, ABadPackageCostsOnlyItself) {
    Peer peer = connect();
    // Drops the 12 bytes of the header and leaves the bare document to be damaged.
    const std::string good = push("fill", kOne).substr(12);
    // The damage lies within the bodies, while the package lengths are right; this is how the
    // client can find the next package. FFFFFF7F is 2147483647 in little-endian, as a document's
    // length and as a string's.
    const std::string bad[] = {
        package(kPush, 0, good.substr(0, good.size() - 1)), // the document reaches into the next package
        package(kPush, 0, fromHex("FFFFFF7F") + good.substr(4)),
        package(kRpc, 1, fromHex("14000000 02 66756E6300 FFFFFF7F 6162636400 00")),
        package(kRpc, 1, "\x05"),
        package(kRpc, 1, "this is not zlib", 1),
        package(kRpc, 1, "and this is not LZMA", 3),
        package(kRpc, 1, doc({{"func", 5}}).bytes()),
        package(kPush, 0, doc({{"method", "fill"}}).bytes()),
        package(kPush, 0, doc({{"params", kOne}}).bytes()),
    };
    for (const std::string& bytes : bad) {
        // Remembers where the log ends, so that the message of an earlier round cannot satisfy the
        // check.
        const std::size_t logged = log().size();
        // One write holds the bad package and a good one, so a reader that threw away its whole
        // buffer would lose the push.
        peer.write(bytes + push("fill", kTwo));
        EXPECT_EQ(pushes.take(), doc({{"fill", kTwo}}));
        EXPECT_THAT(log().substr(logged), HasSubstr("] [net::RPCConnection::onData] "));
    }
}

TEST_F(CallTest, AResponseWithUnreadableParamsFailsItsCall) {
    Peer peer = connect();
    const Outcomes outcomes;
    client->asyncCall("f", {}, outcomes.callback());
    // Status 0 promises success, but null is no document. The call must fail then, as it would
    // otherwise stay open for good.
    peer.write(package(kRpc, 1, doc({{"status", 0}, {"params", nullptr}}).bytes()));
    EXPECT_EQ(outcomes.take(), failed(doc({{"error", utils::gbk<"字段解析错误">()}})));
}

TEST_F(CallTest, AnImpossibleLengthIsLoggedAndTheConnectionStaysOpen) {
    Peer peer = connect();
    // 0x0B is 11, one less than the header alone. The push in front of it must still be delivered.
    peer.write(push("before") + fromHex("0000000B 00000000 0003 0000"));
    pushes.take();
    // The push is reported before the bad length behind it is reached, so the log is complete only
    // after the strand has run on.
    drainStrand();
    EXPECT_THAT(log(), HasSubstr("package length is not normal 11"));
    EXPECT_THAT(log(), HasSubstr(", " + server.address() + ") package len error"));
    roundTrip(peer);
}

TEST_F(CallTest, AConnectionCanBeFedWithoutASocket) {
    const auto strand = std::make_shared<Strand>(engine->getNetworkLoop());
    const auto connection = std::make_shared<RPCConnection>(strand, nullptr);
    std::vector<BSONObj> seen;
    // The params may point into the received bytes, which are gone after `onData`; a document kept
    // for later needs its own copy.
    const auto onPush = [&](std::string_view, const BSONObj& params) { seen.push_back(params.getOwned()); };
    const auto onRaw = [&](int type, const BSONObj& body) { seen.push_back(doc({{std::to_string(type), body}})); };
    connection->setHandlers({onPush, onRaw});

    const Mailbox<bool> fed;
    // The connection is fed on its strand, and the test waits for that to finish before it reads
    // `seen`. The mailbox is captured by value, so it outlives the last `put`.
    strand->schedule([&, fed] {
        // Of the five packages two are reported: the push, whose null params become an empty
        // document, and the second of type 2, whose padding is cut off. Types 8 and 1 and the body
        // that is no document leave no trace in `seen`.
        connection->onData(package(kPush, 0, doc({{"method", "m"}, {"params", nullptr}}).bytes()) +
                           package(8, 0, fromHex("00000000")) + package(1, 0, fromHex("00000000")) +
                           package(2, 0, "no document") + package(2, 0, std::string(kOne.bytes()) + "padding"));
        fed.put(true);
    });
    fed.take();
    EXPECT_THAT(seen, testing::ElementsAre(BSONObj(), doc({{"2", kOne}})));
}

TEST_F(CallTest, ACallbackThatThrowsIsCompletedOnceAndHoldsNobodyUp) {
    Peer peer = connect();
    const Mailbox<int> completed;
    for (int call = 1; call <= 4; ++call) {
        client->asyncCall("f", {}, [completed, call](auto&&...) {
            completed.put(call);
            throwFromCallback();
        });
        peer.readPackage();
    }
    // An int is not a `std::exception`, so it has no message to log and appears as "unknown
    // error".
    client->getStrand()->post([] { throw 7; });

    // Call 2 is completed by its answer and throws. The push behind it shows that the connection
    // reads on.
    peer.write(response(2, {}) + push("fill"));
    pushes.take();
    peer.close();
    EXPECT_EQ(connects.take(), failed(netError("End of file"), false));
    // Call 2 went first by its answer; the loss then fails the others in the order of their
    // numbers, though each callback throws.
    for (const int call : {2, 1, 3, 4}) {
        EXPECT_EQ(completed.take(), call);
    }
    EXPECT_TRUE(completed.empty());
    EXPECT_THAT(log(), testing::AllOf(HasSubstr("onData] the application's bug"), HasSubstr("unknown error")));
}

TEST_F(CallTest, ReceivedBytesAreDumped) {
    std::filesystem::create_directory("dump");
    settings.packageDir = "dump";
    Peer peer = connect();
    peer.write(push("fill", kOne));
    pushes.take();

    const std::filesystem::path file = *std::filesystem::directory_iterator("dump");
    // The peer's address and port come first, then the client's own. The system picks the latter's
    // port, so any number will do.
    EXPECT_THAT(file.filename(),
                testing::MatchesRegex("_127.0.0.1_" + std::to_string(server.number()) + "_127.0.0.1_[0-9]+"));
    // The dump holds the bytes as received, header included.
    EXPECT_EQ(support::readFile(file), push("fill", kOne));
}

TEST_F(CallTest, TheBytesOfBothWaysAreCountedUnderThePeer) {
    constexpr std::size_t kMebibyte = 1 << 20;
    Peer peer = connect();
    // One mebibyte goes out here and two come back below; the log must show their sum, 3.00M,
    // under the peer's address.
    client->asyncCall("f", doc({{"text", std::string(kMebibyte, 's')}}), nullptr);
    peer.readPackage();
    peer.write(push("fill", doc({{"text", std::string(2 * kMebibyte, 'r')}})));
    pushes.take();

    utils::CTrafficWatch::getInstance()->report({});
    // One mebibyte sent and two received, with a few bytes of headers that do not show.
    EXPECT_THAT(log(), testing::ContainsRegex("PQStdFile " + server.address() + ": [^\n]*\\[3\\.00M\\]"));
}

TEST_P(TransportTest, EveryCallCompletesExactlyOnceWhereverTheConnectionIsCut) {
    constexpr int kCuts = 25;
    constexpr int kThreads = 4;
    constexpr int kWindow = 16;
    // Repeating gtest's seed repeats the sizes and cuts, but not how the threads interleave.
    std::mt19937 random(testing::UnitTest::GetInstance()->random_seed());

    client = engine->makeClient("trader", settings);
    std::atomic<int> answered = 0;
    // Sends a window of 16 calls and waits for them all before the next one. A call that never
    // completes blocks the thread here, so the test would hang rather than pass.
    const auto keepCalling = [&](const std::stop_token& stop) {
        const Mailbox<int> done;
        for (int id = 0; !stop.stop_requested();) {
            std::set<int> open;
            for (int i = 0; i < kWindow; ++i) {
                open.insert(++id);
                // The id is captured by value because the loop goes on counting while the answers
                // are still under way.
                client->asyncCall("echo", doc({{"id", id}}),
                                  [&, done, id](const BSONObj& reply, const BSONObj& error, bool) {
                                      // A reply has to carry the id of its own call, which catches
                                      // answers handed to the wrong callback.
                                      EXPECT_TRUE(!error.isEmpty() || reply["id"].numberInt() == id);
                                      answered += error.isEmpty() ? 1 : 0;
                                      done.put(id);
                                  });
            }
            while (!open.empty()) {
                // Erasing yields 0 for an id that was completed before, so a second completion is
                // caught here.
                ASSERT_EQ(open.erase(done.take()), 1);
            }
        }
        // A surplus completion may still be queued; after this it would be in the mailbox.
        drainStrand();
        EXPECT_TRUE(done.empty());
    };

    std::vector<std::jthread> callers(kThreads);
    // Each thread runs its own copy of the lambda and receives its stop token from the `jthread`.
    std::generate(callers.begin(), callers.end(), [&] { return std::jthread(keepCalling); });
    for (int cut = 0; cut < kCuts; ++cut) {
        client->asyncCallPersistent("connect", {}, connects.callback());
        Peer peer = acceptClient();
        // Serves 1 to 100 requests before the cut, while the callers may have up to 64 under way.
        for (auto left = random() % 100 + 1; left > 0; --left) {
            const Package request = peer.readPackage();
            const std::string reply = response(request.sequence, request.document()["params"].embeddedObject());
            // The last reply is always short by at least one byte and may be empty, so the
            // connection can break within a header, within a body or between packages.
            peer.write(left > 1 ? reply : reply.substr(0, random() % reply.size()));
        }
        cut % 2 == 0 ? peer.close() : peer.reset();
        EXPECT_TRUE(connects.take().error["isNetError"].boolean());
    }
    // Destroying the threads asks them to stop and joins them. This has to come before `answered`
    // is read and while the objects they refer to still exist.
    callers.clear();
    // Without this the test would also pass if each call had simply failed.
    EXPECT_GT(answered, 0);
}

} // namespace
} // namespace net::test
