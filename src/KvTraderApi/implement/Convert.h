#pragma once

// Records into the public structs. Texts are cut to their fields, and a field without a source keeps its value.

#include "KvTraderStructs.h"
#include "records/Records.h"

#include <string>

namespace kvi {

/// The name under which the application knows an account.
const std::string& accountKey(const pqservice::CAccountInfo& account);

void convert(const pqservice::COrderCommand& in, COrderInfo& out);
void convert(const pqservice::CAccountDetail& in, CAccountDetail& out);
void convert(const pqservice::CCreditAccountDetail& in, CCreditAccountDetail& out);
void convert(const pqservice::CProductNetValue& in, CNetValue& out);
void convert(const pqservice::COrderDetail& in, COrderDetail& out);
void convert(const pqservice::CDealDetail& in, CDealDetail& out);
void convert(const pqservice::CPositionDetail& in, CPositionDetail& out);
void convert(const pqservice::CPositionStatics& in, CPositionStatics& out);
void convert(const pqservice::CPriceData& in, CPriceData& out);
void convert(const pqservice::CStkSubjects& in, CStkSubjects& out);
void convert(const pqservice::CStkCompacts& in, CStkCompacts& out);
void convert(const pqservice::CCoveredStockPosition& in, CCoveredStockPosition& out);
void convert(const pqservice::COrderError& in, COrderError& out);
void convert(const pqservice::CCancelError& in, CCancelError& out);

template <class Struct, pqservice::RecordClass Record>
Struct converted(const Record& record) {
    Struct out;
    convert(record, out);
    return out;
}

/// From a record of the class `Record`, or of one derived from it. Any other record, or none, gives the struct's
/// defaults.
template <class Struct, class Record>
Struct converted(const pqservice::IDataPtr& data) {
    const auto* record = dynamic_cast<const Record*>(data.get());
    return record != nullptr ? converted<Struct>(*record) : Struct();
}

} // namespace kvi
