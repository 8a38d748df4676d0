// String conversions, line normalisation and the square-distance table.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "frontend/globals.h"

namespace {

TEST(StringHelpers, String2IntReadsTheLeadingNumberAndKeepsTheLow32Bits) {
    struct Case {
        const char* text;
        int value;
    };
    // clang-format off
    const Case cases[] = {
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {" 7", 7},
        {"\t\n 8", 8},
        {"-3", -3},
        {"+5", 5},
        {"- 5", 0},
        {"4294967297", 1},              // 2^32 + 1
        {"2147483648", INT_MIN},        // 2^31 wraps to the sign bit
        {"99999999999999999999", -1},   // clamped to 2^63 - 1, whose low half is all ones
        {"-99999999999999999999", 0},   // clamped to -2^63, whose low half is zero
        {"0x1F", 0},
        {"007", 7},
        {"3 4", 3},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(string2int(c.text), c.value) << '"' << c.text << '"';
}

TEST(StringHelpers, String2LongClampsToTheSigned64BitRange) {
    EXPECT_EQ(string2long("9223372036854775807"), LONG_MAX);
    EXPECT_EQ(string2long("9223372036854775808"), LONG_MAX);
    EXPECT_EQ(string2long("-9223372036854775809"), LONG_MIN);
    EXPECT_EQ(string2long("-12x"), -12);
    EXPECT_EQ(string2long("119060324"), 119060324L);
    EXPECT_EQ(string2long("x12"), 0);
}

TEST(StringHelpers, NumbersAndTruthValuesAsText) {
    EXPECT_EQ(int2String(0), "0");
    EXPECT_EQ(int2String(-42), "-42");
    EXPECT_EQ(int2String(INT_MIN), "-2147483648");
    EXPECT_EQ(int2String(INT_MAX), "2147483647");
    EXPECT_EQ(int2String(1000000), "1000000");
    EXPECT_EQ(long2string(LONG_MIN), "-9223372036854775808");
    EXPECT_EQ(long2string(4865609L), "4865609");
    EXPECT_EQ(getBoolString(true), "true");
    EXPECT_EQ(getBoolString(false), "false");
}

TEST(StringHelpers, Double2StringUsesSixSignificantDigits) {
    struct Case {
        double value;
        const char* text;
    };
    // clang-format off
    const Case cases[] = {
        {0.5, "0.5"},     {100.0, "100"},       {1234567.0, "1.23457e+06"}, {0.0001, "0.0001"},
        {0.00001, "1e-05"}, {123456.0, "123456"}, {-2.25, "-2.25"},           {0.0, "0"},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(double2String(c.value), c.text) << c.value;
}

TEST(NicerCmd, FivePassesInOrder) {
    struct Case {
        const char* raw;
        const char* normalised;
    };
    // clang-format off
    const Case cases[] = {
        {"go depth 3", "go depth 3"},
        {"debug  on", "debug on"},
        {"   ", " "},                     // blanks only shrink to one blank, never to empty
        {" uci ", " uci "},               // no trimming
        {"uci\r", "uci\r"},               // a carriage return stays
        {"Print", "Print"},               // no case folding
        {"go\tdepth\t\t2", "go depth 2"},
        {"go\ndepth 1", "go depth 1"},
        {"go\\ndepth", "godepth"},         // a literal backslash-n is removed
        {"go\\tdepth", "godepth"},         // so is a literal backslash-t
        {"\\\\nn", ""},                    // removing one "\n" forms another, removed too
        {"\\\\tt", ""},
        {"a\\\\nnb", "ab"},
        {"\\n\\t", ""},
        {"\\\\tn", "\\n"},               // pass 4 runs after pass 2: the "\n" its removal forms stays
        {"a \\n b", "a b"},                // blanks joined by a removal shrink in pass 5
        {"a\t \n b", "a b"},
        {"\\", "\\"},
        {"", ""},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(nicerCmd(c.raw), c.normalised) << '"' << c.raw << '"';
}

TEST(Distances, FourteenLessHalfTheManhattanDistance) {
    fillDistances();
    EXPECT_EQ(distances[0][63], 7);    // a8, h1
    EXPECT_EQ(distances[7][56], 7);    // h8, a1
    EXPECT_EQ(distances[0][9], 13);    // a8, b7
    EXPECT_EQ(distances[0][1], 14);    // a8, b8: half of 1 is 0
    EXPECT_EQ(distances[0][7], 11);    // a8, h8
    EXPECT_EQ(distances[36][27], 13);  // e4, d5
    for (int a = 0; a < 64; ++a) {
        EXPECT_EQ(distances[a][a], 14);
        for (int b = 0; b < 64; ++b) {
            ASSERT_EQ(distances[a][b], distances[b][a]);
            ASSERT_GE(distances[a][b], 7);
        }
    }
}

}  // namespace
