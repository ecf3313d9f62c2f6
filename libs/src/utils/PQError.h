#pragma once

#include "bson/BSONObj.h"

#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace utils {

// Error ids. They are plain ints because a server may send any other number.
inline constexpr int kErrorNone = 0;
inline constexpr int kErrorNotConnected = 200000;
inline constexpr int kErrorNotLoggedIn = 200001;
inline constexpr int kErrorNotInitialised = 200002;
inline constexpr int kErrorTimeout = 200003;
inline constexpr int kErrorAccountNotFound = 200004;
inline constexpr int kErrorHandlerNotFound = 200005;
inline constexpr int kErrorInvalidParameter = 200006;
/// An error that brings its own text, such as an exception's or a server's.
inline constexpr int kErrorFreeText = 300000;
/// A failure for which the server gave no reason.
inline constexpr int kErrorUnknown = 300001;

/// An error id with its GBK message. The default value means success.
class PQError {
public:
    PQError() = default;
    PQError(int errorId, std::string message) : m_errorId(errorId), m_message(std::move(message)) {}

    /// The error with the built-in text of its id.
    explicit PQError(int errorId);

    bool isSuccess() const { return m_errorId == kErrorNone; }
    int getErrorId() const { return m_errorId; }
    std::string getErrorMsg() const { return m_message; }
    void setErrorMsg(std::string message) { m_message = std::move(message); }

    /// The error object of this value.
    bson::BSONObj toBSON() const;

    /// Reads an error object. An empty object changes nothing, and one without "ErrorID" becomes
    /// kErrorFreeText with the object's text form as the message. When "ErrorMsg" is missing or no string,
    /// throws bson::assertion with the id already taken over.
    void fromBson(const bson::BSONObj& object);

    bool operator==(const PQError&) const = default;

private:
    int m_errorId = kErrorNone;
    std::string m_message;
};

/// The error object {"ErrorID": int32, "ErrorMsg": string}.
bson::BSONObj makeErrorObj(int errorId, std::string_view message);

/// The error object with the built-in text of the id.
bson::BSONObj makeErrorObj(int errorId);

/// The error object of kErrorFreeText.
bson::BSONObj makeErrorObj(std::string_view message);

/// The built-in text of an id, or the empty text when it has none.
std::string getErrorMsg(int errorId);

/// The built-in texts by id. Never changed and never freed, so any thread may read it at any time.
const std::map<int, std::string>& errorMsgTable();

} // namespace utils
