#pragma once

#include "KvTraderExport.h"

#include <string>

namespace kvi {

/// The outcome of an operation: id 0 for success, otherwise an error id with a GBK message.
///
/// | Id | Meaning |
/// |---|---|
/// | 200000 | a login found no connection |
/// | 200004 | the user has no such account, or no work flow to order on it; or a login or logout came before `init` |
/// | 200006 | the request failed a check and was not sent |
/// | 300000 | anything else, a missing or lost connection included; the message tells |
/// | 300001 | the server refused a login without giving a reason |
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
