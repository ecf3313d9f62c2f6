// A child forked inside a callback ends when the callback returns, or throws: it writes the lines that it logged
// through the library, and ends with status 0 without doing any of what the parent's exit does, neither its exit
// handlers nor its static destructors, and without writing again what the parent's stdio buffers held at the fork.

#include "api/ApiFixture.h"
#include "support/Children.h"
#include "support/Files.h"
#include "support/LogSetup.h"
#include "support/Sanitizers.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace support {
namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;

constexpr auto kChildsLife = 20s;
constexpr const char* kEndsFile = "ends.txt";

/// What a host's exit handler or static destructor does, such as removing a pid file: here, a line with the process.
void noteAnEnd(const char* what) {
    const std::string line = std::string(what) + " in " + std::to_string(getpid()) + "\n";
    const int file = ::open(kEndsFile, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    static_cast<void>(::write(file, line.data(), line.size()));
    ::close(file);
}

struct SaysGoodbye {
    ~SaysGoodbye() { noteAnEnd("a static destructor"); }
};

class ForkedCallbackTest : public ApiTest {
protected:
    void SetUp() override {
        if (!kForkWithThreadsIsChecked) {
            GTEST_SKIP() << "the sanitizers do not follow a fork of a process with threads";
        }
    }
};

// The log file is buffered, so that a child's line of INFO reaches it only if the child closes the log.
TEST_F(ForkedCallbackTest, AChildWritesItsLogAndNothingOfTheParentsAndEndsWithStatusZero) {
    constexpr int kForks = 4;
    writeLogSetup("traderApi.log4cxx", readFile("traderApi.log4cxx") + "log4j.appender.fa1.BufferedIO=true\n");
    start();
    logIn();

    static const SaysGoodbye goodbye;
    ASSERT_EQ(std::atexit([] { noteAnEnd("an exit handler"); }), 0);
    std::FILE* const buffered = std::fopen("buffered.txt", "w");
    ASSERT_NE(buffered, nullptr);
    std::fputs("a line that the parent has not flushed\n", buffered);

    const pid_t parent = getpid();
    std::vector<pid_t> children;
    for (int i = 0; i < kForks; ++i) {
        const std::string forkingAnswer = "onReqPriceData " + std::to_string(1000 + i) + " ";
        std::promise<pid_t> forked;
        app.react([&, i](const std::string& line) {
            if (getpid() != parent || !line.starts_with(forkingAnswer)) {
                return;
            }
            const pid_t child = fork();
            if (child != 0) {
                forked.set_value(child);
                return;
            }
            api->cancel(4200 + i, 4300 + i); // refused at once, with a line of INFO
            if (i % 2 == 1) {
                throw std::runtime_error("a callback that fails");
            }
        });
        api->reqPriceData("SH", "600000", 1000 + i);
        children.push_back(forked.get_future().get());
        app.takeThrough(forkingAnswer);
        app.react(nullptr);
    }
    for (const pid_t child : children) {
        EXPECT_TRUE(endsWithin(child, kChildsLife));
    }

    std::fclose(buffered);
    EXPECT_EQ(readFile("buffered.txt"), "a line that the parent has not flushed\n");
    EXPECT_FALSE(std::filesystem::exists(kEndsFile)) << readFile(kEndsFile);
    const std::string log = readFile("log/traderApi.log");
    for (int i = 0; i < kForks; ++i) {
        EXPECT_THAT(log, HasSubstr("[cancel] orderID: " + std::to_string(4200 + i) +
                                   ", nRequestId: " + std::to_string(4300 + i)));
    }
}

} // namespace
} // namespace support
