#include "utils/Compression.h"

#include "support/Bytes.h"
#include "support/Files.h"

#include <cstdlib>
#include <random>
#include <thread>

#include <gtest/gtest.h>
#include <sys/resource.h>

namespace utils {
namespace {

using support::fromHex;
using Buffer = std::vector<char>;

// Stands for the packet header in front of the body. Its size is the offset passed to the codec,
// and its text shows whether those bytes were left alone.
constexpr std::string_view kHeaderRoom = "twelve bytes";
// The size follows one byte of properties and four of dictionary size.
constexpr std::size_t kLzmaSizeOffset = 5;

constexpr const char* kPythonDeflate =
    "python3 -c 'import sys, zlib; sys.stdout.buffer.write(zlib.compress(sys.stdin.buffer.read()))'";
constexpr const char* kPythonInflate =
    "python3 -c 'import sys, zlib; sys.stdout.buffer.write(zlib.decompress(sys.stdin.buffer.read()))'";

// Both pointer types are taken from the zlib functions, so kLzma compiles only while the LZMA pair
// keeps the same signatures.
struct Codec {
    decltype(&compressPacketZlib) compress;
    decltype(&uncompressPacketZlib) uncompress;
};
constexpr Codec kZlib{compressPacketZlib, uncompressPacketZlib};
constexpr Codec kLzma{compressPacketLzma, uncompressPacketLzma};

std::string text(const Buffer& buffer) {
    return {buffer.begin(), buffer.end()};
}

// Calls share the two file names, so they must not overlap. A failing command is recorded as a
// test failure, but the caller still gets whatever "out" holds.
std::string runFilter(const std::string& command, std::string_view input) {
    support::writeFile("in", input);
    EXPECT_EQ(std::system((command + " <in >out").c_str()), 0) << command;
    return support::readFile("out");
}

// The size is also the seed, so equal arguments give the same body in every run. The bytes range
// from 0 to alphabet - 1.
std::string randomBody(std::size_t size, unsigned alphabet) {
    std::mt19937 random(size);
    std::string body(size, '\0');
    for (char& byte : body) {
        byte = static_cast<char>(random() % alphabet);
    }
    return body;
}

/// A typical one, one that does not shrink, and one that makes the decoder's output grow several times.
std::vector<std::string> bodies() {
    return {randomBody(600, 4), randomBody(70000, 256), std::string(1 << 20, 'x')};
}

std::string compress(const Codec& codec, std::string_view body) {
    Buffer output(kHeaderRoom.begin(), kHeaderRoom.end());
    EXPECT_TRUE(codec.compress(body, output, kHeaderRoom.size()));
    EXPECT_TRUE(text(output).starts_with(kHeaderRoom));
    return text(output).substr(kHeaderRoom.size());
}

// The output starts with three question marks, so a decoder that appended to old content instead
// of replacing it would fail.
testing::AssertionResult decodesTo(const Codec& codec, std::string_view packed, std::string_view body) {
    Buffer output(3, '?');
    return testing::AssertionResult(codec.uncompress(packed, output) && text(output) == body);
}

// A refused body must give false and still arrive in the output, unchanged.
testing::AssertionResult comesBackPlain(const Codec& codec, std::string_view packed) {
    Buffer output(3, '?');
    return testing::AssertionResult(!codec.uncompress(packed, output) && text(output) == packed);
}

std::string withStatedSize(std::string lzma, std::uint32_t size) {
    bson::store(lzma.data() + kLzmaSizeOffset, size);
    return lzma;
}

// Linux counts ru_maxrss in kibibytes. It is a peak that does not fall again, so only the growth
// between two calls says anything.
long peakResidentMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

TEST(Compression, ZlibBodiesAreExchangedWithPython) {
    for (const std::string& body : bodies()) {
        const std::string ours = compress(kZlib, body);
        const std::string theirs = runFilter(kPythonDeflate, body);
        EXPECT_TRUE(ours == theirs) << body.size();
        EXPECT_TRUE(runFilter(kPythonInflate, ours) == body) << body.size();
        EXPECT_TRUE(decodesTo(kZlib, theirs, body)) << body.size();
    }
}

TEST(Compression, LzmaBodiesAreExchangedWithXz) {
    for (const std::string& body : bodies()) {
        const std::string ours = compress(kLzma, body);
        EXPECT_TRUE(runFilter("xz --format=lzma -d", ours) == body) << body.size();
        EXPECT_TRUE(decodesTo(kLzma, ours, body)) << body.size();

        // xz writes an end marker and all ones for the size. The high half stays so, and must not be read.
        const std::string theirs = runFilter("xz --format=lzma --lzma1=preset=1,lc=1,lp=2,pb=1", body);
        EXPECT_TRUE(decodesTo(kLzma, withStatedSize(theirs, body.size()), body)) << body.size();
    }
}

TEST(Compression, LzmaHeader) {
    // 5D is 93 = (2 * 5 + 0) * 9 + 3, that is pb 2, lp 0 and lc 3. The dictionary size is
    // little-endian 0x00400000, 4 MiB, and E803 is 1000, the size of the body.
    EXPECT_EQ(compress(kLzma, randomBody(1000, 4)).substr(0, 13), fromHex("5D 00004000 E803000000000000"));
    EXPECT_TRUE(decodesTo(kLzma, fromHex("5D 00004000 0000000000000000 0000000000"), ""));
}

TEST(Compression, ABodyTooShortForLzmaGoesPlainAndSpoilsNoLaterOne) {
    Buffer output(kHeaderRoom.begin(), kHeaderRoom.end());
    EXPECT_FALSE(compressPacketLzma(std::string_view("!"), output, kHeaderRoom.size()));
    EXPECT_EQ(text(output), "twelve bytes!");
    EXPECT_TRUE(decodesTo(kLzma, compress(kLzma, "the next body"), "the next body"));
}

TEST(Compression, NothingToDoLeavesTheOutputAlone) {
    Buffer output(3, '?');
    for (const Codec& codec : {kZlib, kLzma}) {
        EXPECT_FALSE(codec.compress({}, output, kHeaderRoom.size()));
        EXPECT_FALSE(codec.uncompress({}, output));
    }
    // Thirteen bytes are a header with no stream behind it, which leaves the output alone instead
    // of copying the input there.
    EXPECT_FALSE(uncompressPacketLzma(std::string(13, '\1'), output));
    EXPECT_EQ(text(output), "???");
}

TEST(Compression, ADamagedBodyComesBackPlainAndSpoilsNoLaterOne) {
    const std::string body = randomBody(600, 4);
    for (const Codec& codec : {kZlib, kLzma}) {
        const std::string packed = compress(codec, body);
        // 14 is the first size that goes beyond the LZMA header; the last cut lacks a single byte.
        for (std::size_t size = 14; size < packed.size(); ++size) {
            EXPECT_TRUE(comesBackPlain(codec, packed.substr(0, size))) << size;
        }
        // FF is invalid as a first byte for both: LZMA properties end at 224, and zlib's low four
        // bits must be 8.
        EXPECT_TRUE(comesBackPlain(codec, '\xFF' + packed.substr(1)));
        EXPECT_TRUE(comesBackPlain(codec, packed.substr(0, 13) + std::string(40, '\xFF')));
        EXPECT_TRUE(decodesTo(codec, packed, body));
    }
}

// A stated size above the package limit, or above 8192 times the body, is refused, so a header alone commits no memory.
TEST(Compression, AnLzmaHeaderCannotCommitMemory) {
    // The zero size is filled in below. The last byte is the first of the stream, which LZMA
    // requires to be zero.
    const std::string hugeDictionary = fromHex("5D FFFFFFFF 0000000000000000 00");
    const long before = peakResidentMegabytes();
    // With 20 bytes the ratio refuses all three sizes: 34 * 8192 = 278528. With 100000 it allows
    // 819314688, so 0x20000000 passes both bounds and has to fail on the random stream.
    for (const std::size_t streamSize : {20, 100000}) {
        for (const std::uint32_t size : {0x20000000U, 0x20000001U, 0xFFFFFFFFU}) {
            EXPECT_TRUE(comesBackPlain(kLzma, withStatedSize(hugeDictionary, size) + randomBody(streamSize, 256)));
        }
    }
    // Believing the header would take 512 MiB. ThreadSanitizer spends half of that on a block that is never touched.
    EXPECT_LT(peakResidentMegabytes() - before, 400);
}

TEST(Compression, TheBestPossibleLzmaRatioIsStillBelieved) {
    const std::string body(32 << 20, '\0');
    const std::string packed = runFilter("xz --format=lzma --lzma1=preset=0,nice=273", body);
    // Makes sure that the body really is an extreme case: 32 MiB must have shrunk to 4862 bytes or
    // fewer.
    ASSERT_GT(body.size() / packed.size(), 6900U);
    EXPECT_TRUE(decodesTo(kLzma, withStatedSize(packed, body.size()), body));
}

// Inflating stops at the package limit, so that no body can make the client allocate more than a package may hold.
TEST(Compression, ZlibInflatesUpToThePackageLimitAndNoFurther) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the shadow of so large a buffer takes several gigabytes";
#endif
    // After a full flush a block stands on its own, so one mebibyte of zeros can simply be repeated.
    const auto zeros = [](int extraBytes) {
        // The raw coder writes neither header nor checksum, so the script adds both. Over zeros,
        // Adler-32's low sum stays 1 and its high sum grows by one a byte, so n bytes give n %
        // 65521 in the high half: 57359 for 512 MiB.
        return runFilter("python3 -c '" + std::string(R"(
import sys, zlib
extra = int(input())
coder = zlib.compressobj(wbits=-15)
block = coder.compress(bytes(1 << 20)) + coder.flush(zlib.Z_FULL_FLUSH)
tail = coder.compress(bytes(extra)) + coder.flush()
adler = ((512 << 20) + extra) % 65521 << 16 | 1
sys.stdout.buffer.write(b"\x78\x9c" + block * 512 + tail + adler.to_bytes(4, "big"))')"),
                         std::to_string(extraBytes));
    };
    Buffer output;
    EXPECT_TRUE(uncompressPacketZlib(zeros(0), output));
    EXPECT_EQ(output.size(), std::size_t{512} << 20);

    const std::string tooLarge = zeros(1);
    EXPECT_FALSE(uncompressPacketZlib(tooLarge, output));
    EXPECT_TRUE(text(output) == tooLarge);
    // The output held 512 MiB after the first call, so a small capacity shows that this memory was
    // given back, along with what the refused body had inflated to.
    EXPECT_LT(output.capacity(), 2 * tooLarge.size());
}

TEST(Compression, ThreadsDoNotShareAStream) {
    // The jthreads join when the vector goes out of scope, so the test ends after all four. Their
    // bodies differ in size and content, so mixed-up streams would show as a wrong result.
    std::vector<std::jthread> threads;
    for (std::size_t size = 500; size < 504; ++size) {
        threads.emplace_back([body = randomBody(size, 4)] {
            for (int i = 0; i < 200; ++i) {
                ASSERT_TRUE(decodesTo(kZlib, compress(kZlib, body), body));
            }
        });
    }
}

} // namespace
} // namespace utils
