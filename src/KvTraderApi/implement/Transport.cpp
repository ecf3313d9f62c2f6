// The stub calls its remote methods by name; the server wants them all as "future_trade".

#include "implement/KvTraderApiImp.h"
#include "implement/Messages.h"
#include "utils/Constants.h"

namespace kvi {

using utils::kFutureTradeMethod;

bson::BSONObj KvTraderApiImplement::wrapRequest(std::string_view method, const bson::BSONObj& params) const {
    return makeEnvelope(method, params, currentUserName(), m_strMac);
}

bson::BSONObj KvTraderApiImplement::call(std::string_view method, const bson::BSONObj& params, int compression) {
    return ServiceStub::call(kFutureTradeMethod, wrapRequest(method, params), compression);
}

void KvTraderApiImplement::asyncCall(std::string_view method, const bson::BSONObj& params, net::RPCCallback completion,
                                     int compression) {
    ServiceStub::asyncCall(kFutureTradeMethod, wrapRequest(method, params), std::move(completion), compression);
}

bson::BSONObj KvTraderApiImplement::callPersistent(std::string_view method, const bson::BSONObj& params,
                                                   net::RPCCallback completion, std::int64_t& requestId) {
    return ServiceStub::callPersistent(kFutureTradeMethod, wrapRequest(method, params), std::move(completion),
                                       requestId);
}

std::int64_t KvTraderApiImplement::asyncCallPersistent(std::string_view method, const bson::BSONObj& params,
                                                       net::RPCCallback completion) {
    return ServiceStub::asyncCallPersistent(kFutureTradeMethod, wrapRequest(method, params), std::move(completion));
}

} // namespace kvi
