// The exit handlers that the library registers: as many after six sessions as after two, and none in front of one
// that the host registers after its first start.

#include "api/ApiFixture.h"
#include "support/Children.h"
#include "support/Files.h"
#include "support/Sanitizers.h"

#include <string>
#include <vector>

#include <fcntl.h>
#include <gmock/gmock.h>
#include <spawn.h>
#include <unistd.h>

namespace support {
namespace {

using namespace std::chrono_literals;

/// Each session ends with the five seconds of `release`.
constexpr auto kHostsLife = 60s;

/// Starts the host with these arguments in a process of its own, which prints to `output`.
pid_t startHost(const std::vector<std::string>& arguments, const std::string& output) {
    return startProgram(KV_EXIT_HANDLER_HOST, arguments, output);
}

/// The number that the host printed after the label, or -1.
int figure(const std::string& report, const std::string& label) {
    const std::size_t at = report.find(label + ": ");
    return at == std::string::npos ? -1 : std::stoi(report.substr(at + label.size() + 2));
}

class ExitHandlerTest : public ApiTest {};

// Each start loads the log's set-up; none of them adds an exit handler once the first has returned.
TEST_F(ExitHandlerTest, TheLibraryRegistersAsManyExitHandlersOverSixSessionsAsOverTwo) {
    const pid_t two = startHost({server->address(), "2"}, "two.out");
    const pid_t six = startHost({server->address(), "6"}, "six.out");
    ASSERT_TRUE(two > 0 && six > 0);
    EXPECT_TRUE(endsWithin(two, kHostsLife)) << readFile("two.out");
    EXPECT_TRUE(endsWithin(six, kHostsLife)) << readFile("six.out");
    const int overTwo = figure(readFile("two.out"), "registered");
    EXPECT_GT(overTwo, 0);
    EXPECT_EQ(figure(readFile("six.out"), "registered"), overTwo);
}

// The host's exit handler, registered after its first start, runs before the library's, which shuts log4cxx down,
// however many starts follow, and those that load another set-up make no static of log4cxx that the library's
// handler would meet destroyed.
TEST_F(ExitHandlerTest, AHostsExitHandlerRegisteredAfterItsFirstStartLogsToTheLibrarysSetUp) {
    const pid_t host = startHost(
        {server->address(), "4", kRollingPoliciesAreChecked ? "warn" : "warn-without-fixed-window"}, "warn.out");
    ASSERT_GT(host, 0);
    EXPECT_TRUE(endsWithin(host, kHostsLife)) << readFile("warn.out");
    EXPECT_EQ(figure(readFile("warn.out"), "log4cxx's after the first start"), 0) << readFile("warn.out");
    EXPECT_THAT(readFile("log/traderApi.log"), testing::ContainsRegex("WARN  \\[[^]]*\\] .*the host's last line"));
}

} // namespace
} // namespace support
