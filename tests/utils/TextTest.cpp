/*
 * Checks the conversions between GBK, UTF-8 and UTF-16, the SHA-1, hexadecimal and Base64
 * encoders, and the small string helpers. The conversions are held against fixed examples first
 * and then against iconv, over single characters, byte pairs and random byte strings. One loop
 * drives iconv for three reference converters, which differ only in what they do where iconv
 * stops: mark a byte, mark a character, or give the whole text up. A further test forks children
 * while other threads convert, to see that a child can convert too.
 */
#include "support/Children.h"
#include "support/Sanitizers.h"
#include "utils/Encoding.h"
#include "utils/Gbk.h"
#include "utils/Strings.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <iconv.h>
#include <unistd.h>

namespace utils {
namespace {

TEST(Gbk, ConvertsTextsOfAnyLengthBothWays) {
    EXPECT_EQ(gbk<"a成功">(), "a\xB3\xC9\xB9\xA6");

    std::string utf8;
    std::string ansi;
    std::u16string wide;
    for (int i = 0; i < 2000; ++i) {
        // The lengths are given because each piece ends in a NUL that belongs to the text: three
        // bytes of UTF-8, two of GBK or one UTF-16 unit, plus the NUL. After 2000 rounds the UTF-8
        // text has 8000 bytes, and a conversion that stopped at a NUL would show.
        utf8.append("成\0", 4);
        ansi.append("\xB3\xC9\0", 3);
        wide.append(u"成\0", 2);
    }
    EXPECT_EQ(utf8ToGbk(utf8), ansi);
    EXPECT_EQ(gbkToUtf8(ansi), utf8);
    EXPECT_EQ(wideToAnsi(wide), ansi);
    EXPECT_EQ(ansiToWide(ansi), wide);
}

TEST(Gbk, MarksOrRefusesWhatItCannotConvert) {
    // A lead byte cut off by the end of the text is marked just as an impossible byte is.
    EXPECT_EQ(gbkToUtf8("\xFF-\xB3\xC9\xB9"), "\uFFFD-成\uFFFD");
    // One question mark stands for a whole character, not for each byte: the emoji's four bytes
    // give one, and so do the two bytes of the unfinished character at the end.
    EXPECT_EQ(utf8ToGbk("😀成\xFF-\xE6\x88"), "?\xB3\xC9?-?");
    // To and from UTF-16 nothing is marked: one bad character empties the whole result, the good
    // "a" before it included.
    EXPECT_EQ(ansiToWide("a\xB3"), u"");
    EXPECT_EQ(wideToAnsi(u"a😀"), "");
    EXPECT_EQ(ansiToWide({}), u"");
    EXPECT_EQ(wideToAnsi({}), "");
}

/// Converts as far as iconv goes, then `onFailure` deals with the rest and says how much of it to skip, as the
/// library once did with an iconv descriptor opened for every text.
template <class OnFailure>
std::string convertWithIconv(const char* from, const char* to, std::string_view input, OnFailure onFailure) {
    const iconv_t converter = iconv_open(to, from);
    std::string output;
    while (!input.empty()) {
        auto* in = const_cast<char*>(input.data());
        std::size_t inLeft = input.size();
        std::array<char, 64> chunk;
        // A full chunk is no failure: iconv has moved `in` and `inLeft` past what it converted, so
        // the next round goes on from there. Any other error, or the end of the input, leaves the
        // loop.
        for (bool chunkFull = true; chunkFull && inLeft > 0;) {
            char* out = chunk.data();
            std::size_t outLeft = chunk.size();
            chunkFull =
                iconv(converter, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1) && errno == E2BIG;
            output.append(chunk.data(), out);
        }
        // Puts the descriptor back into its initial state, so that a failure leaves nothing behind
        // for the rest of the text.
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        input = {in, inLeft};
        if (!input.empty()) {
            // The callback must skip at least one byte, or the outer loop would never end, and no
            // more than `rest` holds.
            input.remove_prefix(onFailure(input, output));
        }
    }
    iconv_close(converter);
    return output;
}

std::string gbkToUtf8ByIconv(std::string_view gbk) {
    // Only one byte is skipped, so the byte after a bad one is tried as a start of its own: FF 2D
    // gives the mark and then a hyphen.
    return convertWithIconv("GBK", "UTF-8", gbk, [](std::string_view, std::string& utf8) {
        utf8 += "\uFFFD";
        return std::size_t{1};
    });
}

std::string utf8ToGbkByIconv(std::string_view utf8) {
    return convertWithIconv("UTF-8", "GBK", utf8, [](std::string_view rest, std::string& gbk) {
        gbk += '?';
        std::size_t size = 1;
        // Skips the continuation bytes, 80 to BF, behind the one that failed. For F0 9F 98 80 the
        // size grows from 1 to 4, which makes one question mark for the character.
        while (size < rest.size() && (static_cast<unsigned char>(rest[size]) & 0xC0) == 0x80) {
            ++size;
        }
        return size;
    });
}

/// Empty when iconv fails anywhere, as the library's own conversions are.
std::string wideToAnsiByIconv(std::u16string_view wide) {
    bool failed = false;
    std::string ansi =
        convertWithIconv("UTF-16LE", "GBK", {reinterpret_cast<const char*>(wide.data()), wide.size() * 2},
                         [&failed](std::string_view rest, std::string&) {
                             failed = true;
                             // Skipping all that is left ends the conversion at the first failure.
                             return rest.size();
                         });
    return failed ? std::string() : ansi;
}

// The library reads GBK out of iconv once, into tables; every text converts as iconv converts it, failures included.
TEST(Gbk, ConvertsEveryCharacterAsIconvDoes) {
    for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
        for (unsigned trail = 0; trail <= 0xFF; ++trail) {
            // Built from two characters, not from a C string, so that a trail byte of 0 stays in
            // the text.
            const std::string gbk{static_cast<char>(lead), static_cast<char>(trail)};
            ASSERT_EQ(gbkToUtf8(gbk), gbkToUtf8ByIconv(gbk)) << std::hex << lead << " " << trail;
        }
        const std::string lone(1, static_cast<char>(lead));
        ASSERT_EQ(gbkToUtf8(lone), gbkToUtf8ByIconv(lone)) << std::hex << lead;
    }
    // The counter is wider than char16_t, which would wrap from FFFF to 0 and never end the loop.
    // The range takes in lone surrogates, which iconv refuses, so an empty result is expected for
    // them.
    for (char32_t character = 1; character <= 0xFFFF; ++character) {
        const std::u16string wide(1, static_cast<char16_t>(character));
        const std::string ansi = wideToAnsi(wide);
        ASSERT_EQ(ansi, wideToAnsiByIconv(wide)) << std::hex << static_cast<unsigned>(character);
        if (!ansi.empty()) {
            ASSERT_EQ(ansiToWide(ansi), wide) << std::hex << static_cast<unsigned>(character);
        }
    }

