#pragma once

// The replies and pushes that carry records, as the server writes them.

#include "bson/BSONObj.h"
#include "records/Forms.h"
#include "records/Records.h"

#include <string_view>
#include <vector>

namespace standin {

/// {name: record}
bson::BSONObj withRecord(std::string_view name, const pqservice::IDataPtr& record);

/// {name: [records]}
bson::BSONObj withRecords(std::string_view name, const std::vector<pqservice::IDataPtr>& records);

/// A reply that turns the request down. The message is GBK.
bson::BSONObj refusal(int errorId, std::string_view message);

/// The parameters of "pushData".
bson::BSONObj dataPush(const pqservice::CAccountInfoPtr& account, const pqservice::IDataPtr& record,
                       pqservice::Form form = pqservice::Form::Compact);

} // namespace standin
