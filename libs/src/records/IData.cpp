#include "records/IData.h"

#include "records/Forms.h"
#include "records/TypeInfo.h"

#include <algorithm>
#include <sstream>

namespace pqservice {

void IData::appendFields(bson::BSONObjBuilder& builder) const {
    appendFieldsByName(*this, builder);
}

bson::BSONObj IData::toBson() const {
    bson::BSONObjBuilder builder;
    appendTypeAndFields(Form::ByName, *this, builder);
    return builder.obj();
}

int IData::fieldOffset(int fieldId) const {
    return getTypeInfo().fieldById(fieldId).m_nOffset;
}

bool IData::equals(const IData* other) const {
    const TypeInfo& type = getTypeInfo();
    return other != nullptr && other->getTypeInfo().m_nTypeId == type.m_nTypeId &&
           std::all_of(type.m_vFieldList.begin(), type.m_vFieldList.end(),
                       [&](const FieldInfo& field) { return field.m_parser->isEqual(*this, *other); });
}

std::ostream& IData::writeText(std::ostream& out) const {
    return out;
}

std::string IData::keyString() const {
    std::ostringstream out;
    writeKey(out);
    return std::move(out).str();
}

} // namespace pqservice