    // Texts of bytes that begin, continue or end characters of either kind, in any order.
    constexpr std::array kBytes{'a',    '\x80', '\x81', '\x88', '\x90', '\xA1', '\xB3', '\xBF', '\xC0', '\xC9',
                                '\xE6', '\xED', '\xEF', '\xF0', '\xF4', '\xF5', '\xFE', '\xFF', '\x40', '\x7F'};
    constexpr int kTexts = 20000;
    constexpr int kLongestText = 9;
    std::mt19937 random(7); // NOLINT(cert-msc51-cpp): the same texts in every run
    for (int i = 0; i < kTexts; ++i) {
        // One to nine bytes, as the remainder is 0 to 8.
        std::string text(random() % kLongestText + 1, ' ');
        for (char& byte : text) {
            byte = kBytes[random() % kBytes.size()];
        }
        ASSERT_EQ(gbkToUtf8(text), gbkToUtf8ByIconv(text)) << testing::PrintToString(text);
        ASSERT_EQ(utf8ToGbk(text), utf8ToGbkByIconv(text)) << testing::PrintToString(text);
    }
}

// A child finds no lock of the converter taken, however busy the parent's threads were with converting at the fork.
TEST(Gbk, ChildrenForkedWhileOthersConvertConvertAtOnce) {
    if (!support::kForkWithThreadsIsChecked) {
        GTEST_SKIP() << "the sanitizers do not follow a fork of a process with threads";
    }
    constexpr int kThreads = 8;
    constexpr int kChildren = 1000;
    constexpr auto kPromptly = std::chrono::seconds(2);
    std::atomic<bool> converting{true};
    std::vector<std::jthread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&converting] {
            while (converting) {
                static_cast<void>(gbkToUtf8("\xB3\xC9\xB9\xA6"));
                static_cast<void>(utf8ToGbk("成功"));
            }
        });
    }
    int prompt = 0;
    for (int i = 0; i < kChildren; ++i) {
        const pid_t child = fork();
        if (child == 0) {
            // Only the forking thread lives on in the child, so a lock that another thread held at
            // the fork would never be released there, and the child would hang here. `_exit`
            // leaves without running the exit handlers inherited from the parent.
            _exit(gbkToUtf8("\xB3\xC9\xB9\xA6") == "成功" && utf8ToGbk("成功") == "\xB3\xC9\xB9\xA6" ? EXIT_SUCCESS
                                                                                                     : EXIT_FAILURE);
        }
        prompt += support::endsWithin(child, kPromptly) ? 1 : 0;
    }
    // Must come before the threads are cleared: that joins them, and their loops look at nothing
    // but this flag.
    converting = false;
    threads.clear();
    EXPECT_EQ(prompt, kChildren);
}

