/*
 * Runs a real engine against a test server in the same process and checks what callers see of
 * configuration, start, stop and exit. Most tests start the engine, connect a client, hold some
 * callback or call at a known point, and then stop the engine from another thread, from a callback
 * or not at all. Mailboxes pass values and permission to go on between the test and the library's
 * threads, so order is set by take and put rather than by sleeping. Checks that nothing more
 * arrives come after the owed work has been settled, since answers may be delivered after stop
 * returns. The last tests cover the log files a start sets up, and a child process that exits
 * while its engine still runs.
 */
#include "log/LogFiles.h"
#include "net/ChildProcess.h"
#include "net/RuntimeTest.h"
#include "support/LogSetup.h"

#include <array>
#include <chrono>
#include <filesystem>
#include <future>
#include <set>
#include <thread>

namespace net::test {
namespace {

using namespace std::chrono_literals;

/// Each test starts the engine itself.
class EngineTest : public RuntimeTest {
protected:
    void SetUp() override {}

    // Returns only when the other thread is about to call join, so what the test does next comes
    // after that thread has started. The future comes from std::async and its destructor waits for
    // the join, so the engine must be stopped before it goes out of scope.
    std::future<void> joinElsewhere() const {
        const Mailbox<bool> running;
        auto joined = std::async(std::launch::async, [this, running] {
            running.put(true);
            engine->join();
        });
        running.take();
        return joined;
    }

