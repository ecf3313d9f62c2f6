#pragma once

#include "records/IData.h"
#include "records/Values.h"
#include "utils/Constants.h"

#include <memory>
#include <ostream>
#include <string>

namespace pqservice {

/// Plain decimal. The stream does not format the number, because the application's locale may group digits.
inline void writeKeyPart(std::ostream& out, long long number) {
    out << std::to_string(number);
}

void writeKeyPart(std::ostream& out, Enumeration auto value) {
    writeKeyPart(out, static_cast<int>(value));
}

inline void writeKeyPart(std::ostream& out, const std::string& text) {
    out << text;
}

inline void writeKeyPart(std::ostream& out, const IData& record) {
    record.writeKey(out);
}

template <RecordClass Record>
void writeKeyPart(std::ostream& out, const std::shared_ptr<Record>& record) {
    if (record) {
        record->writeKey(out);
    }
}

/// The separator stands between every two parts, even when one of them is empty or null.
std::ostream& writeKeyParts(std::ostream& out, const auto& first, const auto&... rest) {
    writeKeyPart(out, first);
    (writeKeyPart(out << utils::kKeySeparator, rest), ...);
    return out;
}

} // namespace pqservice
