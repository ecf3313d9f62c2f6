// forking_host ADDRESS MODE CHILDREN FIRST_FORK_US GAP_US
//
// A host that forks workers while one thread of its own is starting the library for the first time in this process.
// With MODE "init" that thread makes and starts one object; with "sessions" it runs whole sessions one after the other
// (start, log in, order, release, join, delete), as a pre-fork server would while the main thread forks. The main
// thread forks CHILDREN workers, the first FIRST_FORK_US microseconds after that thread's first `init` began and the
// rest GAP_US apart. Each worker runs a session of an object of its own and exits with 0 if it went through.
//
// Prints how long the first `init` took ("first init: N us") and how many workers did not end in time ("hung: K of N",
// their ids after it), and exits with 0 only when every worker ended well. With KV_KEEP_HUNG set in the environment a
// worker that hangs is left as it is, for a debugger to attach to.
//
// Only the public header: this is the library as an application gets it.

#include "HostSession.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <KvTraderApi.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using host::runSession;
using host::Session;

/// A worker's session takes the five seconds of `release` and a connection on a loaded machine.
constexpr auto kWorkersLife = 40s;

void spinUntil(Clock::time_point moment) {
    while (Clock::now() < moment) {
    }
}

/// The worker's status, or -1 if it had not ended by the deadline. A worker still running then is killed, unless
/// `keep`.
int endOf(pid_t worker, Clock::time_point deadline, bool keep) {
    int status = 0;
    while (waitpid(worker, &status, WNOHANG) == 0) {
        if (Clock::now() >= deadline) {
            if (!keep) {
                kill(worker, SIGKILL);
                waitpid(worker, &status, 0);
            }
            return -1;
        }
        std::this_thread::sleep_for(1ms);
    }
    return status;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fputs("usage: forking_host ADDRESS init|sessions CHILDREN FIRST_FORK_US GAP_US\n", stderr);
        return 2;
    }
    const std::string address = argv[1];
    const bool sessions = std::strcmp(argv[2], "sessions") == 0;
    const int children = std::atoi(argv[3]);
    const std::chrono::microseconds firstFork(std::atol(argv[4]));
    const std::chrono::microseconds gap(std::atol(argv[5]));
    const bool keepHung = std::getenv("KV_KEEP_HUNG") != nullptr;

    std::atomic<Clock::rep> initBegan = 0;
    std::atomic<Clock::rep> initTook = 0;
    std::atomic<bool> forking = true;
    std::thread host([&] {
        const auto mark = [&initBegan] { initBegan = Clock::now().time_since_epoch().count(); };
        if (!sessions) {
            Session session;
            std::unique_ptr<kvi::KvTraderApi> api(kvi::KvTraderApi::createKvTraderApi(address.c_str()));
            api->setCallback(&session);
            mark();
            api->init();
            initTook = (Clock::now() - Clock::time_point(Clock::duration(initBegan.load()))).count();
            session.awaitConnected();
            // No release: its five seconds would tell nothing here. Deleted unreleased, the object's engine stays up
            // until the exit.
            api.reset();
            return;
        }
        for (bool first = true; forking || first; first = false) {
            runSession(address, first ? std::function<void()>(mark) : std::function<void()>());
        }
    });

    while (initBegan == 0) {
    }
    const Clock::time_point began{Clock::duration(initBegan.load())};
    std::vector<pid_t> workers;
    for (int i = 0; i < children; ++i) {
        spinUntil(began + firstFork + i * gap);
        const pid_t worker = fork();
        if (worker == 0) {
            if (keepHung) {
                prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY); // for a debugger that is not this host's parent
            }
            std::exit(runSession(address) ? EXIT_SUCCESS : EXIT_FAILURE);
        }
        workers.push_back(worker);
    }

    std::vector<pid_t> hung;
    int failed = 0;
    const Clock::time_point deadline = Clock::now() + kWorkersLife;
    for (const pid_t worker : workers) {
        const int status = endOf(worker, deadline, keepHung);
        if (status == -1) {
            hung.push_back(worker);
        } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ++failed;
        }
    }
    forking = false;
    host.join();

    if (initTook != 0) {
        std::printf(
            "first init: %lld us\n",
            static_cast<long long>(
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::duration(initTook.load())).count()));
    }
    std::printf("hung: %zu of %d", hung.size(), children);
    for (const pid_t worker : hung) {
        std::printf(" %d", worker);
    }
    std::printf("\nfailed: %d of %d\n", failed, children);
    std::fflush(stdout);
    return hung.empty() && failed == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
