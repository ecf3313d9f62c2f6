#include "support/Spawned.h"

#include "support/Files.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

#include <signal.h>
#include <spawn.h>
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

Spawned::Spawned(How how) : m_id(spawn(how)) {
    if (m_id <= 0) {
        throw std::runtime_error("cannot start sleep");
    }
    // A shell's background job has its id before it runs the program, and until then it has all of the shell's
    // descriptors, those that are closed on exec too.
    const std::string name = "/proc/" + std::to_string(m_id) + "/comm";
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    while (readFile(name) != "sleep\n") {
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
