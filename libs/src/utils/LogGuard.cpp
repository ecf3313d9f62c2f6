#include "utils/LogGuard.h"

#include "utils/LogWriter.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <log4cxx/logmanager.h>

namespace utils {
namespace {

using namespace std::chrono_literals;

// The wait is bounded because a guard may never be released: its thread may be the one that called exit
// from a signal handler, or may not have survived a fork.
constexpr auto kLongestWait = 2s;
constexpr auto kPollInterval = 1ms;

std::atomic<bool> closed{false};
std::atomic<bool> shutdownWanted{false};
std::atomic<int> guardsInside{0};

void closeLogging() {
    if (closed) {
        return;
    }
    // Lines logged before the exit are written while log4cxx is still whole.
    LogWriter::instance().flush(std::chrono::steady_clock::now() + kLongestWait);
    if (closed.exchange(true)) {
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + kLongestWait;
    while (guardsInside > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(kPollInterval);
    }
    if (shutdownWanted) {
        log4cxx::LogManager::shutdown();
    }
}

bool enter() {
    // Without this first look, threads that keep knocking could keep the count from ever reaching zero.
    if (closed) {
        return false;
    }
    ++guardsInside;
    if (closed) {
        --guardsInside;
        return false;
    }
    return true;
}

} // namespace

LogGuard::LogGuard() noexcept : m_entered(enter()) {}

LogGuard::~LogGuard() {
    if (m_entered) {
        --guardsInside;
    }
}

void LogGuard::closeAtExit() noexcept {
    static_cast<void>(std::atexit(closeLogging));
}

void LogGuard::shutDownAtExit() noexcept {
    shutdownWanted = true;
    closeAtExit();
}

} // namespace utils
