#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <thread>

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace support {

/// True if the forked child exits with 0 within `limit`; one that takes longer is killed.
inline bool endsWithin(pid_t child, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/// Forks a child that runs `body` and exits with 0 if it returned true.
inline pid_t forkChild(const std::function<bool()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        bool done = false;
        try {
            done = body();
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "%s\n", failure.what());
        }
        std::exit(done ? EXIT_SUCCESS : EXIT_FAILURE);
    }
    return child;
}

} // namespace support
