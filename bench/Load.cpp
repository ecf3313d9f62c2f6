// kv-bench-load LIBRARY_PROGRAM DEPENDENCIES_PROGRAM
//
// What only loading the library costs: a program that links the library and never calls it, against the same program
// linked with the library's dependencies alone. They run in turns, and each figure is the median of its runs: the
// time from starting the program to its end, which is almost all start, and its resident memory as main begins. Both
// run on the one processor that this program runs on: the processors of a virtual machine can differ in speed from
// one moment to the next, and left free to run anywhere the same two programs gave ratios from 1.1 to 1.9.

#include "bench/Figures.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kRuns = 60;

struct Run {
    double micros;
    double residentKb;
};

Run runOnce(const std::string& program) {
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0) {
        throw std::runtime_error("no pipe");
    }
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, output[1], STDOUT_FILENO);
    std::string name = program;
    char* arguments[] = {name.data(), nullptr};
    pid_t child = 0;
    const auto began = bench::Clock::now();
    const int error = ::posix_spawn(&child, name.c_str(), &files, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&files);
    ::close(output[1]);
    if (error != 0) {
        ::close(output[0]);
        throw std::runtime_error("cannot start " + program);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    const auto took = bench::Clock::now() - began;
    char text[32] = {};
    const ssize_t got = ::read(output[0], text, sizeof text - 1);
    ::close(output[0]);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || got <= 0) {
        throw std::runtime_error(program + " failed");
    }
    return {bench::microseconds(took), std::stod(text)};
}

} // namespace

int main(int argc, char** argv) try {
    if (argc != 3) {
        std::fputs("usage: kv-bench-load LIBRARY_PROGRAM DEPENDENCIES_PROGRAM\n", stderr);
        return 2;
    }
    // A started program inherits the set of processors that it may run on.
    cpu_set_t here;
    CPU_ZERO(&here);
    CPU_SET(static_cast<unsigned>(std::max(::sched_getcpu(), 0)), &here);
    if (::sched_setaffinity(0, sizeof here, &here) != 0) {
        throw std::runtime_error("cannot keep to one processor");
    }
    std::vector<double> time[2];
    std::vector<double> resident[2];
    // One run of each first, for the page cache.
    runOnce(argv[1]);
    runOnce(argv[2]);
    for (int i = 0; i < kRuns; ++i) {
        for (int which = 0; which < 2; ++which) {
            const Run run = runOnce(argv[1 + which]);
            time[which].push_back(run.micros);
            resident[which].push_back(run.residentKb);
        }
    }
    const double libraryTime = bench::percentile(time[0], 0.5);
    const double dependenciesTime = bench::percentile(time[1], 0.5);
    const double libraryResident = bench::percentile(resident[0], 0.5);
    const double dependenciesResident = bench::percentile(resident[1], 0.5);
    std::printf("load_start_library_us %.0f\n", libraryTime);
    std::printf("load_start_dependencies_us %.0f\n", dependenciesTime);
    std::printf("load_start_ratio %.2f\n", libraryTime / dependenciesTime);
    std::printf("load_resident_library_kb %.0f\n", libraryResident);
    std::printf("load_resident_dependencies_kb %.0f\n", dependenciesResident);
    std::printf("load_resident_ratio %.2f\n", libraryResident / dependenciesResident);
    return 0;
} catch (const std::exception& failure) {
    std::fprintf(stderr, "kv-bench-load: %s\n", failure.what());
    return 1;
}
