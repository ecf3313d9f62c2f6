#pragma once

#include "net/RPCCallback.h"
#include "net/Strand.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace net {

/// The "status" of a response. Every value but 0 is an error; only 1 also ends a persistent call.
inline constexpr int kStatusOk = 0;
inline constexpr int kStatusError = 1;

/// Takes the outcome of one call to its caller.
class IResult {
public:
    virtual ~IResult() = default;

    /// The outcome that `wait` waited for. An error goes to `error`, if given, and leaves `result` empty.
    virtual bson::BSONObj getResult(bson::BSONObj& result, bson::BSONObj* error) = 0;
    /// Records an outcome. A result that is not persistent takes the first and ignores the rest.
    virtual void setResult(int status, const bson::BSONObj& object) = 0;
    /// Blocks until the first outcome is there, which may be the time-out.
    virtual void wait() = 0;
    /// Runs the callback, on the calling thread.
    virtual void deliver(const bson::BSONObj& result, const bson::BSONObj& error, bool first) = 0;
    /// For `wait` and `setResult`, which call them under the result's lock.
    /// @{
    virtual void startTimer() = 0;
    virtual void cancelTimer() = 0;
    /// @}
    virtual bool isPersistent() const = 0;
    virtual bool hasResult() const = 0;
};

using IResultPtr = std::shared_ptr<IResult>;

/// The first outcome of a result that is waited for wakes the caller; every other outcome is delivered.
class BaseResult : public IResult {
public:
    BaseResult(bool persistent, bool waitedFor, int requestTimeoutSeconds);

    bson::BSONObj getResult(bson::BSONObj& result, bson::BSONObj* error) override;
    void setResult(int status, const bson::BSONObj& object) override;
    void wait() override;
    bool isPersistent() const override { return m_persistent; }
    bool hasResult() const override;

protected:
    const std::chrono::seconds m_requestTimeout;
    /// When `wait` gives up. The waiting thread keeps this time itself, so the time-out also holds while the network
    /// threads are blocked or gone.
    std::optional<std::chrono::steady_clock::time_point> m_deadline;

private:
    void onTimeout();

    const bool m_persistent;
    const bool m_waitedFor;

    mutable std::mutex m_mutex;
    std::condition_variable m_wakeUp;
    bool m_pending = true;
    bool m_isError = false;
    bson::BSONObj m_stored;
};

/// The result of a client's call: it delivers to a callback, which may be empty, for as long as the strand allows.
class IoserviceResult final : public BaseResult {
public:
    IoserviceResult(bool persistent, bool waitedFor, int requestTimeoutSeconds, RPCCallback callback, StrandPtr strand);

    void deliver(const bson::BSONObj& result, const bson::BSONObj& error, bool first) override;
    void startTimer() override;
    void cancelTimer() override { m_deadline.reset(); }

private:
    const RPCCallback m_callback;
    const StrandPtr m_strand;
};

/// Completes the result on the strand, later, or once the loop has stopped. `object` must own its bytes.
void postResult(Strand& strand, const IResultPtr& result, int status, const bson::BSONObj& object);

/// Fails the result, on the strand and later, because there is no connection to send its request on.
void postNotConnected(Strand& strand, const IResultPtr& result);

} // namespace net
