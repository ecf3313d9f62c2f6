// What a crash costs the log: lines below WARN that were logged but not yet written when the process was killed.

#include "bench/Figures.h"
#include "log/LogFiles.h"
#include "log/pqLog.h"

#include <cstdlib>
#include <fstream>
#include <regex>
#include <stdexcept>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {
namespace {

/// The most lines a child logs; the first crash comes after half of them, the last after nearly all.
constexpr int kLinesBeforeTheCrash = 5000;
constexpr auto kLineSpacing = std::chrono::microseconds(20);

double milliseconds(Clock::duration time) {
    return std::chrono::duration<double, std::milli>(time).count();
}

/// What the crashing child leaves for its parent, in memory that both see.
struct Record {
    int logged = 0;
    Clock::time_point times[kLinesBeforeTheCrash];
};

/// The highest line number in the file, or -1.
int lastWritten(const char* file) {
    std::ifstream lines(file);
    const std::regex pattern(" crash line (\\d+)$");
    int last = -1;
    for (std::string line; std::getline(lines, line);) {
        if (std::smatch match; std::regex_search(line, match, pattern)) {
            last = std::max(last, std::stoi(match[1]));
        }
    }
    return last;
}

} // namespace

void measureCrashLoss(const std::string& suffix) {
    constexpr int kCrashes = 20;
    constexpr const char* kFile = "crash.log";
    auto* const record =
        static_cast<Record*>(mmap(nullptr, sizeof(Record), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    if (record == MAP_FAILED) {
        throw std::runtime_error("no shared memory for the crash record");
    }
    std::vector<double> lines;
    std::vector<double> times;
    for (int crash = 0; crash < kCrashes; ++crash) {
        std::remove(kFile);
        new (record) Record;
        const pid_t child = fork();
        if (child == 0) {
            utils::setAppenderFile("fa1", kFile, utils::kStdLoggerName);
            // A steady stream of lines, then an abort at a moment that varies from crash to crash.
            const int count = kLinesBeforeTheCrash / 2 + crash * kLinesBeforeTheCrash / (2 * kCrashes);
            for (int i = 0; i < count; ++i) {
                const Clock::time_point until = Clock::now() + kLineSpacing;
                PQ_LOG(Info, "crash line %d", i);
                record->times[i] = Clock::now();
                record->logged = i + 1;
                while (Clock::now() < until) {
                }
            }
            std::abort();
        }
        int status = 0;
        waitpid(child, &status, 0);
        const int first = lastWritten(kFile) + 1;
        lines.push_back(record->logged - first);
        times.push_back(first < record->logged ? milliseconds(record->times[record->logged - 1] - record->times[first])
                                               : 0);
    }
    munmap(record, sizeof(Record));
    std::remove(kFile);
    print("log_lines_lost_on_abort_max" + suffix, *std::max_element(lines.begin(), lines.end()));
    print("log_lines_lost_on_abort_p50" + suffix, median(lines));
    print("log_ms_lost_on_abort_max" + suffix, *std::max_element(times.begin(), times.end()));
}

} // namespace bench
