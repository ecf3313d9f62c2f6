#include "api/ApiFixture.h"
#include "support/Files.h"

#include <filesystem>
#include <future>
#include <list>

#include <unistd.h>

namespace support {
namespace {

using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;

using Lifecycle = ApiTest;
using namespace std::chrono_literals;

/// Long enough for a wait that would not wait for it to end first.
constexpr auto kSlowCallback = 200ms;

TEST(KvError, NotMeansNoError) {
    kvi::KvError error(200000, "text");
    EXPECT_FALSE(!error);
    error.setErrorId(0);
    EXPECT_TRUE(!error);
    EXPECT_STREQ(error.errorMsg(), "text");
}

// The promise is on docs/threads.md, "Start".
TEST_F(Lifecycle, InitNeedsACallbackAndWorksOncePerRelease) {
    api->setCallback(nullptr);
    EXPECT_FALSE(api->init());
    api->setCallback(&app);
    EXPECT_FALSE(api->init());
    // Neither init started the object, so there is nothing to let in.
    const auto began = std::chrono::steady_clock::now();
    api->release();
    EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
    start();
    EXPECT_FALSE(api->init());
}

// What would be refused goes nowhere without a callback object, and nothing of it comes once there is one.
// The promise is on the README, "What it guarantees".
TEST_F(Lifecycle, ARequestWithoutACallbackIsNeitherSentNorAnswered) {
    api->setCallback(nullptr);
    const kvi::COrdinaryOrder order = purchase();
    api->order(&order, 7);
    api->userLogin("u", "p", 8);
    api->setCallback(&app);
    start();
    EXPECT_THAT(logIn(), ElementsAre("onUserLogin demo demo-password 1 ok"));
    EXPECT_THAT(app.takeAll(), IsEmpty());
}

TEST_F(Lifecycle, AnObjectThatNeverStartedLeavesARunningOneAlone) {
    start();
    const std::unique_ptr<kvi::KvTraderApi> idle(kvi::KvTraderApi::createKvTraderApi(nullptr));
    // It waits for nothing of the running one's.
    const auto began = std::chrono::steady_clock::now();
    idle->release();
    EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
    idle->join();
    EXPECT_THAT(logIn(), ElementsAre("onUserLogin demo demo-password 1 ok"));
}

// The promise is on docs/threads.md, "Refusals".
TEST_F(Lifecycle, RequestsBeforeInitFailOnTheCallersThread) {
    api->userLogin("u", "p", 1);
    api->userLogout("u", "p", 2);
    api->reqPriceData("SH", "600000", 3);
    // An account-bound request finds no account, whose text says nothing of the missing `init`.
    const kvi::COrdinaryOrder order = purchase();
    api->order(&order, 4);
    api->cancel(5, 5);
    EXPECT_THAT(app.takeAll(),
                ElementsAre("onUserLogin u p 1 200004 未找到账号", "onUserLogout u p 2 200004 未找到账号",
                            R"(onReqPriceData 3 null 300000 {"ErrorID": 200000, "ErrorMsg": "未建立连接"})",
                            "onOrder 4 -1 200004 未找到账号", "onCancel 5 300000 撤单失败，当前用户无法撤销该指令"));
}

TEST_F(Lifecycle, AnUnusableConfigurationFailsInitAndIsLogged) {
    for (const auto& [lines, logged] :
         {std::pair{"[client1]\ntagTemplate = (unclosed",
                    "tagTemplate = (unclosed in [client1]: not a regular expression (Unmatched marking parenthesis"},
          {"netThreadNum = 0", "netThreadNum = 0 in [app]: at least one network thread is needed"},
          {"netThreadNum = -1", "netThreadNum = -1 in [app]: at least one network thread is needed"}}) {
        configure(lines);
        EXPECT_FALSE(api->init()) << lines;
        const std::string text = log(logged);
        const std::size_t at = text.find(logged);
        ASSERT_NE(at, std::string::npos) << lines;
        const std::size_t line = text.rfind('\n', at) + 1;
        EXPECT_THAT(text.substr(line, at - line), HasSubstr(" ERROR ")) << lines;
        api->release();
        api->join();
    }

    std::filesystem::remove("../config/traderApi.ini");
    start();
    EXPECT_THAT(log("wrong configPath"), HasSubstr("wrong configPath"));

    // A log that takes the line keeps it off the standard error stream.
    std::filesystem::create_directory("../config/traderApi.ini");
    const std::unique_ptr<kvi::KvTraderApi> other(kvi::KvTraderApi::createKvTraderApi(server->address().c_str()));
    other->setCallback(&app);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(other->init());
    EXPECT_THAT(log("cannot read the settings file"),
                HasSubstr("/config/traderApi.ini (Is a directory): taking the defaults"));
    EXPECT_THAT(testing::internal::GetCapturedStderr(), Not(HasSubstr("KvTraderApi:")));
}

TEST_F(Lifecycle, ABadAddressShowsAsAFailedConnection) {
    api.reset(kvi::KvTraderApi::createKvTraderApi("no address"));
    api->setCallback(&app);
    ASSERT_TRUE(api->init());
    EXPECT_THAT(app.await("onConnected"), StartsWith("onConnected false {\"error\""));

    api->userLogin("u", "p", 1);
    const Report login = app.await("onUserLogin");
    EXPECT_EQ(login, "onUserLogin u p 1 200000 未建立连接");
    EXPECT_NE(login.thread, std::this_thread::get_id());
    api->userLogout("u", "p", 2);
    EXPECT_EQ(app.await("onUserLogout"), "onUserLogout u p 2 ok");
}

TEST_F(Lifecycle, AnAddressThatCannotBeUsedIsReportedWithWhatIsWrong) {
    const std::pair<std::string, const char*> cases[] = {
        {"127.0.0.1:" + std::to_string(server->port() + 65536), "with a port from 1 to 65535"},
        {"localhost:" + std::to_string(server->port()), "is not an IPv4 address"},
    };
    for (const auto& [address, text] : cases) {
        api.reset(kvi::KvTraderApi::createKvTraderApi(address.c_str()));
        api->setCallback(&app);
        ASSERT_TRUE(api->init());
        EXPECT_THAT(app.await("onConnected"), AllOf(StartsWith("onConnected false"), HasSubstr(text))) << address;
    }
}

// The authority file is read at each connect, not at `init`: put right, it lets the next attempt through.
// The promise is on docs/threads.md, "Reconnects".
TEST_F(Lifecycle, AServerOfAnotherAuthorityIsRefusedUntilTheFileTrustsIt) {
    const std::string trusted = readFile("../config/server.crt");
    writeFile("../config/server.crt", standin::makeCertificates("Somebody else").authority);
    ASSERT_TRUE(api->init());
    EXPECT_THAT(app.await("onConnected"), StartsWith("onConnected false"));
    writeFile("../config/server.crt", trusted);
    EXPECT_EQ(app.await("onConnected true"), "onConnected true");
}

// Every connect of a start without the file fails; the start says so once, with a path from the root.
TEST_F(Lifecycle, AStartWithoutTheAuthorityFileSaysWhereItLookedAtWarn) {
    std::filesystem::remove("../config/server.crt");
    ASSERT_TRUE(api->init());
    EXPECT_THAT(app.await("onConnected"), AllOf(StartsWith("onConnected false"), HasSubstr("certificate authority")));
    const std::string text = log("cannot read the authority file");
    const std::string expected = "cannot read the authority file " +
                                 std::filesystem::current_path().parent_path().string() +
                                 "/config/server.crt (No such file or directory)";
    const std::size_t at = text.find(expected);
    ASSERT_NE(at, std::string::npos) << text;
    const std::size_t line = text.rfind('\n', at) + 1;
    EXPECT_THAT(text.substr(line, at - line), HasSubstr(" WARN "));
}

// An object that reconnects after a second stands for the time it takes: those of 0 and below try no more in it.
TEST_F(Lifecycle, AReconnectSecondOfZeroOrBelowTriesNoMoreAfterALoss) {
    struct Started {
        Application app;
        std::unique_ptr<kvi::KvTraderApi> api;
    };
    std::list<Started> objects;
    for (const char* value : {"0", "-1", "1"}) {
        configure(std::string("reconnectSecond = ") + value);
        Started& started = objects.emplace_back();
        started.api.reset(kvi::KvTraderApi::createKvTraderApi(server->address().c_str()));
        started.api->setCallback(&started.app);
        ASSERT_TRUE(started.api->init());
        ASSERT_EQ(started.app.await("onConnected"), "onConnected true") << value;
    }
    server->dropConnections();
    for (Started& started : objects) {
        EXPECT_THAT(started.app.await("onConnected"), StartsWith("onConnected false"));
    }
    EXPECT_EQ(objects.back().app.await("onConnected"), "onConnected true");
    EXPECT_THAT(objects.front().app.takeAll(), IsEmpty());
    EXPECT_THAT(std::next(objects.begin())->app.takeAll(), IsEmpty());
}

// Every release of a started object waits five seconds, whatever is in flight. Replies that come meanwhile are
// reported.
// The promise is on docs/threads.md, "Ending".
TEST_F(Lifecycle, ReleaseLetsRepliesInForFiveSecondsAlways) {
    start();
    logIn();
    const Call call = placeHeld(purchase(), 2);

    const auto began = std::chrono::steady_clock::now();
    auto released = std::async(std::launch::async, [this] { api->release(); });
    call.reply(doc({{"id", 12}}));
    EXPECT_EQ(app.await("onOrder"), "onOrder 2 12 ok");
    EXPECT_EQ(released.wait_for(0s), std::future_status::timeout);
    released.get();
    EXPECT_GE(std::chrono::steady_clock::now() - began, 5s);

    start();
    const auto idleBegan = std::chrono::steady_clock::now();
    api->release();
    EXPECT_GE(std::chrono::steady_clock::now() - idleBegan, 5s);
}

TEST_F(Lifecycle, ReleaseClosesTheSocketAndEndsCallbacks) {
    start();
    logIn();
    const kvi::COrdinaryOrder order = purchase();
    placeHeld(order, 2);

    auto joined = std::async(std::launch::async, [this] { api->join(); });
    api->release();
    EXPECT_TRUE(server->waitUntilIdle(kDeadline));
    EXPECT_EQ(joined.wait_for(kDeadline), std::future_status::ready);
    api->order(&order, 3);
    api->cancel(99, 4);
    EXPECT_THAT(app.takeAll(), IsEmpty());
    // A whole session at TRACE, and the sample's debug log has its file and not a line.
    EXPECT_TRUE(std::filesystem::exists("log/traderApiDebug.log"));
    EXPECT_EQ(readFile("log/traderApiDebug.log"), "");

    // Whatever was left of the first object must not wake up with the second.
    api.reset(kvi::KvTraderApi::createKvTraderApi(server->address().c_str()));
    api->setCallback(&app);
    start();
    EXPECT_THAT(logIn(), ElementsAre("onUserLogin demo demo-password 1 ok"));
}

/// Logs in and releases, in a child process that starts with no threads, and ends it without an exit, which would
/// write the lines anyway.
class ReleaseAndEnd : public ApiTest {
public:
    void TestBody() override {
        start();
        logIn();
        api->release();
        _exit(0);
    }
};

TEST(LifecycleDeathTest, EveryLineLoggedBeforeReleaseIsInTheFileWhenItReturns) {
    EXPECT_EXIT(ReleaseAndEnd().TestBody(), testing::ExitedWithCode(0), "");
    EXPECT_THAT(readFile("log/traderApi.log"),
                testing::AllOf(HasSubstr("connect success"), HasSubstr("accountID: 6001 userName demo"),
                               testing::EndsWith("instrumentId: settle\n")));
}

TEST_F(Lifecycle, TheThreadThatJoinsMayDeleteWhileAnotherIsStillInRelease) {
    start();
    const std::jthread releaser([running = api.get()] { running->release(); });
    api->join();
    api.reset();
    EXPECT_TRUE(server->waitUntilIdle(kDeadline));
}

// The callback that calls release is still running when release returns; join waits for it to end too. A join in
// the callback, which would wait for its own thread, returns at once.
TEST_F(Lifecycle, ReleaseMayBeCalledFromACallbackAndInitAfterIt) {
    start();
    logIn();
    std::atomic<bool> returned = false;
    app.react([&](const std::string& line) {
        if (line.starts_with("onOrder")) {
            api->join();
            api->release();
            api->join();
            std::this_thread::sleep_for(kSlowCallback);
            returned = true;
        }
    });
    const kvi::COrdinaryOrder order = purchase();
    api->order(&order, 2);
    api->join();
    EXPECT_TRUE(returned);
    EXPECT_THAT(app.takeAll(), ElementsAre("onOrder 2 1 ok"));

    // Each push arrives once, so the slots of the first start are gone.
    start();
    pushData(std::make_shared<pqservice::CProductNetValue>());
    EXPECT_THAT(settle(), ElementsAre("onRtnNetValue data"));
}

// The promise is on docs/threads.md, "Ending": the login had reached the server, and is never answered.
TEST_F(Lifecycle, DeletingARunningObjectClosesItsConnection) {
    start();
    hold("proxy");
    api->userLogin("u", "p", 1);
    takeCall("proxy");
    api.reset();
    EXPECT_TRUE(server->waitUntilIdle(kDeadline));
    EXPECT_THAT(app.takeAll(), IsEmpty());
}

} // namespace
} // namespace support
