/*
 * Writes the properties file, then runs a checker program on it with the program's standard output
 * tied to a pipe. The names it prints are collected until the pipe closes, and only then is its
 * exit status read, which decides between a plain return and an exception.
 */
#include "support/LogSetup.h"

#include "support/Files.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <stdexcept>
#include <string>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace support {

void writeLogSetup(const std::filesystem::path& path, std::string_view properties) {
    writeFile(path, properties);
    // Spawned, not forked: a fork would run the library's fork handlers, and wait for its log.
    std::array<int, 2> answer{};
    if (pipe(answer.data()) != 0) {
        throw std::runtime_error("cannot make a pipe to check " + path.string());
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, answer[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, answer[0]);
    posix_spawn_file_actions_addclose(&actions, answer[1]);
    std::string checker = KV_LOG_CLASS_CHECKER;
    std::string file = path.string();
    std::array<char*, 3> arguments{checker.data(), file.data(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, checker.c_str(), &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While this process kept its own write end open, the loop below would never see the end of
    // the output.
    close(answer[1]);
    std::string unknown;
    std::array<char, 256> chunk;
    for (ssize_t got = 0; spawned == 0 && (got = read(answer[0], chunk.data(), chunk.size())) > 0;) {
        unknown.append(chunk.data(), static_cast<std::size_t>(got));
    }
    close(answer[0]);
    int status = 0;
    // Exit status 1 is the answer that classes are unknown; anything higher, or death by a signal,
    // means that nothing was checked.
    if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) > 1) {
        throw std::runtime_error("cannot check the classes that " + path.string() + " names");
    }
    if (WEXITSTATUS(status) == 1) {
        // Names come one to a line, so "A\nB\n" becomes "A B ", and its last blank parts it from
        // the words that follow.
        std::replace(unknown.begin(), unknown.end(), '\n', ' ');
        throw std::runtime_error("log4cxx has no class " + unknown + "of those that " + path.string() + " names");
    }
}

} // namespace support
