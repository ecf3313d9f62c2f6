/*
 * Pins how errors turn into BSON objects and back. makeErrorObj and toBSON write an id and a text
 * even when one of them was not given; fromBson reads an object into a PQError that already holds
 * values, so its tests start from {7, "old"} to show what is kept.
 */
#include "bson/Assertion.h"
#include "support/Bytes.h"
#include "utils/Gbk.h"
#include "utils/PQError.h"

#include <gtest/gtest.h>

namespace utils {
namespace {

using support::doc;

TEST(ErrorObject, HoldsAnInt32IdAndAGbkText) {
    // Comparing raw bytes also pins field order and integer width.
    EXPECT_EQ(makeErrorObj(kErrorTimeout).bytes(), support::fromHex("25000000"
                                                                    "10 4572726F72494400 430D0300"
                                                                    "02 4572726F724D736700 05000000 B3ACCAB100"
                                                                    "00"));
}

TEST(ErrorObject, AlwaysHasBothFields) {
    EXPECT_EQ(makeErrorObj(kErrorUnknown), doc({{"ErrorID", 300001}, {"ErrorMsg", ""}}));
    EXPECT_EQ(makeErrorObj("broken"), doc({{"ErrorID", 300000}, {"ErrorMsg", "broken"}}));
    EXPECT_EQ(PQError().toBSON(), doc({{"ErrorID", 0}, {"ErrorMsg", ""}}));
    EXPECT_EQ(PQError(kErrorNotConnected).toBSON(), doc({{"ErrorID", 200000}, {"ErrorMsg", gbk<"未建立连接">()}}));
}

TEST(ErrorObject, IsReadOverAnEarlierValue) {
    const bson::BSONObj foreign = doc({{"error", "reset"}, {"isNetError", true}});
    // An empty object changes nothing, but a non-empty one with neither field becomes id 300000
    // with the whole object as text. Numeric ids are cut to an int32: 9.9 gives 9, and 2^32 + 9
    // keeps its low 32 bits, 9.
    const std::pair<bson::BSONObj, PQError> cases[] = {
        {doc(), {7, "old"}},
        {doc({{"ErrorID", 9}, {"ErrorMsg", "new"}}), {9, "new"}},
        {doc({{"ErrorID", 9.9}, {"ErrorMsg", ""}}), {9, ""}},
        {doc({{"ErrorID", (1LL << 32) + 9}, {"ErrorMsg", "new"}}), {9, "new"}},
        {doc({{"ErrorID", "9"}, {"ErrorMsg", "new"}}), {0, "new"}},
        {foreign, {300000, foreign.toString()}},
    };
    for (const auto& [object, expected] : cases) {
        PQError error(7, "old");
        error.fromBson(object);
        EXPECT_EQ(error, expected) << object.toString();
    }
}

TEST(ErrorObject, WithoutATextThrowsAfterTakingTheId) {
    for (const bson::BSONObj& object : {doc({{"ErrorID", 9}}), doc({{"ErrorID", 9}, {"ErrorMsg", 1}})}) {
        PQError error(7, "old");
        EXPECT_THROW(error.fromBson(object), bson::assertion);
        // The id is assigned before the text is read, so a caller that catches the exception holds
        // the new id beside the old text.
        EXPECT_EQ(error, PQError(9, "old"));
    }
}

} // namespace
} // namespace utils
