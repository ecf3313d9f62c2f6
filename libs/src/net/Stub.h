#pragma once

#include "bson/BSONObj.h"
#include "net/RPCCallback.h"

#include <functional>

// What the service stubs share. A method can be called blocking or with a callback, which its "on_" handler feeds. An
// error object is empty on success. A stub must outlive the asynchronous calls made through it.

namespace net {

using ConnectCompletion = std::function<void(const bson::BSONObj& error)>;
using SuccessCompletion = std::function<void(bool success, const bson::BSONObj& error)>;

/// A blocking form's caller passes null if the error is of no interest.
inline void setErrorInfo(bson::BSONObj* errorInfo, const bson::BSONObj& error) {
    if (errorInfo != nullptr) {
        *errorInfo = error;
    }
}

/// Runs the body of a blocking form. The error object that a failed call throws goes to `errorInfo`.
template <class Body>
void catchErrorInfo(bson::BSONObj* errorInfo, Body&& body) {
    try {
        body();
    } catch (const bson::BSONObj& error) {
        setErrorInfo(errorInfo, error);
    }
}

/// The callback that takes the outcome of an asynchronous form to its reply handler, along with the completion.
template <class Stub, class Handler, class Completion>
RPCCallback bindReplyHandler(Stub* stub, Handler handler, const Completion& completion) {
    return [stub, handler, completion](const bson::BSONObj& result, const bson::BSONObj& error, bool first) {
        (stub->*handler)(result, error, first, completion);
    };
}

/// The reply handler of a method that answers {"success": bool}.
void completeWithSuccess(const bson::BSONObj& result, const bson::BSONObj& error, const SuccessCompletion& completion);

/// The error for a reply whose fields cannot be read.
bson::BSONObj makeParseErrorBson();

} // namespace net
