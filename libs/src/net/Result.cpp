/*
 * Carries a call's outcome to its caller, by waking a blocked `wait` or by running the callback.
 * `m_pending` turns false at the first outcome or the time-out and stays so, and `setResult`
 * chooses its way by it. `postResult` leaves that work to the strand.
 */
#include "net/Result.h"

#include "utils/PQError.h"

#include <utility>

namespace net {

BaseResult::BaseResult(bool persistent, bool waitedFor, int requestTimeoutSeconds)
    : m_requestTimeout(requestTimeoutSeconds), m_persistent(persistent), m_waitedFor(waitedFor) {}

bson::BSONObj BaseResult::getResult(bson::BSONObj& result, bson::BSONObj* error) {
    const std::lock_guard lock(m_mutex);
    result = m_isError ? bson::BSONObj() : m_stored;
    if (m_isError && error != nullptr) {
        *error = m_stored;
    }
    return result;
}

void BaseResult::setResult(int status, const bson::BSONObj& object) {
    std::unique_lock lock(m_mutex);
    const bool first = m_pending;
    if (first && m_waitedFor) {
        // Owned, since the waiting caller reads it after this call, when the bytes behind `object`
        // may be gone.
        m_stored = object.getOwned();
        m_isError = status != kStatusOk;
        m_pending = false;
        cancelTimer();
        m_wakeUp.notify_one();
        return;
    }
    // A time-out clears `m_pending` too, so a late response to a call that is not persistent ends
    // here.
    if (!first && !m_persistent) {
        return;
    }
    m_pending = false;
    // Released before delivery, so a callback that asks this result something, such as
    // `hasResult`, does not deadlock.
    lock.unlock();

    if (status == kStatusOk) {
        deliver(object, {}, first);
    } else {
        deliver({}, object, first);
    }
}

void BaseResult::wait() {
    std::unique_lock lock(m_mutex);
    if (!m_pending) {
        return;
    }
    startTimer();
    const auto hasOutcome = [this] { return !m_pending; };
    // A copy, because `setResult` resets `m_deadline` through `cancelTimer` while this wait has
    // let go of the lock.
    if (const auto deadline = m_deadline; !deadline) {
        m_wakeUp.wait(lock, hasOutcome);
    } else if (!m_wakeUp.wait_until(lock, *deadline, hasOutcome)) {
        // The lock is held again here, and an outcome that came right at the deadline has already
        // won.
        onTimeout();
    }
}

bool BaseResult::hasResult() const {
    const std::lock_guard lock(m_mutex);
    return !m_pending;
}

void BaseResult::onTimeout() {
    m_stored = utils::makeErrorObj(utils::kErrorTimeout);
    m_isError = true;
    m_pending = false;
}

IoserviceResult::IoserviceResult(bool persistent, bool waitedFor, int requestTimeoutSeconds, RPCCallback callback,
                                 StrandPtr strand)
    : BaseResult(persistent, waitedFor, requestTimeoutSeconds), m_callback(std::move(callback)),
      m_strand(std::move(strand)) {}

void IoserviceResult::deliver(const bson::BSONObj& result, const bson::BSONObj& error, bool first) {
    if (m_callback) {
        m_strand->invoke([&] { m_callback(result, error, first); });
    }
}

void IoserviceResult::startTimer() {
    if (m_requestTimeout.count() > 0) {
        m_deadline = std::chrono::steady_clock::now() + m_requestTimeout;
    }
}

void postResult(Strand& strand, const IResultPtr& result, int status, const bson::BSONObj& object) {
    // The copied pointer keeps the result alive until the strand runs this.
    strand.owe([result, status, object] { result->setResult(status, object); });
}

void postNotConnected(Strand& strand, const IResultPtr& result) {
    postResult(strand, result, kStatusError, utils::makeErrorObj(utils::kErrorNotConnected));
}

} // namespace net
