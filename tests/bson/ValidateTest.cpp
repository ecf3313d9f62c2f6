/*
 * Holds the validator to libbson's verdict on malformed, unusual and systematically damaged
 * documents. The tests go through `accepted`, which turns the validator's assertion into false and
 * also renders whatever passed, so a document that validates but cannot be read fails the test
 * too.
 */
#include "bson/Validate.h"

#include "bson/Assertion.h"
#include "support/Bytes.h"
#include "support/LibbsonWalk.h"

#include <vector>

#include <gtest/gtest.h>

namespace bson {
namespace {

using support::doc;
using support::fromHex;
using support::libbsonAccepts;

/// Validates a copy of exactly the right size, so that AddressSanitizer sees a read past either end.
bool accepted(std::string_view bytes) {
    // The vector must outlive the rendering below, as the document may point into it. For empty
    // input its data() may be null, with a size of 0.
    const std::vector<char> exact(bytes.begin(), bytes.end());
    BSONObj document;
    try {
        document = validate({exact.data(), exact.size()});
    } catch (const assertion&) {
        return false;
    }
    // What passes must be readable to its end; a failure here goes on to the caller's own check.
    EXPECT_NO_THROW(static_cast<void>(document.toString()));
    return true;
}

TEST(BsonValidate, RefusesMalformedDocuments) {
    // Each case breaks one rule of the layout. In "nested object ends on its parent's terminator",
    // the inner object states 5 bytes from offset 7 and so takes byte 11, the last of the 12,
    // leaving the outer one without an end.
    const std::pair<const char*, const char*> cases[] = {
        {"nothing", ""},
        {"states more than there is", "06000000 00"},
        {"states less than there is", "05000000 00 00"},
        {"no terminator", "05000000 01"},
        {"ends early", "0D000000 00 10 6100 01000000 00"},
        {"unknown type", "08000000 20 6100 00"},
        {"value runs into the terminator", "0B000000 10 6100 010000 00"},
        {"string of length 0", "0D000000 02 6100 00000000 00 00"},
        {"string without terminator", "0E000000 02 6100 02000000 6162 00"},
        {"nested object too short", "0C000000 03 6100 04000000 00"},
        {"nested object of length 0", "0D000000 03 6100 00000000 00 00"},
        {"nested object too long", "0D000000 03 6100 06000000 00 00"},
        {"nested object ends on its parent's terminator", "0C000000 03 6100 05000000 00"},
        {"nested array ends on its parent's terminator", "0C000000 04 6100 05000000 00"},
        {"damage behind a GBK string", "12000000 02 6100 03000000 B3C900 20 6200 00"},
    };
    for (const auto& [what, hex] : cases) {
        EXPECT_FALSE(accepted(fromHex(hex))) << what;
        EXPECT_FALSE(libbsonAccepts(fromHex(hex))) << what;
    }
}

TEST(BsonValidate, AcceptsTypesThatWeNeverWrite) {
    // A date (type 09, eight bytes) and a binary (type 05: length 2, subtype 00, then AA BB).
    EXPECT_TRUE(accepted(fromHex("1A000000 09 7400 0100000000000000 05 6200 02000000 00 AABB 00")));
}

TEST(BsonValidate, LimitsNesting) {
    BSONObj nested;
    // The empty object is the first level and 99 wrappings make 100, which still passes; the one
    // added below makes 101.
    for (int depth = 1; depth < 100; ++depth) {
        nested = doc({{"a", nested}});
    }
    EXPECT_TRUE(accepted(nested.bytes()));
    EXPECT_FALSE(accepted(doc({{"a", nested}}).bytes()));
}

TEST(BsonValidate, WhatPassesWithOneByteChangedIsSafeToReadAndLibbsonAgrees) {
    const BSONObj sample = doc({{"s", "\xB3\xC9"},
                                {"o", doc({{"a", support::array({1, "x", 2.0})}, {"n", nullptr}})},
                                {"b", true},
                                {"l", 1LL << 40},
                                {"a name of more than eight bytes", 0.5}});
    ASSERT_TRUE(accepted(sample.bytes()));
    for (int at = 0; at < sample.objsize(); ++at) {
        // Each proper prefix, from 0 bytes up, must be refused, since the stated length no longer
        // fits.
        EXPECT_FALSE(accepted(sample.bytes().substr(0, at)));
        std::string changed(sample.bytes());
        for (int byte = 0; byte < 256; ++byte) {
            changed[at] = static_cast<char>(byte);
            // Agreement is asked for, not refusal: a changed byte inside a number, for instance,
            // leaves a valid document.
            EXPECT_EQ(accepted(changed), libbsonAccepts(changed)) << "byte " << at << " set to " << byte;
        }
    }
}

} // namespace
} // namespace bson
