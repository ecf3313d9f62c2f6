#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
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

/// Starts `program` with these arguments in a fresh process, which prints to `output`. Returns its id, or -1.
inline pid_t startProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& output) {
    std::vector<std::string> all{program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    for (std::string& argument : all) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t started = 0;
    const int error = posix_spawn(&started, pointers[0], &files, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    return error == 0 ? started : -1;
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
