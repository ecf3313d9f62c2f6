/*
 * Records the library's callbacks so that a test can wait for them and compare them as text. Each
 * override passes its arguments to `note`, which lets the `describe` overloads add one word after
 * another to a `Report` and then queues it with `add`. The test takes reports out in order of
 * arrival, matches their lines, and reaches a copied struct through `as`.
 */
#pragma once

#include <any>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <KvTraderApi.h>

namespace support {

// The upper limit for the waits here and in the fixture. They end as soon as their condition
// holds, so the full time passes only when something expected stays away.
inline constexpr std::chrono::seconds kDeadline{30};

/// One callback.
struct Report {
    /// The callback's name and its plain arguments, in UTF-8: "onReqDealDetail 2001 7 data last ok", or
    /// "onOrder 7 -1 200004 未找到账号".
    std::string line;
    std::any data; ///< a copy of the struct, if there was one
    std::thread::id thread;

    // `Struct` has to be the exact type that was stored; another type, or a report without a
    // struct, throws `std::bad_any_cast`. The reference points into the report, so keep the report
    // in a variable: one taken from the temporary that `await` returns dangles after that
    // statement.
    template <class Struct>
    const Struct& as() const {
        return std::any_cast<const Struct&>(data);
    }

    /// Lets the string matchers take a report.
    operator const std::string&() const { return line; }
    // Compares the whole line, while `takeThrough` and `await` look only at its beginning.
    friend bool operator==(const Report& report, std::string_view text) { return report.line == text; }
    // Also what `testing::PrintToString` uses to list the reports in the exception of
    // `takeThrough`.
    friend std::ostream& operator<<(std::ostream& out, const Report& report) { return out << report.line; }
};

/// Stands for the application: takes down every callback, in order.
class Application final : public kvi::KvTraderApiCallback {
public:
    /// Runs inside each callback from now on, once it has been taken down.
    void react(std::function<void(const std::string& line)> reaction);

    /// Waits for a report whose line starts so, and takes it and all before it. Throws at the deadline.
    std::vector<Report> takeThrough(std::string_view prefix);
    // The reports before the match are taken too and then dropped; use `takeThrough` where they
    // matter.
    Report await(std::string_view prefix) { return takeThrough(prefix).back(); }

    /// Takes what has come, without waiting.
    std::vector<Report> takeAll();

private:
    using KvError = kvi::KvError;

