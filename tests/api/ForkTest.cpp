// A host that forks workers, or becomes a daemon, once it has started and logged in. A child is a process of its own:
// its copies of the parent's objects answer as with no connection and touch nothing of the parent's, and objects that
// it makes itself work as in any process.

#include "api/ApiFixture.h"
#include "support/Children.h"
#include "support/Files.h"
#include "support/Sanitizers.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace support {
namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::Not;

constexpr auto kChildsLife = 60s;
constexpr auto kShortLife = 20s;

/// One session of an object of the child's own: it connects, logs in, and ends with `join` waiting on another
/// thread while `release` runs.
bool sessionOfItsOwn(const std::string& address) {
    Application ownApp;
    std::unique_ptr<kvi::KvTraderApi> own(kvi::KvTraderApi::createKvTraderApi(address.c_str()));
    own->setCallback(&ownApp);
    const bool started = own->init() && ownApp.await("onConnected") == "onConnected true";
    own->userLogin(TradingDesk::kUser, TradingDesk::kPassword, 3);
    const bool loggedIn = ownApp.await("onUserLogin") == "onUserLogin demo demo-password 3 ok";
    std::thread joiner([&own] { own->join(); });
    own->release();
    joiner.join();
    return started && loggedIn;
}

bool sessionsOfItsOwn(const std::string& address, int count) {
    bool all = true;
    for (int i = 0; i < count; ++i) {
        all = sessionOfItsOwn(address) && all;
    }
    return all;
}

class ForkTest : public ApiTest {
protected:
    void SetUp() override {
        if (!kForkWithThreadsIsChecked) {
            GTEST_SKIP() << "the sanitizers do not follow a fork of a process with threads";
        }
    }

    void logInFirst(std::string_view configuration = "reconnectSecond = 1") {
        configure(configuration);
        start();
        logIn();
    }

    /// In the child: the parent's object answers a login as with no connection, to a callback of the child's, and
    /// one of the child's own connects and logs in; both end as usual.
    bool liveOn() {
        Application childsApp;
        api->setCallback(&childsApp);
        api->userLogin(TradingDesk::kUser, TradingDesk::kPassword, 2);
        api->userLogout(TradingDesk::kUser, TradingDesk::kPassword, 3);
        const kvi::COrdinaryOrder order = purchase();
        api->order(&order, 4);
        api->reqPriceData("SH", "600000", 5);
        const std::vector<std::string> answers{childsApp.await("onUserLogin"), childsApp.await("onUserLogout"),
                                               childsApp.await("onOrder"), childsApp.await("onReqPriceData")};
        const std::string notConnected = R"(300000 {"ErrorID": 200000, "ErrorMsg": "未建立连接"})";
        const bool parentsFailed = answers[0] == "onUserLogin demo demo-password 2 200000 未建立连接" &&
                                   answers[1] == "onUserLogout demo demo-password 3 ok" &&
                                   answers[2].ends_with(notConnected) && answers[3].ends_with(notConnected) &&
                                   !api->init();
        if (!parentsFailed) {
            std::fprintf(stderr, "%s\n", testing::PrintToString(answers).c_str());
        }
        // Both at once, which spares five seconds.
        std::thread parents([this] { api->release(); });
        const bool ownWorked = sessionOfItsOwn(server->address());
        parents.join();
        api->join();
        // Not even once it has been released.
        const bool staysTheParents =
            !api->init() && log("belongs to the parent").find("belongs to the parent") != std::string::npos;
        api.reset();
        return parentsFailed && ownWorked && staysTheParents;
    }
};

TEST_F(ForkTest, AChildAnswersWithTheParentsObjectStartsOneOfItsOwnAndEnds) {
    logInFirst();
    EXPECT_TRUE(endsWithin(forkChild([this] { return liveOn(); }), kChildsLife));
}

TEST_F(ForkTest, AChildForkedWhileACallbackRunsElsewhereAnswersWithTheParentsObjectAndEnds) {
    logInFirst();
    std::promise<void> inside;
    std::promise<void> leave;
    app.react([&inside, stay = leave.get_future().share()](const std::string& line) {
        if (line.starts_with("onReqPriceData 9 ")) {
            inside.set_value();
            stay.wait();
        }
    });
    api->reqPriceData("SH", "600000", 9);
    inside.get_future().wait();
    const pid_t child = forkChild([this] { return liveOn(); });
    leave.set_value();
    EXPECT_TRUE(endsWithin(child, kChildsLife));
}

