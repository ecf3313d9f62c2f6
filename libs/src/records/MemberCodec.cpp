#include "records/MemberCodec.h"

namespace pqservice {

MemberCodecBase::MemberCodecBase(const MemberSlot& slot)
    : m_name(slot.name), m_key(std::to_string(slot.position)), m_defaults(slot.defaults) {}

MemberCodecBase::~MemberCodecBase() = default;

void MemberCodecBase::write(bson::BSONObjBuilder& builder, const IData& record) const {
    append(Form::ByName, m_name, builder, record);
}

void MemberCodecBase::writeCompact(bson::BSONObjBuilder& builder, const IData& record, bool force) const {
    if (force || !isDefault(record)) {
        append(Form::Compact, m_key, builder, record);
    }
}

bool MemberCodecBase::isDefault(const IData& record) const {
    return isEqual(record, *m_defaults);
}

} // namespace pqservice
