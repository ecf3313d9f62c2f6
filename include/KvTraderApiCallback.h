#pragma once

#include "KvError.h"
#include "KvTraderExport.h"
#include "KvTraderStructs.h"

namespace kvi {

/// Receives every reply and every push. Derive from it and override what you need; the rest does nothing.
///
/// **Threads.** What comes from the server arrives on a network thread of the library, one call at a time for each API
/// object, so a callback that blocks holds up all that follows for its object. The calls of one object need not come on
/// one thread, and those of two objects may come at the same time. A request that the library refuses by itself is
/// answered on the requesting thread before the request returns, and may therefore overlap a call on a network thread;
/// one that finds no connection is answered later, on a network thread. The library holds no lock that a request takes
/// during a callback, and a callback may call the API.
///
/// **Pointers** are valid during the call only. Texts are GBK and never null. `accountID` is an account key: the
/// account's sub-account if it has one, and otherwise its account id. `requestId` is the one the request was given.
///
/// **Exceptions** that leave a callback are logged and dropped.
class KVI_EXPORT KvTraderApiCallback {
public:
    KvTraderApiCallback();
    KvTraderApiCallback(const KvTraderApiCallback& other);
    KvTraderApiCallback& operator=(const KvTraderApiCallback& other);
    virtual ~KvTraderApiCallback();

    /// A connection was made (`errorMsg` is empty), or an attempt failed, or the connection was lost. The library
    /// reconnects by itself but does not log in again: call `userLogin` after every success.
    virtual void onConnected(bool success, const char* errorMsg);

    /// Answers `userLogin`, with the name and password it was given. After a success the user's accounts can be queried
    /// and traded, and the unfinished orders have been reported through `onRtnOrder`, unless the server failed to list
    /// them. An order that ended while the line was down gets no last `onRtnOrder`; `reqOrderDetail` tells what became
    /// of it.
    ///
    /// A list that fails, as from a server that cannot send it (one too large for a package, say), still gives a
    /// success here, and only the log tells, with an ERROR line "[KvTraderApiImp::onQueryCommands] …". The session then
    /// knows none of the commands that were unfinished: it reports no update of them, and refuses to `cancel` them
    /// (300000). `reqOrderDetail` still tells of their exchange orders, `cancelOrder` still withdraws those, and a
    /// later login asks for the list again.
    virtual void onUserLogin(const char* userName, const char* password, int requestId, const KvError& error);

    /// Answers `userLogout`, with the name and password it was given.
    virtual void onUserLogout(const char* userName, const char* password, int requestId, const KvError& error);

    /// @name Answers to the account queries
    /// One call for each item, with `isLast` true on the last. An empty result or a failure is a single call with null
    /// `data` and `isLast` true.
    /// @{

    /// Answers `reqAccountDetail`.
    virtual void onReqAccountDetail(const char* accountID, int requestId, const CAccountDetail* data, bool isLast,
                                    const KvError& error);

    /// Follows a credit account's `onReqAccountDetail` calls, item for item. Not called for an empty result or a
    /// failure.
    virtual void onReqCreditAccountDetail(const char* accountID, int requestId, const CCreditAccountDetail* data,
                                          bool isLast, const KvError& error);

    /// Answers either `reqOrderDetail`.
    virtual void onReqOrderDetail(const char* accountID, int requestId, const COrderDetail* data, bool isLast,
                                  const KvError& error);

    /// Answers `reqDealDetail`.
    virtual void onReqDealDetail(const char* accountID, int requestId, const CDealDetail* data, bool isLast,
                                 const KvError& error);

    /// Answers `reqPositionDetail`.
    virtual void onReqPositionDetail(const char* accountID, int requestId, const CPositionDetail* data, bool isLast,
                                     const KvError& error);

    /// Answers `reqPositionStatics`.
    virtual void onReqPositionStatics(const char* accountID, int requestId, const CPositionStatics* data, bool isLast,
                                      const KvError& error);

    /// Answers `reqStksubjects`.
    virtual void onReqStksubjects(const char* accountID, int requestId, const CStkSubjects* data, bool isLast,
                                  const KvError& error);

    /// Answers `reqStkcompacts`.
    virtual void onReqStkcompacts(const char* accountID, int requestId, const CStkCompacts* data, bool isLast,
                                  const KvError& error);

    /// Answers `reqCoveredStockPosition`.
    virtual void onReqCoveredStockPosition(const char* accountID, int requestId, const CCoveredStockPosition* data,
                                           bool isLast, const KvError& error);

    /// @}

    /// Answers `reqPriceData`. `data` is null on failure; where the server has no price, its fields are unset.
    virtual void onReqPriceData(int requestId, const CPriceData* data, const KvError& error);

    /// @name Pushes
    /// They come unasked, and `data` is never null.
    /// @{

    /// The state of an order command changed. It is called for the commands found unfinished at login, and for those
    /// placed through this object once `onOrder` has given their id. A direct repayment has no such updates.
    virtual void onRtnOrder(const COrderInfo* data);

    /// An order at the exchange was placed or changed. This may come before the `onOrder` of its command.
    virtual void onRtnOrderDetail(const COrderDetail* data);

    /// An order was filled, wholly or in part. This may come before the `onOrder` of its command.
    virtual void onRtnDealDetail(const CDealDetail* data);

    /// An order was refused further on, a task working for a command broke off, or a direct repayment failed.
    virtual void onRtnOrderError(const COrderError* data);

    /// A cancel was refused further on.
    virtual void onRtnCancelError(const CCancelError* data);

    /// A broker account's own login moved on. `status` is `kUnsetInt` if the server named none.
    virtual void onRtnLoginStatus(const char* accountID, EBrokerLoginStatus status, const char* errorMsg);

    /// The server reports on an account's delivery.
    virtual void onRtnDeliveryStatus(const char* accountID, bool success, const char* errorMsg);

    /// An account's funds changed.
    virtual void onRtnAccountDetail(const char* accountID, const CAccountDetail* data);

    /// Follows `onRtnAccountDetail` for a credit account.
    virtual void onRtnCreditAccountDetail(const char* accountID, const CCreditAccountDetail* data);

    /// A product's net value changed.
    virtual void onRtnNetValue(const CNetValue* data);

    /// @}

    /// Answers `order`, once. On success `orderId` names the command from now on; it is -1 when the order failed the
    /// library's checks, and `kUnsetInt` when no id came back. A lost connection is reported as a failure, yet the
    /// server may have got the order: log in again and ask with `reqOrderDetail` before you repeat it.
    virtual void onOrder(int requestId, int orderId, const KvError& error);

    /// Answers `cancel`. Success means that the server took the request; `onRtnOrder` tells what came of it.
    virtual void onCancel(int requestId, const KvError& error);

    /// Answers `cancelOrder`. Success means that the server took the request; `onRtnOrderDetail` or `onRtnCancelError`
    /// tells what came of it.
    virtual void onCancelOrder(int requestId, const KvError& error);
};

} // namespace kvi