    /// Long enough for a wait that is going to end early to do so.
    static bool keepsWaiting(const std::future<void>& wait) {
        // A wait that ends after more than 100ms still counts as waiting, so a slow machine can
        // hide an early return but cannot make a correct wait fail.
        return wait.wait_for(100ms) != std::future_status::ready;
    }
};

EngineSettings parse(const std::string& text) {
    const auto configuration = std::make_shared<utils::Configuration>("", true);
    configuration->parse(text);
    return RPCEngine::parseConfig(configuration);
}

TEST(EngineConfig, KeysReachTheirSettings) {
    // Mixes good values with ones that cannot be used as they stand: a word for a number, 2 for a
    // switch, an empty version, two servers with one tag, and sections without keys.
    const EngineSettings settings = parse(R"(
[app]
netThreadNum = 3
dispatcherThreadNum = many
logWatch = 2
isReportLogCenter = 2
debugmodel = 1
clientLatestVersion =
[serverB]
tag = same
address = b:2
[serverA]
tag = same
address = a:1
[clientOne]
timeoutSecond = 1
keepAliveCheckSecond = 2
reconnectSecond = 3
requestTimeoutSecond = 4
isUseSSL = 1
sslCaPath = ca.crt
proxyType = 3
proxyIp = gate
proxyPort = 1080
proxyNeedCheck = 1
proxyUserName = ann
proxyPassword = secret
packageDir = dump
[clientTwo]
[myclient]
[threadPools]
quotes = 2
idle = none
)");
    // "many" is no number and gives 1 dispatcher thread. The text has no key for reportSeconds,
    // which comes out as -1.
    EXPECT_EQ(std::tie(settings.netThreadNum, settings.dispatcherThreadNum, settings.reportSeconds),
              std::tuple(3, 1, -1));
    // The two switches read 2 differently: logWatch takes it as on, isReportLogCenter as off.
    EXPECT_TRUE(settings.logWatch && settings.debugmodel && !settings.isReportLogCenter);
    EXPECT_EQ(settings.clientLatestVersion, "0.0.0.0000");
    EXPECT_EQ(settings.servers.size(), 1);
    // Both server sections carry the tag "same", so one entry is left. It is that of serverB,
    // although serverA comes later in the text.
    EXPECT_EQ(settings.servers.at("same").address, "b:2");
    // A pool size that is no number becomes 0, unlike dispatcherThreadNum above, which becomes 1.
    EXPECT_EQ(settings.threadPools, (std::map<std::string, int>{{"idle", 0}, {"quotes", 2}}));

    // [myclient] contains the word but does not begin with it, so it makes no client. The check is
    // fatal because the lookups below throw for a missing section.
    ASSERT_EQ(settings.clients.size(), 2);
    const auto fields = [&](const char* section) {
        const ClientSettings& c = settings.clients.at(section);
        return std::tuple(c.timeoutSecond, c.keepAliveCheckSecond, c.reconnectSecond, c.requestTimeoutSecond,
                          c.isUseSSL, c.sslCaPath, c.proxy.proxyType, c.proxy.proxyIp, c.proxy.proxyPort,
                          c.proxy.proxyNeedCheck, c.proxy.proxyUserName, c.proxy.proxyPassword, c.packageDir);
    };
    // The section is written clientOne but is looked up in lower case.
    EXPECT_EQ(fields("clientone"),
              std::tuple(1, 2, 3, 4, true, "ca.crt", 3, "gate", 1080, true, "ann", "secret", "dump"));
    // A section without keys still makes a client, with these defaults.
    EXPECT_EQ(fields("clienttwo"), std::tuple(600, 5, -1, 600, false, "", 0, "", 0, false, "", "", ""));
}

TEST_F(EngineTest, AClientGetsTheFirstSectionThatMatchesItsWholeName) {
    // The sections are tried in the order of their names as text, not as written or by number:
    // client0, client10, client2. client0 comes first but has no template, and no name here ends
    // up with its address.
    startEngine(R"(
[client2]
tagTemplate = quote.*
address = two:2
[client10]
tagTemplate = quote\d
address = ten:10
[client0]
address = none:1
)");
    // Both templates fit quote1. client10 sorts before client2, so its address wins.
    EXPECT_EQ(engine->createClient("quote1")->getClientSettings().address, "ten:10");
    // quote\d fits only the start of quote12, which is not enough, so the search goes on to
    // quote.* in client2.
    EXPECT_EQ(engine->createClient("quote12")->getClientSettings().address, "two:2");
    // A name of the form host:port is itself the address. It goes before the templates, for
    // quote.* would fit this name too.
    const ClientSettings direct = engine->createClient("quote:7")->getClientSettings();
    EXPECT_EQ(std::tie(direct.address, direct.reconnectSecond), std::tuple("quote:7", 1));
    // Templates are matched with regard to case, so no section fits. The caller gets null and the
    // log gets an error, but nothing is thrown.
    EXPECT_EQ(engine->createClient("Quote1"), nullptr);
    EXPECT_THAT(log(), HasSubstr("ERROR root create client Quote1 error"));
}

TEST_F(EngineTest, AFailingStartLeavesTheEngineStoppedAndStartable) {
    // The lone parenthesis is no valid regular expression, so the start fails while it reads the
    // client sections.
    EXPECT_THROW(startEngine("[client]\ntagTemplate = ("), std::runtime_error);
    // Must return at once: a join that took the failed start for a running engine would hang here.
    engine->join();
    startEngine();
    Peer peer = connect();
    roundTrip(peer);
}

TEST_F(EngineTest, ASecondStartLeavesRunningClientsAlone) {
    startEngine();
    Peer peer = connect();
    startEngine();
    // The connection made before the second start must still carry a call and its answer.
    roundTrip(peer);
}

std::size_t threadsOfThisProcess() {
    // Linux keeps one entry in this directory for each thread of the process, those of the log and
    // the test included. That is why the tests compare differences and not totals.
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

// Each start adds the network and dispatcher threads that its configuration names, however many run already.
TEST_F(EngineTest, EveryStartAddsTheThreadsItNames) {
    startEngine("netThreadNum = 1\ndispatcherThreadNum = 2");
    utils::flushLog(); // the log's thread is there from now on
    const std::size_t afterFirst = threadsOfThisProcess();
    startEngine("netThreadNum = 1\ndispatcherThreadNum = 2");
    // 1 network thread and 2 dispatcher threads come on top of the first start's.
    EXPECT_EQ(threadsOfThisProcess(), afterFirst + 3);
    startEngine("netThreadNum = 2\ndispatcherThreadNum = 0");
    // 3 from the second start and 2 network threads from this one make 5; a dispatcher count of 0
    // adds none.
    EXPECT_EQ(threadsOfThisProcess(), afterFirst + 5);
}

// stop waits for a callback that is running, so that the application may free what its callbacks use once it returns.
TEST_F(EngineTest, StopAndAnEarlierJoinWaitForTheRunningCallback) {
    startEngine();
    Peer peer = connect();
    const Mailbox<bool> entered;
    const Mailbox<bool> mayReturn;
    // The callback stays inside the client's strand until mayReturn is filled. The mailboxes are
    // captured by value, and the copies share their contents with the test's own.
    client->getStrand()->post([=] {
        entered.put(true);
        mayReturn.take();
    });
    entered.take();

    auto joined = joinElsewhere();
    EXPECT_TRUE(keepsWaiting(joined));
    auto stopped = std::async(std::launch::async, [this] { engine->stop(); });
    // The stop has been asked for by now, yet neither wait may end while the callback is still
    // running.
    EXPECT_TRUE(keepsWaiting(stopped) && keepsWaiting(joined));
    mayReturn.put(true);
    stopped.get();
    startEngine(); // must not keep the earlier join waiting
    joined.get();
    EXPECT_TRUE(peer.seesClose());
}

TEST_P(TransportTest, ACallbackMayCloseTheClientAndStopTheEngine) {
    const Mailbox<std::string> stoppedIn;
    const Mailbox<bool> mayReturn;
    client = engine->makeClient("trader", settings);
    // Runs on one of the engine's own threads, so stop and join must not wait for the callback
    // that calls them. Had either done so, stoppedIn would never be filled.
    client->setPushHandler([=, this](std::string_view method, const BSONObj&) {
        client->close();
        engine->stop();
        engine->join();
        stoppedIn.put(std::string(method));
        mayReturn.take();
    });
    client->asyncCallPersistent("connect", {}, connects.callback());
    Peer peer = acceptClient();
    // Both pushes go out in one write, so the second is probably at hand while the first is
    // handled. The close in the first callback must keep it from being delivered.
    peer.write(push("first") + push("second"));
    EXPECT_EQ(stoppedIn.take(), "first");
    EXPECT_TRUE(peer.seesClose());

    // A join from outside still waits for the callback, even though the join inside it has
    // returned.
    auto joined = std::async(std::launch::async, [this] { engine->join(); });
    EXPECT_EQ(joined.wait_for(100ms), std::future_status::timeout);
    mayReturn.put(true);
    joined.get();
    // An entry in stoppedIn would be the second push, and one in connects an answer to the connect
    // call of a client that was closed.
    EXPECT_TRUE(stoppedIn.empty() && connects.empty());
}

TEST_F(EngineTest, CallbacksOnSeveralThreadsMayStopItAtOnce) {
    startEngine();
    std::atomic<int> inside = 0;
    for (int i = 0; i < 2; ++i) {
        // Each callback needs a client of its own: on one strand they would run one after the
        // other and could never both be inside.
        engine->makeClient("trader", settings)->getStrand()->post([&] {
            ++inside;
            eventually([&] { return inside == 2; });
            engine->stop();
        });
    }
    // The callbacks refer to locals of this test, so the join must not return before both have
    // left.
    engine->join();
    EXPECT_EQ(inside, 2);
}

TEST_F(EngineTest, NothingOfAnEarlierRunIsLeftToRunInTheNext) {
    startHeldEngine();
    startClient();
    const RPCClientPtr earlier = client;
    auto owner = std::make_shared<int>();
    const std::weak_ptr<int> watched = owner;
    // The handler is the sole owner of the integer, so the weak pointer expires exactly when the
    // handler is destroyed. That shows it was dropped at the stop and not merely left unrun.
    earlier->getStrand()->post([owner = std::move(owner)] { ADD_FAILURE() << "a leftover ran"; });
    stopWhileHeld();
    EXPECT_TRUE(watched.expired());

    startEngine();
    // The engine runs again, but a client of the earlier run stays stopped: its strand takes no
    // work and its calls fail.
    earlier->getStrand()->post([] { ADD_FAILURE() << "a stopped client came back"; });
    EXPECT_EQ(errorOf([&] { earlier->call("connect", {}); }), notConnected());
    Peer peer = connect();
    roundTrip(peer);
    EXPECT_FALSE(server.hasCaller());
}

// A client that nobody closed still has callers waiting. They learn the end of their calls once the loop is down, and
// of the calls after it later, each once, and never on the thread that made the call.
TEST_F(EngineTest, AStopFailsTheCallsInFlightOfAClientThatIsStillOpen) {
    startEngine();
    Peer peer = connect();
    const Outcomes inFlight;
    client->asyncCall("f", {}, inFlight.callback());
    // Waits until the call has reached the server, so that the stop finds it in flight and not
    // still queued.
    peer.readPackage();

    engine->stop();
    const BSONObj stopped = netError("The library's network threads have stopped");
    EXPECT_EQ(inFlight.take(), failed(stopped));
    EXPECT_EQ(connects.take(), failed(stopped, false));
    EXPECT_TRUE(peer.seesClose());

    const Outcomes later;
    const std::thread::id caller = std::this_thread::get_id();
    client->asyncCall("f", {}, [caller, later](const BSONObj&, const BSONObj& error, bool) {
        // An answer on the calling thread is turned into an empty outcome, which fails the
        // comparison below.
        later.put(std::this_thread::get_id() != caller ? failed(error) : Outcome());
    });
    EXPECT_EQ(later.take(), failed(notConnected()));
    // A second answer would come as owed work, so the mailboxes are looked at only after that work
    // is done.
    settleOwedWork();
    EXPECT_TRUE(inFlight.empty() && connects.empty() && later.empty());
}

// An exiting process abandons the loop: from then on nobody is called back, not even a client that is still open,
// and nobody is answered.
TEST_F(EngineTest, AnAbandonedLoopCallsNobodyBack) {
    startEngine();
    Peer peer = connect();
    const Outcomes answers;
    client->asyncCall("f", {}, answers.callback());
    peer.readPackage();

    engine->getNetworkLoop()->abandon();
    EXPECT_FALSE(client->getStrand()->takesCallbacks());
    engine->stop();
    // A call made after the stop gets no answer either, where without the abandon it would fail
    // with an error.
    client->asyncCall("f", {}, answers.callback());
    // Owed work of another loop, which the settling thread takes in turn.
    const auto later = std::make_shared<EventLoop>();
    later->requestStop();
    const Mailbox<bool> settled;
    later->afterStop([settled] { settled.put(true); });
    settled.take();
    EXPECT_TRUE(answers.empty() && connects.empty());
}

// Owed work runs on the settling thread, after the stop: work that waits for the stop to return must not hold it up.
TEST_F(EngineTest, OwedWorkWaitsForTheStopThatOwedItWithoutHoldingItUp) {
    const auto loop = std::make_shared<EventLoop>();
    std::thread runner([loop] { loop->run(); });
    const Mailbox<bool> stopReturned;
    const Mailbox<std::thread::id> ranOn;
    loop->afterStop([stopReturned, ranOn] {
        ranOn.put(std::this_thread::get_id());
        stopReturned.take();
    });
    auto stopped = std::async(std::launch::async, [loop] { loop->stop(); });
    // The result is kept and checked later. The owed work must be released first, or a failed
    // check would leave it blocked in take.
    const bool returned = stopped.wait_for(kPatience) == std::future_status::ready;
    stopReturned.put(true);
    EXPECT_TRUE(returned);
    // Must come before the join, after which runner no longer has an id and the comparison would
    // hold whatever happened.
    EXPECT_NE(ranOn.take(), runner.get_id());
    runner.join();
}

// An exit from inside owed work abandons the settling thread from that thread, which must not wait for itself.
TEST_F(EngineTest, TheSettlingThreadAbandonsItselfWithoutWaiting) {
    const auto loop = std::make_shared<EventLoop>();
    loop->requestStop();
    const Mailbox<bool> idle;
    // The call is made on the very thread it abandons, and must report true instead of waiting for
    // the work it is part of.
    loop->afterStop([idle] { idle.put(EventLoop::abandonOwedWork(kPatience)); });
    EXPECT_TRUE(idle.take());
}

// What is still queued at the stop is answered for the open client and dropped for the closed one.
TEST_F(EngineTest, AStopAnswersWhatItFindsQueued) {
    startHeldEngine();
    const Outcomes answers;
    const RPCClientPtr open = engine->makeClient("trader", settings);
    open->asyncCall("f", {}, answers.callback());
    // Queued behind the call, so its answer has to be the second one taken below.
    open->getStrand()->answer([answers] { answers.put(succeeded()); });
    const RPCClientPtr closed = engine->makeClient("trader", settings);
    closed->asyncCall("f", {}, [](auto&&...) { ADD_FAILURE() << "a closed client answered"; });
    closed->getStrand()->answer([] { ADD_FAILURE() << "a closed client answered"; });
    closed->close();

    stopWhileHeld();
    EXPECT_EQ(answers.take(), failed(notConnected()));
    EXPECT_EQ(answers.take(), succeeded());
    client = open;
    settleOwedWork();
    EXPECT_TRUE(answers.empty());
}

TEST_F(EngineTest, ItCanBeStoppedInTheMidstOfAnything) {
    useTls();
    for (int round = 0; round < 30; ++round) {
        startEngine();
        // Even rounds use TLS and odd ones plain TCP, so the stop meets both kinds of connection.
        settings.isUseSSL = round % 2 == 0;
        startClient();
        const std::weak_ptr<RPCClient> watched = client;
        {
            const auto meddle = [this](const std::stop_token& stop) {
                for (int i = 0; i < 2000 && !stop.stop_requested(); ++i) {
                    // The callback holds a reference to its client. If a stop left any callback
                    // undestroyed, the client would live on and the check after the round would
                    // fail.
                    client->asyncCall(i % 16 == 0 ? "connect" : "f", {}, [client = client](auto&&...) {});
                    client->setClientSettings(settings);
                    client->setPushHandler([](auto&&...) {});
                    if (i % 64 == 63) {
                        client->disconnect();
                    }
                }
            };
            // Leaving the block asks both threads to stop and joins them. Until then they go on
            // calling the client after the engine has stopped, and the checks below need them
            // gone.
            const std::jthread one(meddle);
            const std::jthread two(meddle);
            // The delay grows from 0 in the first round to 8.7ms in the last.
            std::this_thread::sleep_for(round * 300us); // moves the moment of the stop
            engine->stop();
        }
        settleOwedWork();
        client.reset();
        EXPECT_TRUE(watched.expired()) << round;
        // Each connection the round opened must have been closed, and none may be left for the
        // next round to accept.
        while (server.hasCaller()) {
            EXPECT_TRUE(server.accept().seesClose());
        }
    }
}

using Names = std::set<std::string>;

Names filesIn(const std::filesystem::path& folder) {
    Names names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename());
    }
    return names;
}

/// Sends "PQStdFile" to the file as "LEVEL message" lines.
std::string logSetUpTo(const std::string& file) {
    // Without additivity the lines go to this file alone and not to the appenders of the root
    // logger as well.
    return "log4j.logger.PQStdFile=INFO, fa1\nlog4j.additivity.PQStdFile=false\n"
           "log4j.appender.fa1=org.apache.log4j.FileAppender\nlog4j.appender.fa1.File=" +
           file +
           "\nlog4j.appender.fa1.layout=org.apache.log4j.PatternLayout\n"
           "log4j.appender.fa1.layout.ConversionPattern=%p %m%n\n";
}

// The default set-up is watched whatever logWatch says; a named one when logWatch is not 0.
TEST_F(EngineTest, AStartWatchesTheDefaultLogSetUpAlwaysAndANamedOneUnlessLogWatchIsZero) {
    struct Case {
        const char* what;
        std::string app;
        std::string setUp;
    };
    const std::array cases{
        Case{"the default with logWatch = 0", "logWatch = 0\n", kDefaultLogProperties},
        Case{"a named one with logWatch = 1", "logWatch = 1\nlogPath = named.log4cxx\n", "named.log4cxx"},
    };
    utils::setLogWatchInterval(5ms);
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        support::writeLogSetup(each.setUp, logSetUpTo("before.log"));
        const auto configuration = std::make_shared<utils::Configuration>("", true);
        configuration->parse("[app]\n" + each.app);
        engine->start(configuration);
        // The log set-up must go on being watched after the engine has stopped, as the change to
        // it below is made after this.
        engine->stop();
        PQ_LOG(Fatal, "before");
        EXPECT_EQ(support::readFile("before.log"), "FATAL before\n");

        // The new set-up is written under another name and then renamed into place, so the watcher
        // never reads a file that is half written.
        support::writeLogSetup("staged", logSetUpTo("after.log"));
        // Later than the file it replaces, which a file written within the same tick of the clock would not be.
        std::filesystem::last_write_time("staged", std::filesystem::last_write_time(each.setUp) + 1s);
        std::filesystem::rename("staged", each.setUp);
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        // The change is noticed at some later moment, so the message is repeated until it lands in
        // the new file. Several copies may get there, hence the check of the beginning only.
        while (support::readFile("after.log").empty() && std::chrono::steady_clock::now() < deadline) {
            PQ_LOG(Fatal, "after");
            std::this_thread::sleep_for(1ms);
        }
        EXPECT_THAT(support::readFile("after.log"), testing::StartsWith("FATAL after\n"));
        // Leftovers would spoil the next case: before.log is compared as a whole, and the loop
        // above ends as soon as after.log has any content.
        std::filesystem::remove("before.log");
        std::filesystem::remove("after.log");
    }
}