    void onConnected(bool success, const char* errorMsg) override {
        // `describe` has no overload for `bool`, which would turn into an `int` and show as 1 or
        // 0, hence the words.
        note(__func__, success ? "true" : "false", errorMsg);
    }
    void onUserLogin(const char* userName, const char* password, int requestId, const KvError& error) override {
        // The line carries name, password, request id and outcome in this order, so a prefix that
        // is to single out one request has to spell out the first two as well.
        note(__func__, userName, password, requestId, error);
    }
    void onUserLogout(const char* userName, const char* password, int requestId, const KvError& error) override {
        note(__func__, userName, password, requestId, error);
    }
    void onReqAccountDetail(const char* accountID, int requestId, const kvi::CAccountDetail* data, bool isLast,
                            const KvError& error) override {
        // An answer in two parts gives "onReqAccountDetail 2001 7 data more ok" and then
        // "onReqAccountDetail 2001 7 data last ok". To wait for all of it, the prefix has to reach
        // as far as "last".
        note(__func__, accountID, requestId, data, isLast ? "last" : "more", error);
    }
    void onReqCreditAccountDetail(const char* accountID, int requestId, const kvi::CCreditAccountDetail* data,
                                  bool isLast, const KvError& error) override {
        note(__func__, accountID, requestId, data, isLast ? "last" : "more", error);
    }
    void onReqOrderDetail(const char* accountID, int requestId, const kvi::COrderDetail* data, bool isLast,
                          const KvError& error) override {
        note(__func__, accountID, requestId, data, isLast ? "last" : "more", error);
    }
    void onReqDealDetail(const char* accountID, int requestId, const kvi::CDealDetail* data, bool isLast,
                         const KvError& error) override {
        note(__func__, accountID, requestId, data, isLast ? "last" : "more", error);
    }
    void onReqPositionDetail(const char* accountID, int requestId, const kvi::CPositionDetail* data, bool isLast,
                             const KvError& error) override {
        note(__func__, accountID, requestId, data, isLast ? "last" : "more", error);
    }
    void onReqPositionStatics(const char* accountID, int requestId, const kvi::CPositionStatics* data, bool isLast,
                              const KvError& error) override {
        note(__func__, accountID, requestId, data, isLast ? "last" : "more", error);
    }
    void onReqStksubjects(const char* accountID, int requestId, const kvi::CStkSubjects* data, bool isLast,
                          const KvError& error) override {
        note(__func__, accountID, requestId, data, isLast ? "last" : "more", error);
    }
    void onReqStkcompacts(const char* accountID, int requestId, const kvi::CStkCompacts* data, bool isLast,
                          const KvError& error) override {
        note(__func__, accountID, requestId, data, isLast ? "last" : "more", error);
    }
    void onReqCoveredStockPosition(const char* accountID, int requestId, const kvi::CCoveredStockPosition* data,
                                   bool isLast, const KvError& error) override {
        note(__func__, accountID, requestId, data, isLast ? "last" : "more", error);
    }
    void onReqPriceData(int requestId, const kvi::CPriceData* data, const KvError& error) override {
        // The request id comes first, as there is no account. `settle` relies on this when it
        // waits for "onReqPriceData -1 ", whose closing blank keeps ids such as -10 from matching.
        note(__func__, requestId, data, error);
    }
    // Picks the overload for `COrderInfo`, so order 12 in status 50 reads "onRtnOrder 12:50"
    // instead of "onRtnOrder data".
    void onRtnOrder(const kvi::COrderInfo* data) override { note(__func__, data); }
    void onRtnOrderDetail(const kvi::COrderDetail* data) override { note(__func__, data); }
    void onRtnDealDetail(const kvi::CDealDetail* data) override { note(__func__, data); }
    void onRtnOrderError(const kvi::COrderError* data) override { note(__func__, data); }
    void onRtnCancelError(const kvi::CCancelError* data) override { note(__func__, data); }
    void onRtnLoginStatus(const char* accountID, kvi::EBrokerLoginStatus status, const char* errorMsg) override {
        // The status is an enumeration that converts to `int`, so it shows as its number.
        note(__func__, accountID, status, errorMsg);
    }
    void onRtnDeliveryStatus(const char* accountID, bool success, const char* errorMsg) override {
        note(__func__, accountID, success ? "true" : "false", errorMsg);
    }
    void onRtnAccountDetail(const char* accountID, const kvi::CAccountDetail* data) override {
        note(__func__, accountID, data);
    }
    void onRtnCreditAccountDetail(const char* accountID, const kvi::CCreditAccountDetail* data) override {
        note(__func__, accountID, data);
    }
    void onRtnNetValue(const kvi::CNetValue* data) override { note(__func__, data); }
    void onOrder(int requestId, int orderId, const KvError& error) override {
        note(__func__, requestId, orderId, error);
    }
    void onCancel(int requestId, const KvError& error) override { note(__func__, requestId, error); }
    void onCancelOrder(int requestId, const KvError& error) override { note(__func__, requestId, error); }

    // The fold over the comma operator runs from left to right, so the words stand in the order of
    // the arguments. A new kind of argument needs a `describe` that accepts it.
    template <class... Arguments>
    void note(const char* callback, const Arguments&... arguments) {
        // Runs on the thread that made the callback, so this is the id that a test can compare
        // with its own.
        Report report{callback, {}, std::this_thread::get_id()};
        (describe(report, arguments), ...);
        add(report);
    }

    static void describe(Report& report, const char* text);
    static void describe(Report& report, int number);
    static void describe(Report& report, const KvError& error);
    /// Shows as "id:status".
    static void describe(Report& report, const kvi::COrderInfo* update);

    // Serves the pointers to structs that have no overload of their own; for `char` and
    // `COrderInfo` the plain functions win over the template. The struct is copied, so the report
    // does not depend on the library's pointer afterwards, and null leaves `data` empty.
    template <class Struct>
    static void describe(Report& report, const Struct* data) {
        describe(report, data != nullptr ? "data" : "null");
        if (data != nullptr) {
            report.data = *data;
        }
    }

    void add(const Report& report);

    // Guards both the queue and the reaction, and is released before a reaction runs.
    std::mutex m_mutex;
    std::condition_variable m_added;
    std::deque<Report> m_reports;
    // Null until `react` is called; passing null to `react` switches reactions off again.
    std::function<void(const std::string&)> m_reaction;
};

} // namespace support
