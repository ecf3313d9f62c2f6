/*
 * Pins down the package format and the buffers around it by comparing bytes and not just round
 * trips. Expected packages come from `package` and `Package::document`, which build and read them
 * separately from the code under test, so an error made alike in packing and unpacking still
 * shows. The receive tests cut one stream at many places and demand the same bodies each time. The
 * send queue tests cover batching, the size limit and the memory kept after a large burst.
 */
#include "net/Packing.h"
#include "net/ParamBuilder.h"
#include "net/RecvBuffer.h"
#include "net/ScriptedPeer.h"
#include "net/SendQueue.h"
#include "support/Bytes.h"

#include <gtest/gtest.h>

namespace net::test {
namespace {

using support::doc;
using support::fromHex;

// Goes by iterators and not as a C string, since a package is full of zero bytes.
std::string text(const PackageBuffer& package) {
    return {package.begin(), package.end()};
}

TEST(Header, EveryFieldHasItsPlaceOnTheWire) {
    // The sequence has 36 bits: the low 32 fill the second word and the top four go into the low
    // half of the first flag byte. So 0x123456789 becomes 23456789 and the 1 in 0102. The last
    // case shows the other bits: `reserved` 0xA is the high half of A0, and A8 is 10 101 000 in
    // binary, which is `reserved2` 2, `reserved3` 5 and compression 0. The totalLength left unset
    // there comes out as 12, the header alone.
    const std::pair<PackageHeader, const char*> cases[] = {
        {{.totalLength = 28, .sequence = 0x123456789, .type = 3, .compression = 2}, "0000001C 23456789 0003 0102"},
        {{.totalLength = 0x80818283, .sequence = 0xFFFFFFFFF, .type = 0xFEDC}, "80818283 FFFFFFFF FEDC 0F00"},
        {{.reserved = 0xA, .reserved2 = 2, .reserved3 = 5}, "0000000C 00000000 0000 A0A8"},
    };
    for (const auto& [header, hex] : cases) {
        PackageBuffer encoded;
        EXPECT_EQ(encodePackageHeader(header, encoded), 12);
        EXPECT_EQ(text(encoded), fromHex(hex));

        PackageHeader decoded;
        // Three bytes of padding make the offset count: decoding starts at 3 and must return 15,
        // the place right behind the 12 header bytes.
        EXPECT_EQ(decodePackageHeader(("..." + fromHex(hex)).data(), 3, decoded), 15);
        EXPECT_EQ(decoded, header) << hex;
    }
}

TEST(Packing, BothWaysGiveTheSamePackageWithEveryMethod) {
    const std::string content(2000, 'x'); // more than the builder's first allocation
    const auto body = doc({{"func", "writeLog"}, {"params", doc({{"content", content}})}});
    for (int method = 0; method <= 4; ++method) {
        PackageBuffer packed;
        packRpcPackage(body, packed, 7, method);
        // Only the body is taken from the packed bytes. The next check rebuilds the header around
        // it independently, and `document` then uncompresses it, so header and content are judged
        // apart.
        const Package sent{7, kRpc, method, text(packed).substr(12)};
        EXPECT_EQ(text(packed), package(kRpc, 7, sent.body, method));
        EXPECT_EQ(sent.document(), body);

        const auto builder = createParamBuilder();
        builder->setFunc("writeLog");
        builder->params().append("content", content);
        builder->finish();
        // The document is built 12 bytes into the package itself, leaving room for the header in
        // front. If the builder moved to a larger block without carrying that gap along, this
        // address would no longer match.
        EXPECT_EQ(builder->result().objdata(), builder->allocator().package().data() + 12);
        int length = 0;
        const std::string finished = text(finishPackage(builder->allocator(), 7, kRpc, method, length));
        // Only the first `length` bytes are compared, because the returned buffer may be longer
        // than the package.
        EXPECT_EQ(finished.substr(0, length), text(packed)) << method;
    }
}

TEST(Packing, ANegativeSequenceIsSignExtended) {
    const auto builder = createParamBuilder();
    builder->finish();
    int length = 0;
    // With all 36 bits set, -1 gives FFFFFFFF and the 0F of the flags. The length 0x11 is 17: 12
    // for the header and 5 for an empty BSON document.
    const std::string finished = text(finishPackage(builder->allocator(), -1, 9, 0, length));
    EXPECT_EQ(finished.substr(0, length), fromHex("00000011 FFFFFFFF 0009 0F00 0500000000"));
}

TEST(RecvBuffer, GivesTheSamePackagesWhereverTheStreamIsCut) {
    const std::vector<std::string> bodies{"first", "", std::string(300, 'z')};
    std::string stream;
    for (const std::string& body : bodies) {
        stream += package(kRpc, 1, body);
    }
    // The cuts at 0 and at the stream's size leave one piece empty, so an empty feed is covered as
    // well.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        RecvBuffer buffer;
        std::vector<std::string> taken;
        for (const std::string& piece : {stream.substr(0, cut), stream.substr(cut)}) {
            buffer.feed(piece);
            PackageHeader header;
            for (std::string_view body; buffer.unpack(header, body);) {
                // Copies the body at once, as `body` is only a view and the next `unpack` or
                // `feed` may change what lies behind it.
                taken.emplace_back(body);
            }
        }
        ASSERT_EQ(taken, bodies) << cut;
    }
}

TEST(RecvBuffer, TakesTheSamePackagesWhereverTheReadsEndAndReadsWholeOnesInPlace) {
    const std::vector<std::string> bodies{"first", "", std::string(300, 'z'), "last"};
    std::string stream;
    std::vector<std::size_t> ends;
    for (const std::string& body : bodies) {
        stream += package(kRpc, 1, body);
        ends.push_back(stream.size());
    }
    for (std::size_t first = 0; first <= stream.size(); ++first) {
        // Steps by 7 to keep the number of pairs down. Where `second` equals `first`, the middle
        // read is empty.
        for (std::size_t second = first; second <= stream.size(); second += 7) {
            RecvBuffer buffer;
            std::vector<std::string> taken;
            std::size_t start = 0;
            for (const std::size_t end : {first, second, stream.size()}) {
                const std::string read = stream.substr(start, end - start);
                EXPECT_TRUE(buffer.take(read, [&](const PackageHeader& header, std::string_view body) {
                    // `taken.size()` is the index of the package being delivered, since it is
                    // appended only at the end of this callback. Its end in the stream less its
                    // length gives its start.
                    const std::size_t begin = ends.at(taken.size()) - header.totalLength;
                    // A package that lies whole within one read must be handed over without a
                    // copy. With both cuts at 20, the second package (bytes 17 to 29) straddles
                    // two reads and is not held to this, while the third (29 to 341) must point
                    // into the last read.
                    if (begin >= start && begin + header.totalLength <= end) {
                        EXPECT_EQ(body.data(), read.data() + (begin - start) + 12) << first << ' ' << second;
                    }
                    taken.emplace_back(body);
                }));
                start = end;
            }
            ASSERT_EQ(taken, bodies) << first << ' ' << second;
        }
    }
}

TEST(RecvBuffer, AnImpossibleLengthDropsWhatIsBuffered) {
    // The allowed lengths run from 12, the header itself, to 0x20000000 inclusive. The cases sit
    // one below the first bound, one above the second, at the largest 32-bit value and exactly on
    // the upper bound.
    const std::pair<const char*, bool> cases[] = {
        {"0000000B", true}, {"20000001", true}, {"FFFFFFFF", true}, {"20000000", false}};
    for (const auto& [length, impossible] : cases) {
        RecvBuffer buffer;
        PackageHeader header;
        std::string_view body;
        bool dropped = false;
        buffer.feed(fromHex(length) + "the rest of a header and more");
        EXPECT_FALSE(buffer.unpack(header, body, &dropped));
        EXPECT_EQ(dropped, impossible) << length;

        buffer.feed(package(kRpc, 1, "next"));
        // After a drop the buffer starts afresh, so the next package is found. After 0x20000000
        // nothing was dropped, and the same bytes merely count towards the huge body still
        // awaited.
        EXPECT_EQ(buffer.unpack(header, body), impossible) << length;
    }
}

TEST(RecvBuffer, AnImpossibleLengthDropsTheRestOfItsRead) {
    const std::pair<const char*, bool> cases[] = {{"0000000B", true}, {"FFFFFFFF", true}, {"20000000", false}};
    const std::string first = package(kRpc, 1, "first");
    for (const auto& [length, impossible] : cases) {
        const std::string stream = first + fromHex(length) + fromHex("00000001 0003 0000") + package(kRpc, 1, "lost");
        // The cuts put the bad length at the start of the second read, split it after two of its
        // four bytes, or leave it in the middle of a single read followed by an empty one.
        for (const std::size_t cut : {first.size(), first.size() + 2, stream.size()}) {
            RecvBuffer buffer;
            std::vector<std::string> taken;
            const auto collect = [&taken](const PackageHeader&, std::string_view body) { taken.emplace_back(body); };
            const bool firstIntact = buffer.take(stream.substr(0, cut), collect);
            const bool secondIntact = buffer.take(stream.substr(cut), collect);
            EXPECT_EQ(firstIntact && secondIntact, !impossible) << length << ' ' << cut;

            EXPECT_TRUE(buffer.take(package(kRpc, 1, "next"), collect));
            const std::vector<std::string> expected{"first", "next"};
            // "lost" must not appear in either case. With a possible length "next" is missing too,
            // because it is swallowed as part of the unfinished body, so the last expected entry
            // is left off.
            EXPECT_EQ(taken, std::vector(expected.begin(), expected.end() - (impossible ? 0 : 1)))
                << length << ' ' << cut;
        }
    }
}

TEST(SendQueue, BatchesWhatIsQueuedDuringAWriteUpToItsLimit) {
    SendQueue queue;
    queue.append("one");
    const std::string_view inFlight = queue.takeBatch();
    queue.append("two");
    queue.append("three");
    // The view from `takeBatch` must stay intact while more is appended, as a write may still be
    // reading from it.
    EXPECT_EQ(inFlight, "one");
    EXPECT_EQ(queue.takeBatch(), "twothree");

    // The earlier batches were taken, so they no longer count: exactly 64 MiB fits and one byte
    // more is refused.
    EXPECT_TRUE(queue.append(std::string(64 * 1024 * 1024, 'x')));
    EXPECT_FALSE(queue.append("x"));
}

TEST(SendQueue, GivesMemoryBackAfterABurst) {
    SendQueue queue;
    const std::string usual(100'000, 'x');
    queue.append(std::string(3'000'000, 'x'));
    EXPECT_EQ(queue.capacity(), 4 * 1024 * 1024);
    // Each round queues 100,000 bytes, far below the burst of 3,000,000, so within 400 rounds the
    // capacity must have come down from 4 MiB to 256 KiB.
    for (int i = 0; i < 400; ++i) {
        queue.takeBatch();
        queue.append(usual);
    }
    EXPECT_EQ(queue.capacity(), 256 * 1024);
}

} // namespace
} // namespace net::test
