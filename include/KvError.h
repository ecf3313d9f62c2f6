#pragma once

#include "KvTraderExport.h"

#include <string>

namespace kvi {

/// The outcome of an operation: id 0 for success, otherwise an error id with a GBK message.
///
/// - 200000: a login found no connection.
/// - 200004: the user has no such account, or no work flow to order on it; or a login, a logout or a request for an
///   account came before `init`.
/// - 200006: the request had a null pointer or failed a check, and was not sent; or the server refused the parameters
///   of a login.
/// - 300000: anything else, and the message tells: a request other than a login that found no connection (with the
///   text of 200000), a lost connection, a group order at levels 2 to 5 of its own side, a cancel of a command that
///   the object does not know, a failure of the server's.
/// - 300001: the server refused a login without giving a reason.
///
/// Other ids are the server's.
class KVI_EXPORT KvError {
public:
    KvError();
    KvError(int id);
    KvError(int id, const std::string& msg);
    KvError(const KvError& other);
    KvError& operator=(const KvError& other);
    ~KvError();

    void setErrorId(int id);
    void setErrorMsg(const std::string& msg);

    /// True when the id is 0.
    bool isSuccess() const;

    /// The same as `isSuccess`: read `!error` as "no error".
    bool operator!() const;

    int errorID() const;

    /// Never null. Valid until this object changes or goes.
    const char* errorMsg() const;

private:
    int m_nErrorId;
    std::string m_strErrorMsg;
};

} // namespace kvi
