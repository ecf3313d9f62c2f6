/*
 * Checks the traffic statistics and the thread pool on their own, without an engine. The traffic
 * tests record byte counts, trigger a report by the timer or by calling it directly, and compare
 * the lines written to a log file. The pool tests post handlers before the start and use latches
 * or promises to show which threads run and whether any of them hangs.
 */
#include "log/pqLog.h"
#include "net/ThreadPool.h"
#include "net/TrafficWatch.h"
#include "utils/LogFixture.h"

#include <future>
#include <latch>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <gmock/gmock.h>

namespace utils {
namespace {

using namespace std::chrono_literals;
using testing::EndsWith;

// Bounds waits that normally end much sooner, so that a fault shows as a failed check instead of a
// hang.
constexpr auto kDeadline = 20s;

TEST(Traffic, TheLine) {
    TrafficCounter counter{.lastReportTime = 1000};
    for (int i = 0; i < 3; ++i) {
        counter.add(1 << 20);
    }
    // 3 MiB in 30 seconds is 3072K / 30 = 102.40K/s, and 3 packages make 0.10 a second. The name
    // holds a %s that must come through unchanged and not be taken as a format.
    EXPECT_EQ(counter.reportLine("100%s", 1030), "100%s: 102.40K/s[3.00M], 0.10pkg/s[0.00Mpkg], 1048576.00B/pkg");

    counter.totalPackages = 100 << 20;
    // The time is not later than that of the last report, so there is no interval to divide by and
    // the rates are 0.00. The average is over the totals: 3 MiB / 100 Mi packages = 0.03 bytes.
    EXPECT_EQ(counter.reportLine("n", 1000), "n: 0.00K/s[3.00M], 0.00pkg/s[100.00Mpkg], 0.03B/pkg");
}

TEST(Traffic, TheTimerReportsInNameOrderAndStartsAFreshInterval) {
    logTo("a.log", "DEBUG");
    boost::asio::io_context loop;
    CTrafficWatch watch(1, loop, &Logger::standard());
    watch.record("b", 1 << 20);
    watch.record("a", 100);
    watch.record("a", 300);

    // The only handler on the loop is the timer's, so this runs exactly one report.
    ASSERT_EQ(loop.run_one_for(kDeadline), 1U);
    // The average for a is (100 + 300) / 2 = 200, and its line comes first although b was recorded
    // first.
    EXPECT_THAT(readLog("a.log"), testing::MatchesRegex("DEBUG a: .* 200.00B/pkg\nDEBUG b: .* 1048576.00B/pkg\n"));

    ASSERT_EQ(loop.run_one_for(kDeadline), 1U);
    // Nothing was recorded since the first report, so the rates fall to zero while the totals
    // stay.
    EXPECT_THAT(readLog("a.log"), EndsWith("DEBUG b: 0.00K/s[1.00M], 0.00pkg/s[0.00Mpkg], 1048576.00B/pkg\n"));
}

TEST(Traffic, CountsABatchOrAtAPlaceAsOnePackageEach) {
    logTo("a.log", "DEBUG");
    boost::asio::io_context loop;
    CTrafficWatch watch(0, loop, &Logger::standard());
    // The two entries for "in" count as two packages. With the 200 and 800 below that makes 2000
    // bytes in 4 packages, an average of 500; counted as one they would give 667.
    watch.record({{"out", 300}, {"in", 545}, {"in", 455}});
    CTrafficWatch::Place in;
    CTrafficWatch::Place added;
    for (const double bytes : {200, 800}) {
        // The place joins the counter that the batch made for "in", while the other place starts a
        // new one.
        watch.record(in, "in", bytes);
        watch.record(added, "added", bytes);
    }
    watch.report({});
    EXPECT_THAT(readLog("a.log"), testing::MatchesRegex("DEBUG added: .* 500.00B/pkg\n"
                                                        "DEBUG in: .* 500.00B/pkg\nDEBUG out: .* 300.00B/pkg\n"));
}

TEST(Traffic, StaysSilentWithoutAnIntervalALoggerOrTheDebugLevelAndOnceDestroyed) {
    logTo("a.log", "DEBUG");
    boost::asio::io_context loop;
    // The watch is destroyed at the end of this statement, with its timer still pending on the
    // loop.
    CTrafficWatch(1, loop, &Logger::standard()).record("destroyed", 1);
    CTrafficWatch watch(0, loop, &Logger::standard());
    watch.record("n", 1);
    loop.run_for(kDeadline);
    // The loop counts as stopped only if it ran out of work, not if the deadline ended it. So an
    // interval of 0 leaves no timer pending.
    EXPECT_TRUE(loop.stopped());

    // This is the error a cancelled timer passes to its handler.
    watch.report(boost::asio::error::operation_aborted);
    for (const Logger* logger : {&Logger::root(), static_cast<const Logger*>(nullptr)}) {
        watch.setLogger(logger);
        watch.report({});
    }
    EXPECT_EQ(readLog("a.log"), "");
}

TEST(Traffic, LosesNothingAcrossThreadsAndReports) {
    logTo("a.log", "DEBUG");
    boost::asio::io_context loop;
    CTrafficWatch watch(0, loop, nullptr);
    {
        const auto count = [&watch] {
            for (int i = 0; i < 5000; ++i) {
                // Reports run between the records of both threads, and the totals must still reach
                // 2 * 5000 * 1 MiB = 10000M.
                watch.record("n", 1 << 20);
                watch.report({});
            }
        };
        const std::jthread first(count);
        const std::jthread second(count);
    }
    watch.setLogger(&Logger::standard());
    watch.report({});
    EXPECT_THAT(readLog("a.log"), testing::HasSubstr("[10000.00M]"));
}

TEST(ThreadPool, RunsHandlersInParallelAndSurvivesOneThatThrows) {
    logTo("a.log", "ERROR");
    // Counts the two handlers and the test itself. All three must be waiting at once, which needs
    // both pool threads, including the one that met the exception.
    std::latch allRunning(3);
    {
        ThreadPool pool(2);
        boost::asio::post(pool.getIoService(), [] { throw std::runtime_error("broken"); });
        for (int i = 0; i < 2; ++i) {
            boost::asio::post(pool.getIoService(), [&allRunning] { allRunning.arrive_and_wait(); });
        }
        pool.start();
        allRunning.arrive_and_wait();
    }
    EXPECT_THAT(readLog("a.log"), EndsWith("broken\n"));
}

TEST(ThreadPool, ASecondStartAddsNoThreads) {
    // The empty braces make a default directory iterator, which is the end of the range.
    const auto threadCount = [] { return std::distance(std::filesystem::directory_iterator("/proc/self/task"), {}); };
    ThreadPool pool(2);
    pool.start();
    const auto before = threadCount();
    pool.start();
    EXPECT_LE(threadCount(), before);
}

TEST(ThreadPool, MayBeDestroyedByItsOwnHandler) {
    auto pool = std::make_shared<ThreadPool>(2);
    std::promise<void> released;
    std::promise<void> destroyed;
    const auto done = destroyed.get_future();
    // The handler keeps a reference and waits until the test has dropped its own. The reset then
    // destroys the pool on one of its own threads, and the promise is filled only if that does not
    // wait for itself.
    boost::asio::post(pool->getIoService(), [last = pool->shared_from_this(), isLast = released.get_future(),
                                             destroyed = std::move(destroyed)]() mutable {
        isLast.wait();
        last.reset();
        destroyed.set_value();
    });
    pool->start();
    pool.reset();
    released.set_value();
    EXPECT_EQ(done.wait_for(kDeadline), std::future_status::ready);
}

} // namespace
} // namespace utils
