// The library's own reads of files, whose descriptors no program that the host starts may inherit: a FIFO that nobody
// writes yet keeps a read open for as long as the test needs.

#include "utils/File.h"

#include "support/Descriptors.h"
#include "support/Files.h"
#include "support/Spawned.h"

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace utils {
namespace {

using namespace std::chrono_literals;
using support::Spawned;

constexpr auto kDeadline = 20s;

struct Read {
    const char* name;
    std::function<void(const std::string& path)> read;
};

class Reads : public testing::TestWithParam<Read> {};

TEST_P(Reads, LeaveNoDescriptorToAProgramStartedWhileTheyWait) {
    ASSERT_EQ(::mkfifo("slow", 0600), 0);
    struct stat fifo {};
    ASSERT_EQ(::stat("slow", &fifo), 0);
    const support::FileIdentity file{fifo.st_dev, fifo.st_ino};

    for (const Spawned::How how : {Spawned::How::PosixSpawn, Spawned::How::System, Spawned::How::Popen}) {
        std::thread reader([] { GetParam().read("slow"); });
        // Open for writing, the FIFO lets the reader's open return, and its read then waits for the bytes.
        int writer = -1;
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        while ((writer = ::open("slow", O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
        ASSERT_GE(writer, 0);
        {
            const Spawned program(how);
            EXPECT_FALSE(program.files().contains(file)) << program.describe({file});
        }
        ASSERT_EQ(::write(writer, "text", 4), 4);
        ::close(writer);
        reader.join();
    }
}

INSTANTIATE_TEST_SUITE_P(File, Reads,
                         testing::Values(Read{"ReadFile",
                                              [](const std::string& path) {
                                                  std::string text;
                                                  EXPECT_TRUE(readFile(path, text));
                                                  EXPECT_EQ(text, "text");
                                              }},
                                         Read{"WhyUnreadable",
                                              [](const std::string& path) { EXPECT_EQ(whyUnreadable(path), ""); }}),
                         [](const testing::TestParamInfo<Read>& read) { return read.param.name; });

} // namespace
} // namespace utils