/// The names of the standard and the debug log's files that have these endings.
Names filesOfBothLogs(std::initializer_list<std::string> endings) {
    Names names;
    for (const std::string log : {"traderApi", "traderApiDebug"}) {
        for (const std::string& ending : endings) {
            names.insert(log + ending);
        }
    }
    return names;
}

TEST_F(EngineTest, AppendDateDatesBothLogsAndPrunesTheirOldFiles) {
    for (const std::string& name : filesOfBothLogs({"_20200101.log", "_20200102.log", "_20200103.log"})) {
        support::writeFile("log/" + name, "");
    }
    const auto startWith = [this](const std::string& appendDate) {
        const auto configuration = std::make_shared<utils::Configuration>("", true);
        configuration->parse(
            "[app]\nlogWatch = 0\nlogPath = " KV_SOURCE_DIR "/config/traderApi.log4cxx\nappendDate = " + appendDate);
        engine->start(configuration);
        PQ_LOG(Error, "started with appendDate %s", appendDate.c_str());
        // The message must be in the file before the test reads it.
        utils::flushLog();
    };

    startWith("0");
    EXPECT_EQ(filesIn("log"), filesOfBothLogs({".log", "_20200101.log", "_20200102.log", "_20200103.log"}));
    EXPECT_THAT(support::readFile("log/traderApi.log"), HasSubstr("started with appendDate 0"));

    // The undated file that the first start wrote to counts as today's; the other one is empty, and the oldest.
    startWith("1");
    const std::string today = "_" + utils::logDateText(std::chrono::system_clock::now()) + ".log";
    // Three files of each log are left, today's included. traderApi keeps 20200103, its undated
    // file and today's; traderApiDebug loses its empty undated file and 20200101, so it keeps
    // 20200102.
    Names kept = filesOfBothLogs({"_20200102.log", "_20200103.log", today});
    kept.erase("traderApi_20200102.log");
    kept.insert("traderApi.log");
    EXPECT_EQ(filesIn("log"), kept);
    EXPECT_THAT(support::readFile("log/traderApi.log"), HasSubstr("started with appendDate 0"));
    EXPECT_THAT(support::readFile("log/traderApi" + today), HasSubstr("started with appendDate 1"));
    EXPECT_EQ(support::readFile("log/traderApiDebug" + today), "");
}

