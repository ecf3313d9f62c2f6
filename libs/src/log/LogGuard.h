#pragma once

#include "utils/ForkSafeMutex.h"

#include <cstdint>

namespace utils {

/// Held around every call into log4cxx that may touch its statics, which are destroyed at exit while other
/// threads still run. An exit handler closes the door and waits for the guards that are already inside.
class LogGuard {
public:
    LogGuard() noexcept;
    ~LogGuard();
    LogGuard(const LogGuard&) = delete;
    LogGuard& operator=(const LogGuard&) = delete;

    /// False once the process is exiting: log4cxx must then be left alone.
    explicit operator bool() const noexcept { return m_entered; }

    /// Installs the exit handler ahead of the destructors of all statics that exist by now. log4cxx makes
    /// its statics lazily, so call this again after using a part of it for the first time.
    static void closeAtExit() noexcept;

    /// Has the handler shut log4cxx down, which flushes and closes its files. For each load of a set-up, but installs
    /// the handler at the first only, which a process's first start makes, after building what later loads and lines
    /// would have log4cxx build lazily as statics: installed again at each load, the handler would grow the list by one
    /// a load and run ahead of the exit handlers that the host installed since, whose lines would find log4cxx shut
    /// down.
    static void shutDownAtExit() noexcept;

    /// What the exit handler does, for a process that ends with `_exit`: writes out what was logged, then closes the
    /// log as the exit would.
    static void closeBeforeQuickExit() noexcept;

    /// In a forked child: the guards of the threads that did not come along are never released.
    static void forgetOtherThreads() noexcept;

private:
    bool m_entered;
};

/// For a thread of the library's that has just called the application, with the generation from before the call. If
/// the application forked meanwhile and this is the child, the thread is the child's only one, a copy of one that
/// stayed in the parent, and all it would do next is the parent's. So the child ends here: it writes out the lines it
/// logged through the library, and then ends with `_exit(0)`. It runs none of the parent's exit handlers and static
/// destructors, and writes none of the parent's stdio buffers, which the parent writes itself: what the child put
/// there is lost unless it flushed it.
void endForkedCallback(std::uint64_t generationBefore);

/// `endForkedCallback` for the scope of a call into the application, however the call ends.
class EndIfForkedInside {
public:
    EndIfForkedInside() = default;
    EndIfForkedInside(const EndIfForkedInside&) = delete;
    EndIfForkedInside& operator=(const EndIfForkedInside&) = delete;
    ~EndIfForkedInside() { endForkedCallback(m_generation); }

private:
    const std::uint64_t m_generation = processGeneration();
};

} // namespace utils
