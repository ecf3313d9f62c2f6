// Properties that hold for every record class, checked on samples made up from the descriptors.

#include "records/Containers.h"
#include "records/RecordTest.h"

#include <random>

namespace pqservice {
namespace {

using support::array;
using support::doc;

// The copies are made on the first call and never refreshed, so all types must be registered by
// then; the RecordTest fixture sees to that. Pointers into this map stay valid until the static is
// destroyed.
const std::map<int, TypeInfo>& allTypes() {
    static const auto copies = [] {
        std::map<int, TypeInfo> types;
        for (const auto& [typeId, type] : TypeRegistry::instance().typeInfos()) {
            types.emplace(typeId, type.get());
        }
        return types;
    }();
    return copies;
}

/// Writes by-name objects with random values, without going through any record's codecs.
class Sampler {
public:
    /// A null pointer is written as `{}`, which reads back as a default record. To keep a sample clear of that, the
    /// pointers that the form would write are always filled.
    Sampler(double density, Form form) : m_chosen(density), m_form(form) {}

    // The result always has field names, whatever m_form is; the form only decides which record
    // pointers must be filled. At density 1 every member is written, and at 0 only those pointers
    // are.
    bson::BSONObj sample(const TypeInfo& type) {
        return written([&](bson::BSONObjBuilder& builder) {
            builder.append("_typeId", type.m_nTypeId);
            for (const FieldInfo& field : type.m_vFieldList) {
                // The compact form writes the first member even at its default, so a null pointer
                // there would come out as an empty object too. Comparing addresses finds that
                // first member.
                const bool alwaysWritten = m_form == Form::ByName || &field == type.m_vFieldList.data();
                const bool holdsRecord = field.m_nTypeCode == TypeCode::Object && namedClass(field) != nullptr;
                if (m_chosen(m_random) || (alwaysWritten && holdsRecord)) {
                    appendSample(field, builder);
                }
            }
        });
    }

private:
    /// The record class that the member's type mentions.
    static const TypeInfo* namedClass(const FieldInfo& field) {
        // The added space lets a class name at the very end of the text match as well. The
        // patterns need "::" before the name and a space after it, so a longer name that merely
        // begins the same is not taken.
        const std::string text = std::string(field.m_strFieldType) + " ";
        for (const auto& [typeId, type] : allTypes()) {
            if (text.find("::" + std::string(type.m_strClassName) + " ") != std::string::npos ||
                text.find("::" + std::string(type.m_strClassName) + "Ptr ") != std::string::npos) {
                return &type;
            }
        }
        // Null also covers members that may hold any class, for which nested() picks one.
        return nullptr;
    }

    // The generator gives 32 unsigned bits, so about half of the results are negative after the
    // cast.
    int number() { return static_cast<int>(m_random()); }
    // The explicit length of 3 keeps the zero byte, at which a plain C string would end. The two
    // bytes before it are not valid UTF-8, so a codec that validates or converts text would be
    // noticed.
    std::string text() { return std::string("\xD5\xCB\0", 3) + std::to_string(number()); }

    void appendSample(const FieldInfo& field, bson::BSONObjBuilder& builder) {
        const auto put = [&](const auto& value) { appendValue(field.m_strFieldName, builder, value); };
        const auto mentions = [&](const char* word) { return field.m_strFieldType.find(word) != std::string::npos; };
        switch (field.m_nTypeCode) {
        case TypeCode::Bool:
            return put(number() % 2 == 0);
        case TypeCode::Int:
        case TypeCode::Enum:
            return put(number());
        case TypeCode::Long:
            // The factor takes most values beyond 32 bits, yet the product stays near 2.1e15 at
            // most, well within 64.
            return put(number() * 1'000'003LL);
        case TypeCode::Double:
            // Dividing by 7 mostly leaves a fraction, so a trip through an integer would show.
            return put(number() / 7.0);
        case TypeCode::String:
            return put(text());
        case TypeCode::IntVector:
            return put(std::vector{number(), number()});
        case TypeCode::StringVector:
            return put(std::vector{text(), text()});
        case TypeCode::ObjectVector:
            // This is a plain struct and not a registered class, so namedClass() cannot find it
            // and nested() would write some other record.
            if (mentions("CFtConfigAccount")) {
                return put(std::vector<CFtConfigAccount>(2));
            }
            return put(std::vector{nested(field), nested(field)});
        case TypeCode::Object:
            // The order of these checks matters. Raw objects go first, then single records, and
            // only maps are left to be told apart by their value type, ending with integers.
            if (mentions("bson::bo")) {
                return put(doc({{"raw", number()}}));
            }
            if (!mentions("std::map")) {
                return put(nested(field));
            }
            if (mentions("IDataPtr")) {
                return put(std::map{std::pair{text(), nested(field)}});
            }
            if (mentions("std::vector")) {
                return put(std::map{std::pair{text(), std::vector{text()}}});
            }
            return put(std::map{std::pair{text(), number()}});
        }
    }

