#pragma once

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

    /// The same, and has the handler shut log4cxx down, which flushes and closes its files.
    static void shutDownAtExit() noexcept;

    /// In a forked child: the guards of the threads that did not come along are never released.
    static void forgetOtherThreads() noexcept;

private:
    bool m_entered;
};

} // namespace utils
