#pragma once

// The one header an application includes. It needs C++11 and the standard library, nothing else.

#include "KvError.h"
#include "KvTraderApiCallback.h"
#include "KvTraderExport.h"
#include "KvTraderOrders.h"
#include "KvTraderStructs.h"
#include "KvTraderValues.h"

namespace kvi {

/// A session with one trading server.
///
/// Its life: `createKvTraderApi`, `setCallback`, `init`; `userLogin` after each `onConnected`; queries, orders and
/// cancels once `onUserLogin` has reported success; at the end `release`, `join`, and `delete`.
///
/// **Requests** do not wait for the server, and may be made from any thread, callbacks included: a call waits only
/// while the log's queue is full, and one that logs a WARN line or worse until that line is in its file. Each is
/// answered once through the callback object under the caller's `requestId`, which the library does not look at. There
/// is no time-out: a request ends with the server's reply or with the loss of the connection. A request that the
/// library refuses by itself (a null pointer, an unknown account or command, a failed check, or no `init` yet) is
/// answered before it returns, on the caller's thread; one that finds no connection is answered later, on a network
/// thread, like a reply. `init`, `release` and `delete` belong to one thread at a time, and `init` and `delete` must
/// not overlap a request from another thread.
///
/// **Texts** are GBK. Texts and structs are copied before a request returns; a null pointer is answered with error
/// 200006. `accountID` is an account key: the account's sub-account if it has one, and otherwise its account id.
///
/// No operation throws.
class KVI_EXPORT KvTraderApi {
public:
    /// Makes an object for the server at "ip:port", to be destroyed with `delete`. A bad address shows only later, as a
    /// failed connection. Null when there is no memory.
    static KvTraderApi* createKvTraderApi(const char* address);

    KvTraderApi();
    KvTraderApi(const KvTraderApi& other);
    KvTraderApi& operator=(const KvTraderApi& other);

    /// Sends nothing. Without `release` first, the requests still in flight are never answered, although an order
    /// among them may have reached the server. Never delete the object from one of its callbacks. It waits for a
    /// callback of the object that is running, so do not hold a lock that callbacks take while deleting it.
    virtual ~KvTraderApi();

    /// Names the object that gets all replies and pushes. It stays the application's, and must live until `join` has
    /// returned, and until every request of another thread has returned. Without one, `init` fails, and a request is
    /// neither sent nor answered, and logs FATAL "callback is null".
    virtual void setCallback(KvTraderApiCallback* callback) = 0;

    /// Reads "../config/traderApi.ini" if there is one, starts the library's threads, and begins to connect over TLS,
    /// trusting the authority in "../config/server.crt", which each connect reads again; a start that cannot read it
    /// goes on, and logs a WARN line with its whole path. Both paths are relative to the working directory.
    ///
    /// False when no callback is set, when the configuration cannot be used (the log tells why), or when `init` was
    /// called before, successfully or not, without a `release` since.
    virtual bool init() = 0;

    /// Of a started object: waits five seconds, always, for outstanding replies, closes the connection without logging
    /// out, and stops the library's threads. Of an object whose `init` never ran or failed, it only waits for the log,
    /// and stops nothing. No callback starts after it has returned, but the one that called it is still running, and a
    /// refusal that another thread is answering may be too: so let the callback object go after `join`. It waits for
    /// a callback of the object that is running elsewhere, so do not hold a lock that callbacks take while calling it.
    /// `init` may start the object again. Called from a callback, it holds up the object's callbacks, which then
    /// deliver none of those replies.
    ///
    /// The threads are shared: this also stops every other API object in the process. Each of those fails the calls it
    /// has in flight as on a loss, reports `onConnected(false)`, and from then on answers every request as it would
    /// without a connection, on a thread of the library's own and after the request has returned, until its own
    /// `release` and `init`. This `release` and `join` do not wait for those answers.
    virtual void release() = 0;

    /// Blocks until the library's threads have ended, which takes a `release`, earlier or on another thread.
    virtual void join() = 0;

    /// Logs the user in, and has the server log in each of the user's broker accounts. Answer: `onUserLogin`.
    virtual void userLogin(const char* userName, const char* password, int requestId) = 0;

    /// Logs the user out; the connection stays. Without a connection it succeeds. Answer: `onUserLogout`.
    virtual void userLogout(const char* userName, const char* password, int requestId) = 0;

    /// The account's funds. Answer: `onReqAccountDetail`, and for a credit account `onReqCreditAccountDetail`.
    virtual void reqAccountDetail(const char* accountID, int requestId) = 0;

    /// The exchange orders of one command, named by the id that `onOrder` gave. Answer: `onReqOrderDetail`.
    virtual void reqOrderDetail(const char* accountID, int requestId, int orderId) = 0;

    /// All the account's exchange orders. Answer: `onReqOrderDetail`.
    virtual void reqOrderDetail(const char* accountID, int requestId) = 0;

    /// The account's deals. Answer: `onReqDealDetail`.
    virtual void reqDealDetail(const char* accountID, int requestId) = 0;

    /// The account's positions, one for each opening deal. Answer: `onReqPositionDetail`.
    virtual void reqPositionDetail(const char* accountID, int requestId) = 0;

    /// The account's positions, summed by instrument. Answer: `onReqPositionStatics`.
    virtual void reqPositionStatics(const char* accountID, int requestId) = 0;

    /// A credit account's financing and lending contracts. Answer: `onReqStkcompacts`.
    virtual void reqStkcompacts(const char* accountID, int requestId) = 0;

    /// The securities a credit account may trade on margin. Answer: `onReqStksubjects`.
    virtual void reqStksubjects(const char* accountID, int requestId) = 0;

    /// The stock an options account holds as cover. Answer: `onReqCoveredStockPosition`.
    virtual void reqCoveredStockPosition(const char* accountID, int requestId) = 0;

    /// One instrument's prices. Write `exchangeId` in upper case, such as "SH". Answer: `onReqPriceData`.
    virtual void reqPriceData(const char* exchangeId, const char* instrumentId, int requestId) = 0;

    /// Places an algorithmic order, and may adjust `*order`. Answer: `onOrder`, then `onRtnOrder` as it proceeds.
    ///
    /// A failed order's id is -1 if the library refused it, and `kUnsetInt` (2147483647) if its call failed without the
    /// server naming a command (no connection, a loss, a refusal without an id); the same holds for the other two
    /// kinds.
    virtual void order(CAlgorithmOrder* order, int requestId) = 0;

    /// Places a group order, and may adjust its `m_orderParam`. Answer: `onOrder`, then `onRtnOrder` as it proceeds.
    virtual void order(CGroupOrder* order, int requestId) = 0;

    /// Places an ordinary order. Answer: `onOrder`, then `onRtnOrder` as it proceeds, except for a direct repayment
    /// (`OPERATION_REPAY_DIRECTLY`): its command's updates are never reported, while its exchange orders and deals are.
    virtual void order(const COrdinaryOrder* order, int requestId) = 0;

    /// Withdraws a whole command. Only a command that the server has listed at login or pushed since is known, so wait
    /// for its first `onRtnOrder`. Answer: `onCancel`.
    virtual void cancel(int orderId, int requestId) = 0;

    /// Withdraws one exchange order, named by its `COrderDetail::m_strOrderSysID`. Answer: `onCancelOrder`.
    virtual void cancelOrder(const char* accountID, const char* orderSysID, const char* exchangeID,
                             const char* instrumentID, int requestId) = 0;
};

} // namespace kvi