// The daemon is reparented to this process, which can then tell how it ended. It stays where it was started, so that
// it finds its configuration.
// The promise is on docs/threads.md, "Forks and daemons".
TEST_F(ForkTest, ADaemonAnswersWithTheParentsObjectStartsOneOfItsOwnAndEnds) {
    logInFirst();
    constexpr const char* kDaemonFile = "daemon.pid";
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const pid_t parentOfTheDaemon = fork();
    if (parentOfTheDaemon == 0) {
        if (daemon(1, 1) != 0) {
            std::_Exit(EXIT_FAILURE);
        }
        writeFile(std::string(kDaemonFile) + ".new", std::to_string(getpid()));
        std::filesystem::rename(std::string(kDaemonFile) + ".new", kDaemonFile);
        std::exit(liveOn() ? EXIT_SUCCESS : EXIT_FAILURE);
    }
    ASSERT_TRUE(endsWithin(parentOfTheDaemon, kShortLife));
    const auto deadline = std::chrono::steady_clock::now() + kShortLife;
    while (!std::filesystem::exists(kDaemonFile) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    const pid_t daemon = std::stoi(readFile(kDaemonFile));
    EXPECT_TRUE(endsWithin(daemon, kChildsLife));
}

// A condition variable of the parent's with a waiter in the parent, such as the `join` below, would make a later
// notification in the child wait for ever.
struct Worker {
    const char* name;
    const char* configuration;
    bool grandchild; ///< the sessions run in a child of a worker that has had one of its own
};

class Workers : public ForkTest, public testing::WithParamInterface<Worker> {};

TEST_P(Workers, RunTwoSessionsOfTheirOwnWhileTheParentWaitsInJoin) {
    logInFirst(GetParam().configuration);
    std::thread([this] { api->join(); }).detach();
    const std::string address = server->address();
    const pid_t worker = forkChild([&] {
        if (!GetParam().grandchild) {
            return sessionsOfItsOwn(address, 2);
        }
        return sessionOfItsOwn(address) &&
               endsWithin(forkChild([&] { return sessionsOfItsOwn(address, 2); }), kChildsLife);
    });
    EXPECT_TRUE(endsWithin(worker, kChildsLife));
}

INSTANTIATE_TEST_SUITE_P(ForkTest, Workers,
                         testing::Values(Worker{"Children", "reconnectSecond = 1", false},
                                         Worker{"WithTwoDispatcherThreads", "dispatcherThreadNum = 2", false},
                                         Worker{"Grandchildren", "reconnectSecond = 1", true}),
                         [](const auto& test) { return std::string(test.param.name); });

// The parent's engine is in the middle of a start at many of these forks. The parent starts objects only while it
// forks, as each start adds a network thread.
TEST_F(ForkTest, ChildrenStartObjectsOfTheirOwnWhileAParentThreadStartsOthers) {
    constexpr int kChildren = 20;
    logInFirst();
    std::atomic<bool> forking = true;
    std::thread starter([this, &forking] {
        // Declared first, so that it outlives the objects: a connect that completes calls it.
        Application othersApp;
        std::vector<std::unique_ptr<kvi::KvTraderApi>> others;
        while (forking) {
            others.emplace_back(kvi::KvTraderApi::createKvTraderApi(server->address().c_str()));
            others.back()->setCallback(&othersApp);
            others.back()->init();
            std::this_thread::sleep_for(25ms); // the pace of a host that starts objects, not a wait for an event
        }
        // Release, join, delete, and only then let the callback go. Each release waits its five seconds, so they
        // wait side by side.
        {
            std::vector<std::jthread> releases;
            for (const auto& other : others) {
                releases.emplace_back([&other] { other->release(); });
            }
        }
        others.front()->join();
        others.clear();
    });
    std::vector<pid_t> children;
    const std::string address = server->address();
    for (int i = 0; i < kChildren; ++i) {
        children.push_back(forkChild([&address] { return sessionOfItsOwn(address); }));
        std::this_thread::sleep_for(25ms);
    }
    forking = false;
    int ended = 0;
    for (const pid_t child : children) {
        ended += endsWithin(child, kChildsLife) ? 1 : 0;
    }
    starter.join();
    EXPECT_EQ(ended, kChildren);
}

/// A file of a start that another thread waits for, as it would on a hung network file system.
struct SlowFile {
    const char* name;
    const char* path;
};

class SlowFiles : public ForkTest, public testing::WithParamInterface<SlowFile> {
protected:
    /// Gives the reader that waits at the FIFO the file's text, if one waits. True if one did.
    static bool feed(const std::string& path, const std::string& text) {
        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer < 0) {
            return false;
        }
        // A reader that wants one byte only may close before the rest is written: no signal for that.
        static_cast<void>(::write(writer, text.data(), text.size()));
        ::close(writer);
        return true;
    }
};