TEST(Encoding, MatchesThePublishedVectors) {
    EXPECT_EQ(toHexLower(sha1Digest("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(toHexLower(sha1Digest({})), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(base64Encode(""), "");
    EXPECT_EQ(base64Encode("f"), "Zg==");
    EXPECT_EQ(base64Encode("fo"), "Zm8=");
    EXPECT_EQ(base64Encode("foobar"), "Zm9vYmFy");
    // 90 bytes are 720 bits, or 120 groups of six ones, each a slash. The length divides by three,
    // so there is no padding, and the long output has no line breaks.
    EXPECT_EQ(base64Encode(std::string(90, '\xFF')), std::string(120, '/'));
}

// Port 0 is what the client refuses to connect to, so every port that is not one gets it.
TEST(Strings, AddressesSplitAtTheirOnlyColonAndTakeOnlyAWholePort) {
    const std::tuple<const char*, const char*, int> cases[] = {
        {"10.0.0.1:65535", "10.0.0.1", 65535},
        {"h:1", "h", 1},
        {"h:0080", "h", 80},
        {":80", "", 80},
        {"h:", "h", 0},
        {"h:0", "h", 0},
        {"h:65536", "h", 0},
        {"h:99999", "h", 0},
        {"h:4294967297", "h", 0},
        {"h:-1", "h", 0},
        {"h:+80", "h", 0},
        {"h: 80", "h", 0},
        {"h:80 ", "h", 0},
        {"h:9000x", "h", 0},
        {"h:0x50", "h", 0},
        {"a:b:c", "0.0.0.0", 0},
        {"h", "0.0.0.0", 0},
        {"", "0.0.0.0", 0},
    };
    for (const auto& [address, expectedHost, expectedPort] : cases) {
        // Values that no case expects, so that an output left unwritten shows.
        std::string host = "stale";
        std::uint16_t port = 9;
        parseHostPort(address, host, port);
        EXPECT_EQ(host, expectedHost) << address;
        EXPECT_EQ(port, expectedPort) << address;
    }
}

TEST(Strings, AReplacementIsNotSearchedAgain) {
    std::string text = "aaa";
    // The first two letters become three and the search goes on behind them, where a single "a" is
    // left: four in all. Searching the replacement again would find a match each time.
    replaceAll(text, "aa", "aaa");
    EXPECT_EQ(text, "aaaa");
    // An empty pattern changes nothing.
    replaceAll(text, "", "x");
    EXPECT_EQ(text, "aaaa");
    EXPECT_EQ(escapeChar('|', "a|b||"), "a7Cb7C7C");
    // This byte is negative where char is signed; it must still come out as two digits, not
    // sign-extended.
    EXPECT_EQ(escapeChar('\xB3', "\xB3"), "B3");
}

TEST(Strings, TrimmingTakesNoMoreThanItShould) {
    EXPECT_EQ(stripQuotes(R"(""a"")"), R"("a")");
    // A lone quote is both the first and the last character, and is taken once.
    EXPECT_EQ(stripQuotes(R"(")"), "");
    // Only spaces are trimmed; a tab stays, and so does whatever lies inside it.
    EXPECT_EQ(trimSpaces("  \ta b\t "), "\ta b\t");
    EXPECT_EQ(trimSpaces("   "), "");
}

} // namespace
} // namespace utils