// The parameter is the way the host process ends. The same word is the name of the test and an
// argument of the child.
class ExitTest : public EngineTest, public testing::WithParamInterface<const char*> {};

INSTANTIATE_TEST_SUITE_P(Host, ExitTest,
                         testing::Values("returns", "unloads", "exitsInCallback", "blocksCallback",
                                         "endsThreadInCallback", "exitsWithACallInFlight", "asksAgainAfterAStop"),
                         [](const auto& ending) { return ending.param; });

TEST_P(ExitTest, AHostThatNeverStopsTheEngineExitsCleanly) {
    useTls();
    // The child reads these in order: the module to load, the server's address, and the ending.
    const ChildProcess host({KV_EXIT_HOST, KV_EXIT_MODULE, server.address(), GetParam()});
    Peer peer = server.accept();
    ASSERT_TRUE(peer.startTls(certificates));
    // Keeps the network threads in OpenSSL and in the log until the very end.
    const std::string flood = push("tick") + package(kPush, 0, "no document");
    // The write fails only when the child's side of the connection is gone, so the exception marks
    // the exit of the child.
    EXPECT_THROW(
        while (true) { peer.write(flood); }, std::system_error);
    EXPECT_TRUE(host.exitsCleanly()) << support::readFile("child.log");
    // The module's messages about a callback that came too late all contain this word.
    EXPECT_THAT(support::readFile("child.log"), testing::Not(HasSubstr("answered")));
}

} // namespace
} // namespace net::test
