// From the bytes that a connection reads to the application's callbacks. Whatever the server sends, and then the loss
// of the connection, the request in flight must end exactly once.

#include "fuzz/Fuzzer.h"
#include "fuzz/Session.h"
#include "implement/KvTraderApiImp.h"
#include "standin/OfflineClient.h"

namespace fuzz {
namespace {

using kvi::KvError;

// Taking the array by reference keeps its width, and the search stays within it. A plain `strlen`
// would run past a field that lacks its terminator.
template <std::size_t Width>
void requireTerminated(const char (&field)[Width]) {
    require(std::string_view(field, Width).find('\0') != std::string_view::npos, "a text field is terminated");
}

// Counts how often the forged request ends, and checks text fields of the structs handed over.
struct Application : kvi::KvTraderApiCallback {
    void onUserLogin(const char*, const char*, int id, const KvError&) override { end(id); }
    void onUserLogout(const char*, const char*, int id, const KvError&) override { end(id); }
    void onReqPriceData(int id, const kvi::CPriceData*, const KvError&) override { end(id); }
    void onOrder(int id, int, const KvError&) override { end(id); }
    void onCancel(int id, const KvError&) override { end(id); }
    void onCancelOrder(int id, const KvError&) override { end(id); }

// The item callbacks differ in name and struct alone. Each leads to `onItem`, where the type of
// `data` is deduced.
#define ITEM_CALLBACK(name, Struct)                                                                                    \
    void name(const char*, int id, const kvi::Struct* data, bool isLast, const KvError&) override {                    \
        onItem(id, data, isLast);                                                                                      \
    }
    ITEM_CALLBACK(onReqAccountDetail, CAccountDetail)
    ITEM_CALLBACK(onReqOrderDetail, COrderDetail)
    ITEM_CALLBACK(onReqDealDetail, CDealDetail)
    ITEM_CALLBACK(onReqPositionDetail, CPositionDetail)
    ITEM_CALLBACK(onReqPositionStatics, CPositionStatics)
    ITEM_CALLBACK(onReqStksubjects, CStkSubjects)
    ITEM_CALLBACK(onReqStkcompacts, CStkCompacts)
    ITEM_CALLBACK(onReqCoveredStockPosition, CCoveredStockPosition)

    void onRtnOrder(const kvi::COrderInfo* data) override {
        requireTerminated(data->m_strMsg);
    }
    void onRtnOrderError(const kvi::COrderError* data) override {
        requireTerminated(data->m_strErrorMsg);
    }

    // An answer may come without data, for instance with an error, and still be the last; so the
    // null check must not skip `end`.
    void onItem(int id, const auto* data, bool isLast) {
        if (data != nullptr) {
            requireTerminated(data->m_strAccountID);
        }
        if (isLast) {
            end(id);
        }
    }

    // The login made by `testOne` has id 0 and is not counted, which leaves the scene's own
    // request.
    void end(int id) {
        endings += id == kRequestId ? 1 : 0;
    }

    int endings = 0;
};

} // namespace

void testOne(std::string_view input) {
    if (input.size() < 2) {
        return;
    }
    // The cast keeps bytes above 127 from becoming negative indexes. With 31 scenes, byte 33 picks
    // index 2.
    const Scene& scene = scenes()[static_cast<unsigned char>(input[0]) % scenes().size()];
    const std::string_view traffic = input.substr(2);
    // 0 leaves the first read empty and 255 gives it everything; 128 cuts 1000 bytes after 501.
    const std::size_t cut = traffic.size() * static_cast<unsigned char>(input[1]) / UINT8_MAX;

    // Declared before `api` and so destroyed after it: a callback during teardown still finds its
    // target. All of this is new for each input, so no state carries over.
    Application application;
    kvi::KvTraderApiImplement api("");
    const auto client = std::make_shared<standin::OfflineClient>();
    api.setCallback(&application);
    api.attach(client);
    client->poll();
    api.userLogin("u", "p", 0);
    client->receive(loginTraffic());

    scene.request(api);
    // An ending this early would mean that the request was refused on the spot, and the traffic
    // would then be tested against nothing.
    require(application.endings == 0, "the request is sent");
    client->receive(traffic.substr(0, cut));
    client->receive(traffic.substr(cut));
    // The loss must end a request that the traffic left open, and must not end again one that it
    // finished.
    client->hangUp();
    require(application.endings == 1, "the request ends exactly once");
}

} // namespace fuzz
