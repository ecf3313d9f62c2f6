#pragma once

namespace utils {

enum class ForkWindow;

/// Held around every call that the library makes into OpenSSL, and waited for by a fork. OpenSSL keeps its tables
/// under locks of its own and has no fork handlers to free them: a child forked while a thread of the parent's held
/// one would find it taken for ever, at its own first connect. So a fork waits until no thread of the library's is
/// inside OpenSSL, and what runs inside must be work in memory only: no wait for a file, a socket or another thread,
/// no log line, no callback. They nest on a thread. Any thread.
class InOpenSsl {
public:
    /// `window` is the step for a test to hold a thread in (see `inForkWindow`); the outermost only calls it.
    explicit InOpenSsl(ForkWindow window);
    InOpenSsl();
    ~InOpenSsl();
    InOpenSsl(const InOpenSsl&) = delete;
    InOpenSsl& operator=(const InOpenSsl&) = delete;
};

/// Leaves OpenSSL inside an `InOpenSsl`, for a while that must not keep a fork waiting: the handler at the end of a TLS
/// operation, a blocking read or write of the socket under TLS. Enters again at its end. Nothing outside one.
class OutOfOpenSsl {
public:
    OutOfOpenSsl();
    ~OutOfOpenSsl();
    OutOfOpenSsl(const OutOfOpenSsl&) = delete;
    OutOfOpenSsl& operator=(const OutOfOpenSsl&) = delete;

private:
    int m_depth;
};

} // namespace utils
