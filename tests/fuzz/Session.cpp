/*
 * Builds the dialogues between the trading API and its server: each scene pairs a call on the API
 * with the bytes that answer it. Answers find their requests by sequence number, so a scene's
 * replies hold only if the login has run before and used up the numbers below `kNextSequence`.
 * Pushes carry records and need no number. Record types are registered before any traffic is
 * built, and the finished scenes and login bytes are kept for the life of the process.
 */
#include "fuzz/Session.h"

#include "net/Packing.h"
#include "records/Registration.h"
#include "standin/Documents.h"
#include "standin/Packages.h"
#include "standin/Samples.h"
#include "standin/TradingDesk.h"

#include <cstring>

namespace fuzz {
namespace {

using namespace pqservice;
using bson::BSONObj;
using bson::BSONObjBuilder;
using standin::withRecord;
using standin::withRecords;
using Api = kvi::KvTraderApi;

constexpr const char* kAccount = standin::TradingDesk::kCreditAccount;
// The pushed command, the reply to an order and the cancel requests share this id, so that they
// speak of the same command.
constexpr int kCommandId = 12;

/// A login takes four requests, and a fifth for its one account.
constexpr std::int64_t kNextSequence = 6;

std::string bytesOf(const net::PackageBuffer& package) {
    return {package.begin(), package.end()};
}

// By default this answers the first request after the login, with status 0 and no compression.
std::string reply(const BSONObj& params, std::int64_t sequence = kNextSequence, int compression = 0) {
    return bytesOf(standin::packResponse(sequence, 0, params, compression));
}

// The generator lives on between calls, so successive samples differ. Its fixed seed and the fixed
// order of calls give the same scenes in each run, without which a saved input could change its
// meaning.
IDataPtr sample(int typeId) {
    static std::minstd_rand random;
    return standin::filledRecord(typeId, random);
}

// The record travels beside a blank account; `form` chooses between fields written by name and the
// compact layout.
std::string push(const IDataPtr& record, Form form = Form::Compact) {
    return bytesOf(standin::packPush("pushData", standin::dataPush(std::make_shared<CAccountInfo>(), record, form)));
}

IDataPtr runningCommand() {
    const auto command = std::make_shared<COrderCommand>();
    command->m_nID = kCommandId;
    command->m_eStatus = EOrderCommandStatus::Running;
    command->m_stockParams.resize(1);
    command->m_weights["account"] = 1;
    return command;
}

// Answers the four requests of a login in their order, with four numbers in a row: 1 to 4 for the
// first login, 6 to 9 for one made as a scene. The request for the account is left unanswered.
std::string answersToLogin(std::int64_t sequence) {
    const CGetUserInfoRespPtr info = standin::TradingDesk::userInfo();
    // A reference into `info`, so the edits below change the document that is sent.
    CProductWorkFlow& flow = *info->m_products[0]->m_workFlows[0];
    // One account must remain: each further one would cost the login another request and shift
    // `kNextSequence`.
    std::erase_if(flow.m_accounts, [](const CAccountInfoPtr& account) { return account->m_strAccountID != kAccount; });
    flow.m_nodes[0]->m_users = {"u"};
    // Both lists have to name the same accounts, so the outer one is taken from the trimmed flow.
    info->m_accounts = flow.m_accounts;

    const BSONObj list = BSONObjBuilder().append("0", "text").obj();
    return reply(BSONObjBuilder().append("result", 0).append("currenttime", 1).append("sessionTag", "t").obj(),
                 sequence) +
           reply(BSONObjBuilder().appendArray("markets", list).appendArray("tradeDays", list).obj(), sequence + 1) +
           reply(withRecords("cmds", {runningCommand()}), sequence + 2) +
           reply(withRecord("response", info), sequence + 3);
}

// The parameter's type picks the overload with two arguments where a request has several, as
// `reqOrderDetail` does.
Scene query(void (Api::*request)(const char*, int), int typeId) {
    return {[request](Api& api) { (api.*request)(kAccount, kRequestId); },
            reply(withRecords("resp", {sample(typeId)}))};
}

template <class Order>
Scene order(int operation, const std::string& afterwards) {
    // The lambda takes `operation` by value, since it runs long after this function has returned.
    const auto place = [operation](Api& api) {
        Order request;
        std::strcpy(request.m_strAccountID, kAccount);
        request.m_eOperationType = operation;
        api.order(&request, kRequestId);
    };
    // The command is pushed before the reply that names its id, so it has arrived by then.
    // `afterwards` follows both, for what comes once the order has its id.
    return {place, push(runningCommand()) + reply(BSONObjBuilder().append("id", kCommandId).obj()) + afterwards};
}

std::vector<Scene> makeScenes() {
    registerAllTypes();
    const BSONObj refusal = standin::refusal(1, "no");
    const auto cancel = [](Api& api) { api.cancel(kCommandId, kRequestId); };
    // A scene's place in this list is what an input's first byte selects. Inserting one in the
    // middle gives saved inputs another scene; appending at the end moves the earlier ones less,
    // though the modulo still changes with the count.
    std::vector<Scene> all = {
        {[](Api& api) { api.userLogin("u", "p", kRequestId); }, answersToLogin(kNextSequence)},
        {[](Api& api) { api.userLogin("u", "p", kRequestId); },
         bytesOf(standin::packResponse(kNextSequence, 1, refusal["error"].embeddedObject()))},
        {[](Api& api) { api.userLogout("u", "p", kRequestId); }, reply(BSONObjBuilder().append("result", 8).obj())},
        query(&Api::reqAccountDetail, CCreditAccountDetail::kTypeId),
        query(&Api::reqOrderDetail, CFtOrderDetail::kTypeId),
        query(&Api::reqDealDetail, CDealDetail::kTypeId),
        query(&Api::reqPositionDetail, CPositionDetail::kTypeId),
        query(&Api::reqPositionStatics, CPositionStatics::kTypeId),
        query(&Api::reqStkcompacts, CStkCompacts::kTypeId),
        query(&Api::reqStksubjects, CStkSubjects::kTypeId),
        query(&Api::reqCoveredStockPosition, CCoveredStockPosition::kTypeId),
        {[](Api& api) { api.reqOrderDetail(kAccount, kRequestId, kUnsetInt); },
         reply(withRecords("resp", {std::make_shared<COrderDetail>()}))},
        {[](Api& api) { api.reqPriceData("SH", "1", kRequestId); },
         reply(withRecord("resp", sample(CPriceData::kTypeId)))},
        order<kvi::COrdinaryOrder>(kvi::OPERATION_BUY, push(runningCommand(), Form::ByName)),
        order<kvi::COrdinaryOrder>(kvi::OPERATION_REPAY_DIRECTLY, reply(refusal, kNextSequence + 1)),
        order<kvi::CAlgorithmOrder>(kvi::OPERATION_BUY, ""),
        {[](Api& api) { api.cancelOrder(kAccount, "1", "SH", "1", kRequestId); },
         reply(refusal, kNextSequence, net::Compression::kZlibSticky)},
        {cancel, reply(refusal, kNextSequence, net::Compression::kLzma)},
    };

    // What the server sends unasked.
    net::PackageBuffer keepAlive;
    net::packRpcPackage(BSONObjBuilder().append("func", "keepAlive").done(), keepAlive, 1, net::Compression::kNone);
    // From here on the traffic holds no reply to the cancel request. Played unchanged, it leaves
    // that request open until the connection is lost.
    all.push_back({cancel, bytesOf(keepAlive) + bytesOf(net::makeHeartbeatPackage(net::PackageType::kHeartbeat))});
    for (const int typeId :
         {CTaskDetail::kTypeId, COrderDetail::kTypeId, CFtAccountDetail::kTypeId, CFtDealDetail::kTypeId,
          COrderError::kTypeId, CCancelError::kTypeId, CProductNetValue::kTypeId}) {
        all.push_back({cancel, push(sample(typeId))});
    }
    // One document serves the five pushes below: it holds the fields of them together, and most
    // are empty objects.
    const BSONObj everyField = BSONObjBuilder()
                                   .append("accountInfo", BSONObj())
                                   .append("account", BSONObj())
                                   .append("product", BSONObj())
                                   .append("settlement", BSONObj())
                                   .append("status", 1)
                                   .append("msg", "m")
                                   .appendArray("resp", BSONObjBuilder().append("0", CDealDetail().toBson()).done())
                                   .obj();
    for (const char* name :
         {"pushLoginStatus", "pushDeliveryStatus", "pushDatas", "pushProduct", "pushSettlementInfo"}) {
        all.push_back({cancel, bytesOf(standin::packPush(name, everyField))});
    }
    return all;
}

} // namespace

// Built at the first call and then shared, so fuzzing does not pay for the scenes on each input.
const std::vector<Scene>& scenes() {
    static const std::vector<Scene> all = makeScenes();
    return all;
}

// A fresh connection numbers its requests from 1, hence the 1 here. The types must be registered
// before the static is first built, because the answers contain records.
const std::string& loginTraffic() {
    registerAllTypes();
    static const std::string traffic = answersToLogin(1);
    return traffic;
}

} // namespace fuzz
