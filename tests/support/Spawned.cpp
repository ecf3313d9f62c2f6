#include "support/Spawned.h"

#include "support/Files.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace support {
namespace {

using namespace std::chrono_literals;

constexpr auto kStartLimit = 20s;
constexpr const char* kBackgroundSleep = "sleep 60 </dev/null >/dev/null 2>&1 & echo $!";

pid_t spawnDirectly() {
    std::string program = "sleep";
    std::string seconds = "60";
    char* arguments[] = {program.data(), seconds.data(), nullptr};
    pid_t id = 0;
    return posix_spawnp(&id, "sleep", nullptr, nullptr, arguments, environ) == 0 ? id : -1;
}

pid_t spawnWithSystem() {
    if (std::system((std::string(kBackgroundSleep) + " >spawned.pid").c_str()) != 0) {
        return -1;
    }
    return std::stoi(readFile("spawned.pid"));
}

pid_t spawnWithPopen() {
    std::FILE* const shell = popen(kBackgroundSleep, "r");
    if (shell == nullptr) {
        return -1;
    }
    std::array<char, 32> line{};
    const bool read = std::fgets(line.data(), line.size(), shell) != nullptr;
    pclose(shell);
    return read ? std::atoi(line.data()) : -1;
}

/// Whether a process's state, in its stat line after the name in parentheses, is an interruptible wait.
bool sleeping(const std::string& stat) {
    const std::size_t end = stat.rfind(')');
    return end != std::string::npos && stat.compare(end, 3, ") S") == 0;
}

pid_t spawn(Spawned::How how) {
    switch (how) {
    case Spawned::How::PosixSpawn:
        return spawnDirectly();
    case Spawned::How::System:
        return spawnWithSystem();
    case Spawned::How::Popen:
        return spawnWithPopen();
    }
    return -1;
}

} // namespace

std::string Spawned::describe(const std::set<FileIdentity>& files) const {
    std::string text;
    const std::string folder = "/proc/" + std::to_string(m_id) + "/fd";
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        struct stat status {};
        if (::stat(entry->path().c_str(), &status) == 0 && files.contains({status.st_dev, status.st_ino})) {
            std::error_code unread;
            text += entry->path().filename().string() + " -> " +
                    std::filesystem::read_symlink(entry->path(), unread).string() + "; ";
        }
    }
    return text;
}

Spawned::Spawned(How how) : m_id(spawn(how)) {
    if (m_id <= 0) {
        throw std::runtime_error("cannot start sleep");
    }
    // A shell's background job has its id before it runs the program, and until then it has all of the shell's
    // descriptors, those that are closed on exec too. The name changes while the program is still being loaded, so
    // it counts as running once it waits in its sleep.
    const std::string folder = "/proc/" + std::to_string(m_id);
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    while (readFile(folder + "/comm") != "sleep\n" || !sleeping(readFile(folder + "/stat"))) {
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("sleep did not start");
        }
        std::this_thread::sleep_for(1ms);
    }
}

Spawned::~Spawned() {
    ::kill(m_id, SIGKILL);
    ::waitpid(m_id, nullptr, 0); // a shell's job is not ours to wait for, and this returns at once
}

} // namespace support
