#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace boost::asio {
class io_context;
}

namespace net {

/// The loop that carries sockets, timers and callbacks. It runs once: stopping it closes everything that lives on it
/// and destroys the handlers that have not run, so nothing is left over for later. Any thread may call any function.
///
/// What stopping rests on:
/// - Once a stop is requested nothing more is queued (`admit` checks under the lock), so every handler is either run
///   or destroyed here, never leaked.
/// - Every thread that uses the loop, in `run` or `visit`, is counted. The last to leave closes the residents and
///   destroys the handlers left over; they own connections and clients, so those may end on that thread, off any
///   strand. `stop` returns when that is done.
/// - A thread of the loop that calls `stop`, from inside a handler, waits for the other threads only, closes the
///   residents itself and leaves the handlers to the moment it leaves. Two such threads would wait for each other.
/// - Work that somebody is owed, such as the answer to a request, is not lost with the handlers: `afterStop` keeps it,
///   and once the loop is torn down it runs on the settling thread, a thread of the library's own that serves every
///   stopped loop of the process. It runs there one piece at a time, so owed work never runs inside the call that
///   owed it, and a callback that asks again is answered after it returns; and nobody's `stop` waits for it, so an
///   application that keeps asking holds no stop up. A loop abandoned at exit drops it instead.
/// - No lock of the loop is held while a resident, a handler or owed work is called.
/// - The child of a fork has none of the threads of a loop that was running: `leaveBehind` counts it as stopped there,
///   and nothing of it runs or is destroyed, since its sockets are still the parent's.
class EventLoop : public std::enable_shared_from_this<EventLoop> {
public:
    /// Something that keeps sockets or timers on the loop.
    class Resident {
    public:
        /// Closes them. No handler runs beside this call, though it may come from inside one, and it may come twice.
        virtual void onLoopStopped() = 0;

    protected:
        ~Resident() = default;
    };

    EventLoop();
    ~EventLoop();

    /// For creating sockets and timers. Work is posted through a `Strand`.
    boost::asio::io_context& context() const;

    void addResident(std::weak_ptr<Resident> resident);

    /// Lends the calling thread to the loop until it stops. An exception from a handler is logged and ends nothing.
    void run();

    /// Runs `work`, which uses sockets of this loop, on the calling thread, and keeps `stop` waiting meanwhile. Does
    /// nothing on a stopped loop.
    void visit(const std::function<void()>& work);

    /// Lets no further handler start, and returns at once.
    void requestStop();

    /// `requestStop` for a process that exits: from now on no callback runs and owed work is dropped.
    void abandon();

    /// Requests the stop and returns when no other thread is in the loop and the residents are closed. Of the threads
    /// inside the loop, only one may call it.
    void stop();

    /// Runs owed work once a stop has been requested: on the settling thread, once the handlers have been destroyed,
    /// and never before the caller returns. Work runs in the order of its tickets, and by default its ticket is the
    /// next.
    /// @{
    void afterStop(std::function<void()> work);
    void afterStop(std::function<void()> work, std::uint64_t ticket);
    std::uint64_t nextTicket() { return ++m_lastTicket; }
    /// @}

    /// Waits, for at most `patience`, until the settling thread runs no owed work, and lets it start no more. For an
    /// exiting process, after `abandon`; on the settling thread itself it returns at once. True if it is idle.
    static bool abandonOwedWork(std::chrono::milliseconds patience);

    /// Fork handlers for the loop whose threads run, so that the child finds it whole: `holdForFork` before the fork,
    /// then `resumeAfterFork` in the parent and `leaveBehind` in the child. The latter counts the loop as stopped and
    /// torn down, since its threads stayed in the parent, and keeps it, with its sockets and handlers, from ever being
    /// run or destroyed there: they are still the parent's.
    /// @{
    void holdForFork();
    void resumeAfterFork();
    void leaveBehind();
    /// @}

    bool isStopped() const { return m_stopRequested; }
    bool isAbandoned() const { return m_abandoned; }
    bool runningInThisThread() const;

private:
    friend class Strand;
    class Context;

    /// Calls `post` unless the loop has stopped; a handler queued after that would never be destroyed.
    template <class Post>
    bool admit(Post&& post) {
        const std::lock_guard lock(m_mutex);
        if (m_stopRequested) {
            return false;
        }
        post();
        return true;
    }

    bool enter();
    void leave();
    void closeResidents();
    /// Counts the loop as torn down and hands the owed work to the settling thread.
    void settleOwedWork();

    const std::unique_ptr<Context> m_context;
    std::atomic<bool> m_stopRequested = false; ///< written under `m_mutex`
    std::atomic<bool> m_abandoned = false;     ///< written under `m_mutex`

    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_threadsInside = 0;
    bool m_tornDown = false;
    std::set<std::weak_ptr<Resident>, std::owner_less<>> m_residents;
    std::atomic<std::uint64_t> m_lastTicket = 0;
    std::vector<std::pair<std::uint64_t, std::function<void()>>> m_owedWork;
};

} // namespace net
