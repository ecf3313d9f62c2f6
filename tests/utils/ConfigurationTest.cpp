/*
 * Runs Configuration through INI-style texts, name folding, integer reading, file loading and a
 * concurrent reader. Most tests parse or load a text and compare the flat form that dump() makes
 * of the result. A new parse or load replaces the earlier content, so one object can serve a whole
 * table of cases.
 */
#include "utils/Configuration.h"

#include "support/Files.h"
#include "utils/File.h"

#include <climits>
#include <thread>

#include <gmock/gmock.h>

namespace utils {
namespace {

/// The whole content, as "[section]key=value;".
std::string dump(const Configuration& configuration) {
    std::string text;
    for (const std::string& section : configuration.getSections()) {
        text.append("[").append(section).append("]");
        for (const std::string& key : configuration.getKeys(section)) {
            text.append(key).append("=").append(configuration.getString(section, key)).append(";");
        }
    }
    return text;
}

TEST(Configuration, Syntax) {
    // The first "=" splits a line: "a==1" gives key "a" and value "=1", while "=2" and "nonsense"
    // are dropped. A repeated header starts its section afresh, so the "a=1" under the first "[s]"
    // is gone after the second.
    const std::pair<const char*, const char*> cases[] = {
        {"top=1\n[ b ]\n\t k \v= a b \f\n[a]", "[]top=1;[a][b]k=a b;"},
        {"[s]\r\na=1\rb=2\nc=3", "[s]a=1;b=2;c=3;"},
        {"[s] # note\na = 1 # note\n#b=2\nc#=3", "[s]a=1;"},
        {"a==1\n=2\nb=\nnonsense\n[\n]", "[]a==1;b=;"},
        {"[s]\na=1\na=2", "[s]a=2;"},
        {"[s]\na=1\n[t]\n[s]\nb=2", "[s]b=2;[t]"},
        {"a=1\n[s]\n[]\nb=2", "[]b=2;[s]"},
        {"[open\n[a=1\n[b=2]", "[][a=1;[b=2]"},
        {"[S]\nK=V\nk=v", "[S]K=V;k=v;"},
    };
    Configuration configuration("", false);
    for (const auto& [text, expected] : cases) {
        EXPECT_TRUE(configuration.parse(text));
        EXPECT_EQ(dump(configuration), expected) << text;
    }
}

TEST(Configuration, FoldsNamesButNotValues) {
    Configuration configuration("", true);
    configuration.parse("[App]\nLogPath=A.log");
    EXPECT_EQ(dump(configuration), "[app]logpath=A.log;");
    EXPECT_EQ(configuration.getString(" APP", "logPATH "), "A.log");
    EXPECT_THAT(configuration.getKeys("APP"), testing::ElementsAre("logpath"));
    // getKeys folds the section's name but, unlike getString, does not trim it, so the trailing
    // space finds nothing.
    EXPECT_THAT(configuration.getKeys("app "), testing::IsEmpty());

    // The second bytes of these two GBK characters look like "A" and "a".
    configuration.parse("[\x81\x41]\nK=1\n[\x81\x61]\nK=2");
    // Folding byte by byte would turn 0x41 into 0x61 and merge the two sections.
    EXPECT_EQ(dump(configuration), "[\x81\x41]k=1;[\x81\x61]k=2;");
    EXPECT_EQ(configuration.getString("\x81\x41", "K"), "1");
}

TEST(Configuration, AnIntegerIsTheWholeValueOrTheDefault) {
    constexpr int kDefault = 99;
    // A leading zero does not mean octal, so "010" is 10 and not 8; "2147483648", one above
    // INT_MAX, gives the default instead of wrapping.
    const std::pair<std::string, int> cases[] = {
        {"010", 10},     {"-5", -5},        {"+5", 5},          {"-2147483648", INT_MIN},
        {"", kDefault},  {"5s", kDefault},  {"1.0", kDefault},  {"2147483648", kDefault},
        {"+", kDefault}, {"+-5", kDefault}, {"0x10", kDefault}, {"- 5", kDefault},
    };
    Configuration configuration("", false);
    for (const auto& [value, expected] : cases) {
        configuration.parse("n=" + value);
        EXPECT_EQ(configuration.getInt("", "n", kDefault), expected) << value;
    }
    EXPECT_EQ(configuration.getInt("absent", "n", kDefault), kDefault);
}

TEST(Configuration, LoadsAQuotedPathAndTakesAMissingFileAsEmpty) {
    support::writeFile("first.ini", std::string(10000, '\n') + "a=1");
    support::writeFile("second.ini", "b=2");
    Configuration configuration(R"("first.ini")", false);
    EXPECT_TRUE(configuration.load());
    EXPECT_EQ(dump(configuration), "[]a=1;");
    configuration.load(R"("second.ini")");
    // Without an argument, load() reads the path given last; going back to the constructor's would
    // show "a=1".
    configuration.load();
    EXPECT_EQ(dump(configuration), "[]b=2;");
    EXPECT_TRUE(configuration.load("missing.ini"));
    EXPECT_EQ(dump(configuration), "");

    std::string text = "kept";
    EXPECT_FALSE(readFile("missing.ini", text));
    EXPECT_FALSE(readFile(".", text));
    EXPECT_EQ(text, "kept");
}

TEST(Configuration, ReadersNeverSeeAHalfLoadedFile) {
    Configuration configuration("", false);
    configuration.parse("n=1");
    // Declared after the configuration, the jthread is stopped and joined before that is
    // destroyed, even when an ASSERT returns early.
    const std::jthread writer([&](const std::stop_token& stop) {
        while (!stop.stop_requested()) {
            configuration.parse("n=1");
        }
    });
    for (int i = 0; i < 5000; ++i) {
        // A read between clearing and filling would give the default, 0.
        ASSERT_EQ(configuration.getInt("", "n", 0), 1);
    }
}

} // namespace
} // namespace utils
