#pragma once

#include "KvError.h"
#include "bson/BSONObj.h"
#include "utils/PQError.h"

#include <string>

namespace kvi {

inline KvError makeKvError(int id, const std::string& message) {
    return {id, message};
}

inline KvError makeKvError(const utils::PQError& error) {
    return makeKvError(error.getErrorId(), error.getErrorMsg());
}

inline utils::PQError makePQError(std::string message, int id) {
    return {id, std::move(message)};
}

/// A call that did not go through, as the application hears of it.
inline KvError failedCall(const bson::BSONObj& errorInfo) {
    return makeKvError(utils::kErrorFreeText, errorInfo.toString());
}

/// What became of a remote call: its own failure, else the server's refusal, else success.
inline KvError outcomeOf(const utils::PQError& refusal, const bson::BSONObj& errorInfo) {
    if (!errorInfo.isEmpty()) {
        return failedCall(errorInfo);
    }
    return refusal.isSuccess() ? KvError() : makeKvError(refusal);
}

} // namespace kvi
