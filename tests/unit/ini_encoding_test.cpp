#include <gtest/gtest.h>

#include "utils/ini_encoding.hpp"

namespace vam::test {
namespace {

using namespace vam::utils;

std::string utf8(char32_t cp) {
    std::string s;
    append_utf8(s, cp);
    return s;
}

TEST(IniEncoding, Windows1252MatchesTheStandardIndex) {
    // The index of the WHATWG Encoding Standard for 0x80 to 0x9F; every other byte is its own
    // code point (0x81, 0x8D, 0x8F, 0x90 and 0x9D included).
    const char32_t index[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    for (int b = 0; b < 256; ++b) {
        const char32_t want = (b >= 0x80 && b <= 0x9F) ? index[b - 0x80] : static_cast<char32_t>(b);
        EXPECT_EQ(decode_windows_1252(std::string(1, static_cast<char>(b))), utf8(want)) << b;
    }
}

TEST(IniEncoding, BomSniffingAndMalformedInput) {
    struct Case {
        std::string bytes;
        std::string text;
        bool malformed;
    } cases[] = {
        {"caf\xE9", "caf\xC3\xA9", false},
        {"\xEF\xBB\xBF"
         "a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b",
         true},
        {std::string("\xFF\xFE"
                     "a\0\xE9\0",
                     6),
         "a\xC3\xA9", false},
        {std::string("\xFE\xFF\0a\0\xE9", 6), "a\xC3\xA9", false},
        {std::string("\xFF\xFE=\xD8\0\xDE", 6), "\xF0\x9F\x98\x80", false},  // surrogate pair U+1F600
        {std::string("\xFF\xFE\0\xD8"
                     "a\0",
                     6),
         "\xEF\xBF\xBD"
         "a",
         true},                                                    // lone lead, then re-read
        {std::string("\xFF\xFE\0\xDC", 4), "\xEF\xBF\xBD", true},  // lone trail
        {std::string("\xFF\xFE"
                     "a\0b",
                     5),
         "a\xEF\xBF\xBD", true},                                   // odd byte at the end
        {std::string("\xFF\xFE\0\xD8", 4), "\xEF\xBF\xBD", true},  // lead at the end
    };
    for (const auto& c : cases) {
        const auto d = decode_with_bom_sniffing(c.bytes);
        EXPECT_EQ(d.text, c.text);
        EXPECT_EQ(d.malformed, c.malformed);
    }
    EXPECT_TRUE(is_valid_utf8("caf\xC3\xA9 \xEF\xBF\xBD"));
    EXPECT_FALSE(is_valid_utf8("caf\xE9"));
    EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));  // an encoded surrogate
}

}  // namespace
}  // namespace vam::test