// The file is a FIFO that nobody writes yet, so the start's read waits in it. A fork meanwhile returns at once, and
// the child, in a folder of its own with files that can be read, runs a session; then the parent's start gets its
// file and goes on.
TEST_P(SlowFiles, AForkWhileAStartWaitsForAFileReturnsAtOnceAndTheChildRunsASession) {
    constexpr auto kForkLimit = 100ms;
    std::signal(SIGPIPE, SIG_IGN);
    configure("reconnectSecond = 1");
    std::filesystem::create_directories("child/config");
    std::filesystem::create_directories("child/run");
    for (const char* file : {"../config/server.crt", "../config/traderApi.ini", "traderApi.log4cxx"}) {
        std::filesystem::copy_file(file, std::filesystem::path("child/run") / file);
    }
    const std::string path = GetParam().path;
    const std::string text = readFile(path);
    std::filesystem::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);

    std::atomic<bool> started = false;
    // A connect whose read opened the FIFO once its text was gone fails, and the next one, a second later, connects:
    // the start is over once one has.
    std::thread starter(
        [this, &started] { started = api->init() && app.await("onConnected true") == "onConnected true"; });
    const auto waiting = std::chrono::steady_clock::now() + kDeadline;
    int reader = -1;
    // Open for writing, the FIFO lets the reader's open return, and its read then waits for the bytes.
    while ((reader = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 &&
           std::chrono::steady_clock::now() < waiting) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_GE(reader, 0) << "nobody read " << path;

    const std::string address = server->address();
    auto forked = std::async(std::launch::async, [&address, reader] {
        const auto before = std::chrono::steady_clock::now();
        // The child's copy of the writing end would keep the parent's read from ever seeing the end of the file.
        const pid_t child = forkChild([&address, reader] {
            return ::close(reader) == 0 && ::chdir("child/run") == 0 && sessionOfItsOwn(address);
        });
        return std::pair(child, std::chrono::steady_clock::now() - before);
    });
    const bool returned = forked.wait_for(kDeadline) == std::future_status::ready;
    // Whatever came of it, the start gets its file now, and again at every read until it is done.
    static_cast<void>(::write(reader, text.data(), text.size()));
    ::close(reader);
    std::atomic<bool> fed = false;
    std::thread feeder([&] {
        while (!fed) {
            if (!feed(path, text)) {
                std::this_thread::sleep_for(1ms);
            }
        }
    });
    const auto [child, took] = forked.get();
    EXPECT_TRUE(returned);
    EXPECT_LT(took, kForkLimit);
    EXPECT_TRUE(endsWithin(child, kChildsLife));
    starter.join();
    fed = true;
    feeder.join();
    EXPECT_TRUE(started);
}

INSTANTIATE_TEST_SUITE_P(ForkTest, SlowFiles,
                         testing::Values(SlowFile{"Authorities", "../config/server.crt"},
                                         SlowFile{"Settings", "../config/traderApi.ini"},
                                         SlowFile{"LogSetUp", "traderApi.log4cxx"}),
                         [](const testing::TestParamInfo<SlowFile>& file) { return file.param.name; });

/// What the parent keeps doing while it forks, and what each child then asks of its copy.
struct Load {
    const char* name;
    std::function<void(ApiTest& test, kvi::KvTraderApi& api, int round)> parentDoes;
    std::function<void(kvi::KvTraderApi& api)> childAsks;
    const char* answer;
};

class BusyParents : public ForkTest, public testing::WithParamInterface<Load> {
public:
    static void askToLogIn(kvi::KvTraderApi& api) { api.userLogin(TradingDesk::kUser, TradingDesk::kPassword, 2); }
    /// An update of command 1, which the object then notes down.
    void pushCommand(int status) { pushData(makeCommand(1, status)); }
};

// Locks that the parent's threads take for a moment (a client's settings, its connection, the table of command
// states, the signals of pushes) are not the child's to find taken.
TEST_P(BusyParents, ChildrenGetAnAnswerFromTheirCopyOfItsObject) {
    constexpr int kChildren = 200;
    logInFirst();
    const kvi::COrdinaryOrder order = purchase();
    api->order(&order, 7);
    app.await("onRtnOrder 1:4"); // command 1 is known from now on
    std::atomic<bool> forking = true;
    std::vector<std::jthread> load;
    for (int i = 0; i < 2; ++i) {
        load.emplace_back([&] {
            for (int round = 0; forking; ++round) {
                GetParam().parentDoes(*this, *api, round);
            }
        });
    }
    int answered = 0;
    for (int i = 0; i < kChildren; ++i) {
        const pid_t child = forkChild([this] {
            Application childsApp;
            api->setCallback(&childsApp);
            GetParam().childAsks(*api);
            return childsApp.await(GetParam().answer).line.starts_with(GetParam().answer);
        });
        answered += endsWithin(child, kShortLife) ? 1 : 0;
    }
    forking = false;
    EXPECT_EQ(answered, kChildren);
}

