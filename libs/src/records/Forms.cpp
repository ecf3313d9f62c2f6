#include "records/Forms.h"

#include "records/TypeInfo.h"

#include <algorithm>
#include <limits>
#include <span>

namespace pqservice {
namespace {

constexpr int kNoKey = -1;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

/// What `atoi` makes of a zero-terminated name, except that a number too large for an int stops at the largest one.
long long leadingNumber(const char* name) {
    bool negative = false;
    if (!isDigit(*name)) {
        while (*name == ' ' || (*name >= '\t' && *name <= '\r')) {
            ++name;
        }
        if (*name == '-' || *name == '+') {
            negative = *name++ == '-';
        }
    }
    long long number = 0;
    for (; isDigit(*name); ++name) {
        number = std::min<long long>(number * 10 + (*name - '0'), std::numeric_limits<int>::max());
    }
    return negative ? -number : number;
}

/// A class has at most 99 members, so every key that a writer makes takes one of the short ways.
long long keyOf(std::string_view name) {
    if (name.size() == 1 && isDigit(name[0])) {
        return name[0] - '0';
    }
    if (name.size() == 2 && isDigit(name[0]) && isDigit(name[1])) {
        return (name[0] - '0') * 10 + (name[1] - '0');
    }
    return leadingNumber(name.data());
}

} // namespace

void appendTypeAndFields(Form form, const IData& record, bson::BSONObjBuilder& builder) {
    const int typeId = record.getTypeInfo().m_nTypeId;
    if (form == Form::Compact) {
        appendFieldsCompact(record, builder.append(kCompactTypeKey, typeId));
    } else {
        appendFieldsByName(record, builder.append(kByNameTypeKey, typeId));
    }
}

void appendFieldsByName(const IData& record, bson::BSONObjBuilder& builder) {
    for (const FieldInfo& field : record.getTypeInfo().m_vFieldList) {
        field.m_parser->write(builder, record);
    }
}

void appendFieldsCompact(const IData& record, bson::BSONObjBuilder& builder) {
    const TypeInfo& type = record.getTypeInfo();
    int lastOwnKey = kNoKey; // while no inherited member has followed it
    for (int position = 0; position < std::ssize(type.m_vFieldList); ++position) {
        const IFieldParse& codec = *type.m_vFieldList[position].m_parser;
        if (position > 0 && codec.isDefault(record)) {
            continue;
        }
        if (position < type.m_nOwnFieldCount) {
            lastOwnKey = position;
        } else if (lastOwnKey != kNoKey) {
            // A reader knows the inherited members by a key that does not increase, or by a second type element.
            if (position - type.m_nOwnFieldCount > lastOwnKey) {
                builder.append(kCompactTypeKey, type.m_nBaseTypeId);
            }
            lastOwnKey = kNoKey;
        }
        codec.writeCompact(builder, record, /*force=*/true);
    }
}

void readFieldsByName(IData& record, bson::BSONObjIterator& elements) {
    const TypeInfo& type = record.getTypeInfo();
    // Writers keep the order of the list, so as a rule no name has to be looked up.
    for (const FieldInfo& field : type.m_vFieldList) {
        if ((*elements).fieldName() != field.m_strFieldName) {
            break;
        }
        field.m_parser->read(record, *elements);
        ++elements;
    }
    for (; elements.more(); ++elements) {
        const bson::BSONElement& element = *elements;
        if (const int* fieldId = type.m_mapIdByName.find(element.fieldName())) {
            type.fieldById(*fieldId).m_parser->read(record, element);
        }
    }
}

void readFieldsCompact(IData& record, bson::BSONObjIterator& elements) {
    const TypeInfo& type = record.getTypeInfo();
    const std::span fields(type.m_vFieldList);
    int partStart = 0;
    long long previousKey = kNoKey;
    for (; elements.more(); ++elements) {
        const bson::BSONElement& element = *elements;
        if (element.fieldName() == kCompactTypeKey) {
            partStart = type.m_nOwnFieldCount;
            continue;
        }
        const long long key = keyOf(element.fieldName());
        if (key <= previousKey) {
            partStart = type.m_nOwnFieldCount;
        }
        previousKey = key;
        if (const long long position = partStart + key; position >= 0 && position < std::ssize(fields)) {
            fields[position].m_parser->read(record, element);
        }
    }
}

void fromBson(IData& record, const bson::BSONObj& object) {
    bson::BSONObjIterator elements(object);
    const std::string_view first = (*elements).fieldName();
    if (first == kCompactTypeKey) {
        readFieldsCompact(record, ++elements);
    } else {
        readFieldsByName(record, first == kByNameTypeKey ? ++elements : elements);
    }
}

} // namespace pqservice
