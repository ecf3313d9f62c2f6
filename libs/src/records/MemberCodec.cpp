/*
 * Puts a key in front of a member's value and leaves the value to the `append` of the derived
 * codec. Both keys, the name and the position as text, are fixed at construction. The default
 * record is kept beside them, so that an unforced compact write can compare with it and leave the
 * element out.
 */
#include "records/MemberCodec.h"

#include "records/TypeInfo.h"

#include <array>
#include <cstddef>

namespace pqservice {

namespace {

/// The compact keys of the positions that a class's members can have: "0" to "99".
constexpr auto kCompactKeys = [] {
    std::array<std::array<char, 3>, kFieldIdsPerType> keys{};
    for (std::size_t position = 0; position < keys.size(); ++position) {
        keys[position] = position < 10 ? std::array{static_cast<char>('0' + position), '\0', '\0'}
                                       : std::array{static_cast<char>('0' + position / 10),
                                                    static_cast<char>('0' + position % 10), '\0'};
    }
    return keys;
}();

std::string_view compactKey(int position) {
    // A position past the table, or a negative one that the cast turns huge, makes `at` throw
    // `std::out_of_range`, so no codec is built for it.
    const auto& key = kCompactKeys.at(static_cast<std::size_t>(position));
    return {key.data(), position < 10 ? 1U : 2U};
}

} // namespace

MemberCodecBase::MemberCodecBase(const MemberSlot& slot)
    : m_name(slot.name), m_key(compactKey(slot.position)), m_defaults(slot.defaults) {}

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
