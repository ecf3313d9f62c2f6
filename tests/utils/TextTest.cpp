#include "utils/Encoding.h"
#include "utils/Gbk.h"
#include "utils/Strings.h"

#include <tuple>

#include <gtest/gtest.h>

namespace utils {
namespace {

TEST(Gbk, ConvertsTextsOfAnyLengthBothWays) {
    EXPECT_EQ(gbk<"a成功">(), "a\xB3\xC9\xB9\xA6");

    std::string utf8;
    std::string ansi;
    std::u16string wide;
    for (int i = 0; i < 2000; ++i) {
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
    EXPECT_EQ(gbkToUtf8("\xFF-\xB3\xC9\xB9"), "\uFFFD-成\uFFFD");
    EXPECT_EQ(utf8ToGbk("😀成\xFF-\xE6\x88"), "?\xB3\xC9?-?");
    EXPECT_EQ(ansiToWide("a\xB3"), u"");
    EXPECT_EQ(wideToAnsi(u"a😀"), "");
    EXPECT_EQ(ansiToWide({}), u"");
    EXPECT_EQ(wideToAnsi({}), "");
}

TEST(Encoding, MatchesThePublishedVectors) {
    EXPECT_EQ(toHexLower(sha1Digest("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(toHexLower(sha1Digest({})), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(base64Encode(""), "");
    EXPECT_EQ(base64Encode("f"), "Zg==");
    EXPECT_EQ(base64Encode("fo"), "Zm8=");
    EXPECT_EQ(base64Encode("foobar"), "Zm9vYmFy");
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
        std::string host = "stale";
        std::uint16_t port = 9;
        parseHostPort(address, host, port);
        EXPECT_EQ(host, expectedHost) << address;
        EXPECT_EQ(port, expectedPort) << address;
    }
}

TEST(Strings, AReplacementIsNotSearchedAgain) {
    std::string text = "aaa";
    replaceAll(text, "aa", "aaa");
    EXPECT_EQ(text, "aaaa");
    replaceAll(text, "", "x");
    EXPECT_EQ(text, "aaaa");
    EXPECT_EQ(escapeChar('|', "a|b||"), "a7Cb7C7C");
    EXPECT_EQ(escapeChar('\xB3', "\xB3"), "B3");
}

TEST(Strings, TrimmingTakesNoMoreThanItShould) {
    EXPECT_EQ(stripQuotes(R"(""a"")"), R"("a")");
    EXPECT_EQ(stripQuotes(R"(")"), "");
    EXPECT_EQ(trimSpaces("  \ta b\t "), "\ta b\t");
    EXPECT_EQ(trimSpaces("   "), "");
}

} // namespace
} // namespace utils
