/*
 * Checks the BSON writer at two levels. Documents from the builder are compared byte for byte with
 * what libbson makes of the same appends, and the buffer beneath is grown directly to pin its
 * steps, its limit and its use of a given allocator. Refusals are told apart by the assertion's
 * code.
 */
#include "bson/Assertion.h"
#include "bson/BSONObjBuilder.h"
#include "support/Bytes.h"

#include <gmock/gmock.h>

namespace bson {
namespace {

using namespace std::string_literals;
using testing::Property;
using testing::Throws;

TEST(BsonBuilder, WritesTheBytesLibbsonWrites) {
    // The `s` suffix keeps all five bytes, the zero included. The libbson side passes the length 5
    // for the same reason: its macro would measure with strlen and stop at the zero.
    const std::string gbkWithZero = "\xB3\xC9\0\xB9\xA6"s;
    const std::string longText(3000, 'x'); // moves the buffer while two levels are open

    BSONObjBuilder ours;
    ours.append("i", -7).append("i", 1LL << 40).append("d", 2.5).append("b", true).append("c", "text");
    ours.append("s", gbkWithZero).appendNull("n").append("e", BSONObj());
    ours.appendObject("o", [&](BSONObjBuilder& object) {
        object.appendArray("a", [&](BSONObjBuilder& items) {
            // Eleven items, so that the last index name, "10", has two digits.
            for (std::size_t i = 0; i < 11; ++i) {
                items.append(IndexName(i), longText);
            }
        });
    });

    bson_t theirs = BSON_INITIALIZER;
    bson_t empty = BSON_INITIALIZER;
    bson_t object;
    bson_t items;
    BSON_APPEND_INT32(&theirs, "i", -7);
    BSON_APPEND_INT64(&theirs, "i", 1LL << 40);
    BSON_APPEND_DOUBLE(&theirs, "d", 2.5);
    BSON_APPEND_BOOL(&theirs, "b", true);
    BSON_APPEND_UTF8(&theirs, "c", "text");
    bson_append_utf8(&theirs, "s", 1, gbkWithZero.data(), 5);
    BSON_APPEND_NULL(&theirs, "n");
    BSON_APPEND_DOCUMENT(&theirs, "e", &empty);
    BSON_APPEND_DOCUMENT_BEGIN(&theirs, "o", &object);
    BSON_APPEND_ARRAY_BEGIN(&object, "a", &items);
    for (int i = 0; i < 11; ++i) {
        BSON_APPEND_UTF8(&items, std::to_string(i).c_str(), longText.c_str());
    }
    // libbson completes a level when it is ended, so the array must be closed before the object
    // around it.
    bson_append_array_end(&object, &items);
    bson_append_document_end(&theirs, &object);

    EXPECT_EQ(ours.obj().bytes(), std::string_view(reinterpret_cast<const char*>(bson_get_data(&theirs)), theirs.len));
    bson_destroy(&theirs);
}

TEST(BsonBuffer, DoublesOrJumpsPastALargeAppend) {
    BufBuilder buffer(0);
    buffer.grow(1);
    EXPECT_EQ(buffer.capacity(), 512);
    buffer.grow(511);
    EXPECT_EQ(buffer.capacity(), 512);
    buffer.grow(1);
    EXPECT_EQ(buffer.capacity(), 1024);

    BufBuilder jumping;
    jumping.grow(2000);
    // Where doubling would not do, the new capacity is the needed length plus 16384: 2000 + 16384
    // = 18384.
    EXPECT_EQ(jumping.capacity(), 18384);
}

TEST(BsonBuffer, RefusesToGrowPastItsLimit) {
    BufBuilder buffer;
    buffer.grow(10);
    // With 10 bytes in use, the need plus 16384 comes to 10 more than the limit. The refusal
    // leaves the length at 10, and asking for 10 less then lands exactly on the limit.
    EXPECT_THAT([&] { buffer.grow(BufBuilder::kMaxCapacity - 16384); },
                Throws<assertion>(Property(&assertion::code, 13548)));
    EXPECT_EQ(buffer.len(), 10);
    buffer.grow(BufBuilder::kMaxCapacity - 16384 - 10);
    EXPECT_EQ(buffer.capacity(), BufBuilder::kMaxCapacity);
}

TEST(BsonBuffer, TakesItsMemoryFromTheGivenAllocator) {
    // Gives out the same 64 bytes for each request that fits, so growing keeps the content in
    // place without a copy. Free just counts, which leaves the bytes readable after the buffer is
    // gone.
    struct Arena final : TrivialAllocator {
        void* Malloc(std::size_t size) override { return size <= bytes.size() ? bytes.data() : nullptr; }
        void* Realloc(void*, std::size_t size) override { return Malloc(size); }
        void Free(void*) override { ++frees; }

        std::array<char, 64> bytes{};
        int frees = 0;
    } arena;
    const auto outOfMemory = Throws<assertion>(Property(&assertion::code, 10000));

    {
        BufBuilder buffer(8, arena);
        EXPECT_EQ(BSONObjBuilder(buffer).append("a", 1).done().objdata(), arena.bytes.data());
        EXPECT_THAT([&] { buffer.grow(100); }, outOfMemory);
    }
    EXPECT_EQ(arena.frees, 1);
    EXPECT_EQ(std::string(arena.bytes.data(), 12), support::fromHex("0C000000 10 6100 01000000 00"));
    EXPECT_THAT([&] { BufBuilder(512, arena); }, outOfMemory);
}

} // namespace
} // namespace bson
