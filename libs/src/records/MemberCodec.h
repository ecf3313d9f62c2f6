#pragma once

#include "records/IFieldParse.h"
#include "records/NestedRecords.h"

#include <cmath>
#include <memory>
#include <string>
#include <string_view>

namespace pqservice {

/// Two doubles that differ by no more than this count as equal.
inline constexpr double kDoubleTolerance = 0.00001;

/// Where a member stands in its class.
struct MemberSlot {
    std::string_view name;                 ///< a constant, which the codec keeps a view of
    int position;                          ///< from 0, among the class's own members
    std::shared_ptr<const IData> defaults; ///< a newly constructed record of the class
};

/// The part of a codec that is the same for every type of member.
class MemberCodecBase : public IFieldParse {
public:
    void write(bson::BSONObjBuilder& builder, const IData& record) const final;
    void writeCompact(bson::BSONObjBuilder& builder, const IData& record, bool force) const final;
    bool isDefault(const IData& record) const final;

protected:
    explicit MemberCodecBase(const MemberSlot& slot);
    ~MemberCodecBase();

private:
    virtual void append(Form form, std::string_view name, bson::BSONObjBuilder& builder, const IData& record) const = 0;

    std::string_view m_name;
    std::string_view m_key; ///< a constant
    std::shared_ptr<const IData> m_defaults;
};

/// A member's codec, and the member's distance in bytes from the start of its record.
struct BoundMember {
    std::shared_ptr<const IFieldParse> codec;
    int offset;
};

/// The codec of every member of type `Value`. The member is known by a pointer converted to `IData`, which spares
/// the build one instantiation for each record class.
template <class Value>
class MemberCodec final : public MemberCodecBase {
public:
    using Member = Value IData::*;

    MemberCodec(Member member, const MemberSlot& slot) : MemberCodecBase(slot), m_member(member) {}

    /// Only registration binds (see `bindMember`).
    [[gnu::cold]] static BoundMember bind(Member member, const MemberSlot& slot);

    void read(IData& record, const bson::BSONElement& element) const override {
        if (!element.eoo()) {
            readValue(element, record.*m_member);
        }
    }

    bool isEqual(const IData& a, const IData& b) const override { return areEqual(a.*m_member, b.*m_member); }

    void copy(IData& destination, const IData& source) const override { destination.*m_member = source.*m_member; }

private:
    static bool areEqual(const Value& a, const Value& b) {
        if constexpr (std::same_as<Value, double>) {
            return std::abs(a - b) <= kDoubleTolerance;
        } else if constexpr (RecordClass<Value>) {
            return a.equals(&b);
        } else if constexpr (requires { a.empty(); } && !std::same_as<Value, std::string>) {
            return a.empty() && b.empty();
        } else {
            return a == b;
        }
    }

    void append(Form form, std::string_view name, bson::BSONObjBuilder& builder, const IData& record) const override {
        appendMember(form, name, builder, record.*m_member);
    }

    Member m_member;
};

template <class Value>
BoundMember MemberCodec<Value>::bind(Member member, const MemberSlot& slot) {
    const IData& record = *slot.defaults;
    const auto offset = reinterpret_cast<const char*>(&(record.*member)) - reinterpret_cast<const char*>(&record);
    return {std::make_shared<const MemberCodec>(member, slot), static_cast<int>(offset)};
}

} // namespace pqservice
