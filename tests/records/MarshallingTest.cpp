/*
 * Exercises the free functions that append records and values to a builder and that read named
 * fields back out of an object. Requests are written through written(), and replies are built by
 * hand with doc() and array(), so each direction is checked against plain data. The reading tests
 * separate a field that is absent, one that is present with the wrong type, and one that raises an
 * assertion. The array tests go through withArray(), which allows element names that a well-formed
 * array would not have.
 */
#include "records/GetField.h"
#include "records/NestedRecords.h"
#include "records/RecordTest.h"
#include "records/RequestParameters.h"
#include "utils/PQError.h"

namespace pqservice {
namespace {

using support::array;
using support::doc;
using testing::ElementsAre;
using testing::IsNull;
using testing::NotNull;

/// An object whose "items" is an array with whatever names `items` has.
bson::BSONObj withArray(const bson::BSONObj& items) {
    return doc({{"items", support::ArrayLiteral{items}}});
}

using Marshalling = RecordTest;

TEST_F(Marshalling, RecordParametersAreCompactAndNullIsAnEmptyObject) {
    const auto stock = std::make_shared<CStockInfo>();
    const bson::BSONObj expected = doc({{"_t", 501}, {"0", ""}});
    const bson::BSONObj parameters = written([&](bson::BSONObjBuilder& builder) {
        appendRequestReq(builder, stock);
        appendRequestOp(builder, nullptr);
        appendRequestReqs({stock, nullptr, stock}, builder);
        // An overload for bool would win over one for a string class here, since a pointer
        // converts to bool by a standard conversion.
        appendValue("user", builder, "a literal, not a bool");
    });
    EXPECT_EQ(parameters, doc({{"req", expected},
                               {"op", doc()},
                               {"reqs", array({expected, doc(), expected})},
                               {"user", "a literal, not a bool"}}));
}

TEST_F(Marshalling, AFieldIsFoundWhateverItsType) {
    const bson::BSONObj reply = doc({{"id", 7}, {"id", 8}, {"text", "x"}, {"inner", doc({{"id", 9}})}});
    int number = -1;
    EXPECT_FALSE(getField("absent", number, reply));
    // A failed lookup leaves the target as it was.
    EXPECT_EQ(number, -1);
    // With duplicate names the first one counts, so the result is 7 and not 8.
    EXPECT_TRUE(getField("id", number, reply));
    EXPECT_EQ(number, 7);
    EXPECT_TRUE(getField("inner.id", number, reply));
    EXPECT_EQ(number, 9);
    // The result tells that the field exists, not that it converted: the text turns the earlier 9
    // into 0.
    EXPECT_TRUE(getField("text", number, reply));
    EXPECT_EQ(number, 0);
}

TEST_F(Marshalling, ARecordOfAnyClassReplacesThePointerOrFails) {
    const bson::BSONObj reply = doc({{"order", doc({{"_t", 7101}})}, {"untagged", doc({{"0", 1}})}, {"text", "x"}});
    IDataPtr record;
    getField("order", record, reply);
    EXPECT_NE(std::dynamic_pointer_cast<CFtOrderDetail>(record), nullptr);
    EXPECT_THAT([&] { getField("text", record, reply); }, throwsAssertion(bson::assertion::kExpectedObject));
    // The assertion comes before the pointer is touched, so the earlier record is still held.
    EXPECT_NE(record, nullptr);
    getField("untagged", record, reply);
    EXPECT_EQ(record, nullptr);
}

TEST_F(Marshalling, VectorsOfErrorsAndOfRecordsSkipWhatIsNoObject) {
    const bson::BSONObj reply = doc({{"items", array({doc({{"ErrorID", 5}, {"ErrorMsg", "no"}}), "text"})}});
    std::vector<utils::PQError> errors;
    getField("items", errors, reply);
    // The text keeps its slot as a default error, so positions still match the array.
    EXPECT_THAT(errors, ElementsAre(utils::PQError(5, "no"), utils::PQError()));

    std::vector<CCreateTaskReqPtr> tasks;
    getField("items", tasks, reply);
    EXPECT_THAT(tasks, ElementsAre(NotNull(), IsNull()));
}

TEST_F(Marshalling, AnArraysElementsGoWhereTheirNamesSay) {
    std::vector<std::string> texts;
    // The highest name sets the size: "3" gives four elements, and the gaps at 1 and 2 stay empty.
    getField("items", texts, withArray(doc({{"3", "d"}, {"0", "a"}})));
    EXPECT_THAT(texts, ElementsAre("a", "", "", "d"));
}

TEST_F(Marshalling, AMalformedArrayFailsBeforeAnythingIsAllocated) {
    const std::string padding(2'000'000, ' ');
    for (const bson::BSONObj& items :
         {doc({{"x", 1}}), doc({{"", 1}}), doc({{"-1", 1}}), doc({{"1x", 1}}), doc({{std::string(30, '9'), 1}}),
          doc({{"999999", 1}}), doc({{"1000000", padding}})}) {
        std::vector<CCodeOrderParam> params;
        EXPECT_THAT([&] { getField("items", params, withArray(items)); }, throwsAssertion(bson::assertion::kMalformed))
            << (*items.begin()).fieldName();
        // Capacity would stay above zero even if the vector had been grown and then cleared.
        EXPECT_EQ(params.capacity(), 0);
    }
}

} // namespace
} // namespace pqservice
