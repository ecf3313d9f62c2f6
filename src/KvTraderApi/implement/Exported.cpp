// The members of the public classes, other than the API's operations.

#include "KvTraderApi.h"

namespace kvi {

#define KVI_DEFINE_VALUE_STRUCT(Name)                                                                                  \
    Name::Name() = default;                                                                                            \
    Name& Name::operator=(const Name&) = default; /* NOLINT(bugprone-macro-parentheses) */                             \
    Name::~Name() = default

KVI_DEFINE_VALUE_STRUCT(CAccountDetail);
KVI_DEFINE_VALUE_STRUCT(CCreditAccountDetail);
KVI_DEFINE_VALUE_STRUCT(CNetValue);
KVI_DEFINE_VALUE_STRUCT(COrderInfo);
KVI_DEFINE_VALUE_STRUCT(COrderDetail);
KVI_DEFINE_VALUE_STRUCT(CDealDetail);
KVI_DEFINE_VALUE_STRUCT(CPositionDetail);
KVI_DEFINE_VALUE_STRUCT(CPositionStatics);
KVI_DEFINE_VALUE_STRUCT(COrderError);
KVI_DEFINE_VALUE_STRUCT(CCancelError);
KVI_DEFINE_VALUE_STRUCT(CPriceData);
KVI_DEFINE_VALUE_STRUCT(CStkSubjects);
KVI_DEFINE_VALUE_STRUCT(CStkCompacts);
KVI_DEFINE_VALUE_STRUCT(CCoveredStockPosition);
KVI_DEFINE_VALUE_STRUCT(COrdinaryOrder);
KVI_DEFINE_VALUE_STRUCT(CAlgorithmOrder);
KVI_DEFINE_VALUE_STRUCT(CGroupOrder);

KvError::KvError() : KvError(0) {}
KvError::KvError(int id) : m_nErrorId(id) {}
KvError::KvError(int id, const std::string& msg) : m_nErrorId(id), m_strErrorMsg(msg) {}
KvError::KvError(const KvError& other) = default;
KvError& KvError::operator=(const KvError& other) = default;
KvError::~KvError() = default;

void KvError::setErrorId(int id) {
    m_nErrorId = id;
}

void KvError::setErrorMsg(const std::string& msg) {
    m_strErrorMsg = msg;
}

bool KvError::isSuccess() const {
    return m_nErrorId == 0;
}

bool KvError::operator!() const {
    return isSuccess();
}

int KvError::errorID() const {
    return m_nErrorId;
}

const char* KvError::errorMsg() const {
    return m_strErrorMsg.c_str();
}

KvTraderApi::KvTraderApi() = default;
KvTraderApi::KvTraderApi(const KvTraderApi& other) = default;
KvTraderApi& KvTraderApi::operator=(const KvTraderApi& other) = default;
KvTraderApi::~KvTraderApi() = default;

KvTraderApiCallback::KvTraderApiCallback() = default;
KvTraderApiCallback::KvTraderApiCallback(const KvTraderApiCallback& other) = default;
KvTraderApiCallback& KvTraderApiCallback::operator=(const KvTraderApiCallback& other) = default;
KvTraderApiCallback::~KvTraderApiCallback() = default;

void KvTraderApiCallback::onConnected(bool, const char*) {}
void KvTraderApiCallback::onUserLogin(const char*, const char*, int, const KvError&) {}
void KvTraderApiCallback::onUserLogout(const char*, const char*, int, const KvError&) {}
void KvTraderApiCallback::onReqAccountDetail(const char*, int, const CAccountDetail*, bool, const KvError&) {}
void KvTraderApiCallback::onReqCreditAccountDetail(const char*, int, const CCreditAccountDetail*, bool,
                                                   const KvError&) {}
void KvTraderApiCallback::onReqOrderDetail(const char*, int, const COrderDetail*, bool, const KvError&) {}
void KvTraderApiCallback::onReqDealDetail(const char*, int, const CDealDetail*, bool, const KvError&) {}
void KvTraderApiCallback::onReqPositionDetail(const char*, int, const CPositionDetail*, bool, const KvError&) {}
void KvTraderApiCallback::onReqPositionStatics(const char*, int, const CPositionStatics*, bool, const KvError&) {}
void KvTraderApiCallback::onReqStksubjects(const char*, int, const CStkSubjects*, bool, const KvError&) {}
void KvTraderApiCallback::onReqStkcompacts(const char*, int, const CStkCompacts*, bool, const KvError&) {}
void KvTraderApiCallback::onReqCoveredStockPosition(const char*, int, const CCoveredStockPosition*, bool,
                                                    const KvError&) {}
void KvTraderApiCallback::onReqPriceData(int, const CPriceData*, const KvError&) {}
void KvTraderApiCallback::onRtnOrder(const COrderInfo*) {}
void KvTraderApiCallback::onRtnOrderDetail(const COrderDetail*) {}
void KvTraderApiCallback::onRtnDealDetail(const CDealDetail*) {}
void KvTraderApiCallback::onRtnOrderError(const COrderError*) {}
void KvTraderApiCallback::onRtnCancelError(const CCancelError*) {}
void KvTraderApiCallback::onRtnLoginStatus(const char*, EBrokerLoginStatus, const char*) {}
void KvTraderApiCallback::onRtnDeliveryStatus(const char*, bool, const char*) {}
void KvTraderApiCallback::onRtnAccountDetail(const char*, const CAccountDetail*) {}
void KvTraderApiCallback::onRtnCreditAccountDetail(const char*, const CCreditAccountDetail*) {}
void KvTraderApiCallback::onRtnNetValue(const CNetValue*) {}
void KvTraderApiCallback::onOrder(int, int, const KvError&) {}
void KvTraderApiCallback::onCancel(int, const KvError&) {}
void KvTraderApiCallback::onCancelOrder(int, const KvError&) {}

} // namespace kvi
