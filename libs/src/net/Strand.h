#pragma once

#include "log/LogGuard.h"
#include "net/EventLoop.h"
#include "utils/ForkSafeMutex.h"

#include <atomic>
#include <cassert>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace net {

/// Runs the work of one client on its loop, in order and never two things at once. Any thread may call any function.
///
/// It tells the runtime's own work from callbacks into the client's owner: once the strand is muted the first still
/// runs, so that sockets get closed, and the second does not. An exception from either is logged. There are five ways
/// in, and no other, by whose the work is and when it runs:
/// - `schedule`, the runtime's work, queued: a report or a close that must not run inside the caller's own frame;
/// - `dispatch`, the runtime's work, at once when already on the strand: so that a callback's `disconnect` or send
///   takes effect before anything queued after it;
/// - `owe`, the runtime's work that completes a call, queued: it is never lost, not even to a stop of the loop;
/// - `post`, a callback, queued: for work of the client's owner that may be dropped with the loop;
/// - `invoke`, a callback, here and now: for the runtime's own handlers, which are on the strand already, to hand on a
///   reply or a push.
/// Sockets and timers complete on the strand through its executor. So every callback runs on the strand, which the
/// owner may rely on to use its tables without a lock; debug builds check it in `invoke`.
///
/// Once the loop has stopped there is no strand to run on. A client that its owner has not closed is still owed the
/// end of its calls, so from then on its answers run on the settling thread (see `EventLoop`), one at a time under
/// the callback lock, and never inside the request that they answer. A loop abandoned at exit runs none.
class Strand : public std::enable_shared_from_this<Strand> {
public:
    /// The Asio strand; "net/StrandExecutor.h" defines it.
    struct Executor;

    explicit Strand(std::shared_ptr<EventLoop> loop);
    ~Strand();

    /// Queues a callback, in order with the client's completions. It is dropped if, before its turn, the client is
    /// closed or the loop is stopped.
    void post(std::function<void()> callback);

    /// Queues work of the runtime. False if the loop has stopped.
    bool schedule(std::function<void()> work);

    /// Queues work that completes a call, such as failing it. If the loop stops before its turn, or has stopped, it
    /// runs on the settling thread, as `EventLoop::afterStop` says. It runs once, unless the process exits first.
    void owe(std::function<void()> work);

    /// `owe` for a callback, which a client closed meanwhile does not run.
    void answer(std::function<void()> callback);

    /// Like `schedule`, but runs the work at once when called on the strand.
    void dispatch(std::function<void()> work);

    /// Runs a callback here and now, unless callbacks have ended. Its exception reaches the caller. On the strand, or
    /// anywhere once the loop has stopped.
    template <class Callback>
    void invoke(Callback&& callback) {
        if (!takesCallbacks()) {
            return;
        }
        assert(isCurrent());
        const std::lock_guard lock(m_callbackMutex);
        if (takesCallbacks()) {
            // A callback that forked and returns is the child's only thread, and what it would run next is the
            // parent's: the loop, its sockets, its locks.
            const utils::EndIfForkedInside endIfForked;
            std::forward<Callback>(callback)();
        }
    }

    /// Ends callbacks for good. Waits for one that is running, except on a thread of the loop, where that could
    /// deadlock.
    void mute();

    /// No more network work: the client is closed, or the loop has stopped.
    bool isMuted() const { return m_muted || m_loop->isStopped(); }
    /// False once the client is closed or the process exits: callbacks have ended then.
    bool takesCallbacks() const { return !m_muted && !m_loop->isAbandoned(); }
    bool runningInThisThread() const;
    /// Whether the caller may act for the strand: it runs on it, or the loop has stopped, after which the callback lock
    /// keeps callbacks apart.
    bool isCurrent() const { return runningInThisThread() || m_loop->isStopped(); }

    EventLoop& loop() const { return *m_loop; }
    const Executor& executor() const { return *m_executor; }

private:
    const std::shared_ptr<EventLoop> m_loop;
    const std::unique_ptr<Executor> m_executor;
    std::atomic<bool> m_muted = false;
    std::recursive_mutex m_callbackMutex; ///< held while a callback runs
};

using StrandPtr = std::shared_ptr<Strand>;

} // namespace net
