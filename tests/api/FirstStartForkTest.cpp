// Hosts of their own, whose start is the first of their process. One forks workers while another of its threads starts
// the library: what that start would build once (records, machine texts, the engine, loggers, OpenSSL's tables) must
// not be caught half-built by a fork, and each worker makes and starts an object of its own and has to get through a
// session. Another closes every descriptor it inherited as it begins, which a library that opened any as it loaded
// would no longer own.

#include "api/ApiFixture.h"
#include "support/Children.h"
#include "support/Files.h"
#include "support/Sanitizers.h"

#include <algorithm>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

namespace support {
namespace {

using namespace std::chrono_literals;

/// Each worker's session ends with the five seconds of `release`; the host gives up on a worker after 40 s.
constexpr auto kHostsLife = 90s;

/// A fresh process, so that its start is the process's first. Its report goes to `output`.
pid_t startHost(const std::vector<std::string>& arguments, const std::string& output,
                const std::string& program = KV_FORKING_HOST) {
    return startProgram(program, arguments, output);
}

class FirstStartForkTest : public ApiTest {
protected:
    void SetUp() override {
        if (!kForkWithThreadsIsChecked) {
            GTEST_SKIP() << "the sanitizers do not follow a fork of a process with threads";
        }
    }

    /// How long a first `init` takes here, in microseconds.
    long firstInitMicros() {
        const pid_t host = startHost({server->address(), "init", "0", "0", "0"}, "measure.out");
        EXPECT_TRUE(endsWithin(host, kHostsLife));
        const std::string report = readFile("measure.out");
        const std::string label = "first init: ";
        const std::size_t at = report.find(label);
        return at == std::string::npos ? 0 : std::stol(report.substr(at + label.size()));
    }
};

// The first forks come at delays spread over twice the length of a first start, so that together the processes are
// caught at many points of it and of the first connect after it; the rest follow as fast as the host can fork.
TEST_F(FirstStartForkTest, WorkersForkedAtManyPointsOfTheFirstInitGetThroughSessionsOfTheirOwn) {
    constexpr int kHosts = 10;
    constexpr int kWorkers = 8;
    constexpr long kGapMicros = 20;
    const long span = 2 * std::max(firstInitMicros(), 500L);
    std::vector<pid_t> hosts;
    for (int i = 0; i < kHosts; ++i) {
        hosts.push_back(startHost({server->address(), "init", std::to_string(kWorkers),
                                   std::to_string(span * i / kHosts), std::to_string(kGapMicros)},
                                  "host" + std::to_string(i) + ".out"));
    }
    for (int i = 0; i < kHosts; ++i) {
        EXPECT_TRUE(endsWithin(hosts[i], kHostsLife)) << readFile("host" + std::to_string(i) + ".out");
    }
}

using ClosingHostTest = ApiTest;

// What a host does as a classic daemon begins: close what it inherited and open files of its own, whose numbers the
// library's event loops would have had if it had opened them as it loaded. Then a whole session, in the host itself
// or in a daemon that it forked twice.
TEST_F(ClosingHostTest, ThatClosesWhatItInheritedAndOpensFilesRunsSessionsAndKeepsItsFiles) {
    const struct {
        const char* mode;
        int hosts;
    } cases[] = {{"session", 20}, {"daemon", 10}};
    for (const auto& [mode, count] : cases) {
        std::vector<pid_t> hosts;
        for (int i = 0; i < count; ++i) {
            hosts.push_back(
                startHost({server->address(), mode}, std::string(mode) + std::to_string(i) + ".out", KV_CLOSING_HOST));
        }
        for (int i = 0; i < count; ++i) {
            EXPECT_TRUE(endsWithin(hosts[i], kHostsLife))
                << mode << ' ' << i << ": " << readFile(std::string(mode) + std::to_string(i) + ".out");
        }
    }
}

} // namespace
} // namespace support