    /// Where any class may stand, a derived one does.
    bson::BSONObj nested(const FieldInfo& field) {
        // Calls sample() again, which fills nested record pointers in turn. This ends only as long
        // as no class contains itself, directly or through other classes.
        const TypeInfo* type = namedClass(field);
        return sample(type != nullptr ? *type : allTypes().at(CFtDealDetail::kTypeId));
    }

    // Default-seeded, so a new Sampler with the same arguments repeats the same samples and a
    // failure can be reproduced.
    std::mt19937 m_random;
    std::bernoulli_distribution m_chosen;
    Form m_form;
};

using EveryClass = RecordTest;

TEST_F(EveryClass, AFilledRecordSurvivesBothFormsAndCopying) {
    // With density 1 no member is left at its default, so the output can be compared with the
    // sample itself.
    Sampler sampler(1, Form::ByName);
    for (const auto& [typeId, type] : allTypes()) {
        SCOPED_TRACE(type.m_strClassName);
        const bson::BSONObj sample = sampler.sample(type);
        const IDataPtr record = create(sample);
        EXPECT_EQ(record->toBson(), sample);
        EXPECT_EQ(create(compact(*record))->toBson(), sample);
        EXPECT_EQ(record->clone()->toBson(), sample);

        // Starts from a default record and copies member by member, target first, which tests each
        // member's copy() apart from clone().
        const IDataPtr copy = create(doc({{"_t", typeId}}));
        for (const FieldInfo& field : type.m_vFieldList) {
            field.m_parser->copy(*copy, *record);
        }
        EXPECT_EQ(copy->toBson(), sample);
    }
}

TEST_F(EveryClass, ASparseRecordSurvivesBothForms) {
    constexpr int kRounds = 4;
    for (const double density : {0.0, 0.05, 0.3}) {
        Sampler byNameSampler(density, Form::ByName);
        Sampler compactSampler(density, Form::Compact);
        for (const auto& [typeId, type] : allTypes()) {
            for (int round = 0; round < kRounds; ++round) {
                // A sparse sample lacks members that toBson() writes with their defaults, so the
                // first output serves as the reference, not the sample.
                const bson::BSONObj byName = create(byNameSampler.sample(type))->toBson();
                ASSERT_EQ(create(byName)->toBson(), byName);
                // Both sides are compared by name, so a value that the compact form wrongly leaves
                // out shows up as a default.
                const IDataPtr record = create(compactSampler.sample(type));
                ASSERT_EQ(create(compact(*record))->toBson(), record->toBson());
            }
        }
    }
}

TEST_F(EveryClass, OnlyAContainerOfAnyRecordsFailsOnElementsOfTheWrongType) {
    // One element of each kind, with an object and an array that are themselves filled with
    // unsuitable values.
    const bson::BSONObj strangers = doc({
        {"bool", true},
        {"int", 7},
        {"long", -1LL},
        {"double", 1e300},
        {"text", "7"},
        {"null", nullptr},
        {"object", doc({{"_t", "x"}, {"0", array({nullptr})}})},
        {"array", array({1, nullptr, doc(), array({2.5}), "x", true})},
    });
    for (const auto& [typeId, type] : allTypes()) {
        // The same record takes every read in turn, so each one also runs over whatever the
        // earlier reads left behind.
        const IDataPtr record = create(doc({{"_t", typeId}}));
        for (const FieldInfo& field : type.m_vFieldList) {
            SCOPED_TRACE(std::string(type.m_strClassName) + "." + std::string(field.m_strFieldName));
            const bool holdsAnyRecord = field.m_strFieldType.find("::IDataPtr") != std::string::npos;
            for (const bson::BSONElement element : strangers) {
                // Only the array makes such a member throw. It has to accept the other seven
                // elements without an exception, as all other members accept all eight.
                if (holdsAnyRecord && element.type() == bson::BSONType::Array) {
                    EXPECT_THROW(field.m_parser->read(*record, element), bson::assertion);
                } else {
                    EXPECT_NO_THROW(field.m_parser->read(*record, element));
                }
            }
        }
    }
}

} // namespace
} // namespace pqservice