INSTANTIATE_TEST_SUITE_P(
    ForkTest, BusyParents,
    testing::Values(Load{"AsksForPrices",
                         [](ApiTest&, kvi::KvTraderApi& api, int round) { api.reqPriceData("SH", "600000", round); },
                         BusyParents::askToLogIn, "onUserLogin demo demo-password 2 200000"},
                    Load{"Orders",
                         [](ApiTest&, kvi::KvTraderApi& api, int round) {
                             const kvi::COrdinaryOrder order = ApiTest::purchase();
                             api.order(&order, round);
                         },
                         BusyParents::askToLogIn, "onUserLogin demo demo-password 2 200000"},
                    Load{"LogsIn", [](ApiTest&, kvi::KvTraderApi& api, int) { BusyParents::askToLogIn(api); },
                         BusyParents::askToLogIn, "onUserLogin demo demo-password 2 200000"},
                    Load{"ReceivesPushes",
                         [](ApiTest& test, kvi::KvTraderApi&, int round) {
                             static_cast<BusyParents&>(test).pushCommand(round % 2 == 0 ? 2 : 4);
                         },
                         [](kvi::KvTraderApi& api) { api.cancel(1, 8); }, "onCancel 8 300000"}),
    [](const auto& test) { return std::string(test.param.name); });

// The child's only thread is a copy of a network thread, and going back into the loop it came from would read, write
// and handle for the parent on the sockets that they share.
TEST_F(ForkTest, AChildForkedInACallbackEndsWhenTheCallbackReturns) {
    constexpr int kForks = 10;
    constexpr int kPricesAfter = 300;
    logInFirst();
    const pid_t parent = getpid();
    std::vector<pid_t> children;
    const auto noteACallInAChild = [parent](const std::string& line) {
        if (getpid() != parent) {
            writeFile("called-in-a-child", line);
            std::_Exit(EXIT_FAILURE);
        }
    };
    for (int i = 0; i < kForks; ++i) {
        const std::string forkingAnswer = "onReqPriceData " + std::to_string(1000 + i) + " ";
        std::promise<pid_t> forked;
        app.react([&](const std::string& line) {
            noteACallInAChild(line);
            if (line.starts_with(forkingAnswer)) {
                forked.set_value(fork()); // the child returns from the callback at once
            }
        });
        api->reqPriceData("SH", "600000", 1000 + i);
        children.push_back(forked.get_future().get());
        app.takeThrough(forkingAnswer);
        app.react(noteACallInAChild);
    }
    for (int i = 0; i < kPricesAfter; ++i) {
        api->reqPriceData("SH", "600000", i);
    }
    for (int i = 0; i < kPricesAfter; ++i) {
        EXPECT_THAT(app.await("onReqPriceData " + std::to_string(i) + " ").line, HasSubstr(" ok"));
    }
    for (const pid_t child : children) {
        EXPECT_TRUE(endsWithin(child, kShortLife));
    }
    EXPECT_FALSE(std::filesystem::exists("called-in-a-child"));
    EXPECT_THAT(app.takeAll(), Not(testing::Contains(testing::Field(&Report::line, HasSubstr("onConnected false")))));
}

// A child's copy of a socket keeps the connection open on the server's side until it is closed.
class WorkersConnections : public ForkTest, public testing::WithParamInterface<bool> {};

TEST_P(WorkersConnections, EndWithTheParentsRelease) {
    const bool workerReleases = GetParam();
    logInFirst();
    int toChild[2];
    ASSERT_EQ(pipe(toChild), 0);
    const pid_t worker = forkChild([&] {
        ::close(toChild[1]);
        if (workerReleases) {
            api->release();
        }
        char ignored = 0;
        return read(toChild[0], &ignored, 1) == 0; // the parent's end closes
    });
    ::close(toChild[0]);
    api->release();
    api->join();
    api.reset();
    EXPECT_TRUE(server->waitUntilIdle(kShortLife));
    ::close(toChild[1]);
    EXPECT_TRUE(endsWithin(worker, kShortLife));
}

INSTANTIATE_TEST_SUITE_P(ForkTest, WorkersConnections, testing::Bool(),
                         [](const auto& test) { return std::string(test.param ? "Releasing" : "Idle"); });

} // namespace
} // namespace support
