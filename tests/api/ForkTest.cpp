// A host that forks, or becomes a daemon, once it has started and logged in. The child keeps its copy of the parent's
// object, whose threads stayed behind, and may start one of its own.

#include "api/ApiFixture.h"
#include "support/Children.h"
#include "support/Files.h"
#include "support/Sanitizers.h"

#include <cstdlib>
#include <future>
#include <string>
#include <thread>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace support {
namespace {

using namespace std::chrono_literals;

constexpr auto kChildsLife = 30s;

class ForkDeathTest : public LoggedInTest {
protected:
    void SetUp() override {
        if (!kForkWithThreadsIsChecked) {
            GTEST_SKIP() << "the sanitizers do not follow a fork of a process with threads";
        }
    }

    [[noreturn]] void forkAndLiveOn() {
        const pid_t child = fork();
        if (child == 0) {
            liveOn();
        }
        std::exit(endsWithin(child, kChildsLife) ? EXIT_SUCCESS : EXIT_FAILURE);
    }

    /// Forks while a callback of the parent's object runs on a network thread, which it never leaves.
    [[noreturn]] void forkInACallbackAndLiveOn() {
        std::promise<void> inside;
        std::promise<void> never;
        app.react([&inside, stay = never.get_future().share()](const std::string& line) {
            if (line.starts_with("onReqPriceData 9 ")) {
                inside.set_value();
                stay.wait();
            }
        });
        api->reqPriceData("SH", "600000", 9);
        inside.get_future().wait();
        forkAndLiveOn();
    }

    /// Leaves the daemon's process id in `kDaemonFile`.
    [[noreturn]] void becomeADaemonAndLiveOn() {
        if (daemon(1, 1) != 0) {
            std::_Exit(EXIT_FAILURE);
        }
        writeFile(kDaemonFile, std::to_string(getpid()));
        liveOn();
    }

    static constexpr const char* kDaemonFile = "daemon.pid";

    /// In the child: the parent's object answers a login with a failure, one of the child's own connects and logs
    /// in, and both end as usual. Exits with 0 when all of that came to pass.
    [[noreturn]] void liveOn() {
        bool lived = false;
        try {
            api->userLogin(TradingDesk::kUser, TradingDesk::kPassword, 2);
            const bool parentsFailed = app.await("onUserLogin") == "onUserLogin demo demo-password 2 200000 未建立连接";

            Application ownApp;
            std::unique_ptr<kvi::KvTraderApi> own(kvi::KvTraderApi::createKvTraderApi(server->address().c_str()));
            own->setCallback(&ownApp);
            const bool started = own->init() && ownApp.await("onConnected") == "onConnected true";
            own->userLogin(TradingDesk::kUser, TradingDesk::kPassword, 3);
            const bool loggedIn = ownApp.await("onUserLogin") == "onUserLogin demo demo-password 3 ok";

            // Both at once, which spares five seconds.
            std::thread parents([this] { api->release(); });
            own->release();
            parents.join();
            api->join();
            own->join();
            api.reset();
            own.reset();
            lived = parentsFailed && started && loggedIn;
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "%s\n", failure.what());
        }
        std::exit(lived ? EXIT_SUCCESS : EXIT_FAILURE);
    }
};

TEST_F(ForkDeathTest, AChildAnswersWithTheParentsObjectStartsOneOfItsOwnAndEnds) {
    EXPECT_EXIT(forkAndLiveOn(), testing::ExitedWithCode(0), "");
}

TEST_F(ForkDeathTest, AChildForkedWhileACallbackRunsAnswersWithTheParentsObjectAndEnds) {
    EXPECT_EXIT(forkInACallbackAndLiveOn(), testing::ExitedWithCode(0), "");
}

// The daemon is reparented to this process, which can then tell how it ended.
TEST_F(ForkDeathTest, ADaemonAnswersWithTheParentsObjectStartsOneOfItsOwnAndEnds) {
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    EXPECT_EXIT(becomeADaemonAndLiveOn(), testing::ExitedWithCode(0), "");
    const pid_t daemon = std::stoi(readFile(kDaemonFile));
    EXPECT_TRUE(endsWithin(daemon, kChildsLife));
}

} // namespace
} // namespace support
