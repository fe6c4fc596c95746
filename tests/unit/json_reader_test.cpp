#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "model/json.hpp"

namespace vam {
namespace {

struct BadText {
    std::string text;
    std::string message;
};

void expect_failures(const std::vector<BadText>& cases) {
    for (const auto& c : cases) {
        auto r = json_parse_value(c.text);
        ASSERT_FALSE(r.ok()) << "accepted: " << c.text;
        EXPECT_EQ(r.error(), c.message) << "text: " << c.text;
        // The bytes form reads the same grammar.
        auto b = json_parse_value_bytes(std::vector<std::uint8_t>(c.text.begin(), c.text.end()));
        ASSERT_FALSE(b.ok());
        EXPECT_EQ(b.error(), c.message) << "bytes: " << c.text;
    }
}

TEST(JsonReader, StructureMessagesAndPositions) {
    expect_failures({
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   ", "EOF while parsing a value at line 1 column 3"},
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        {R"({"a":1} x)", "trailing characters at line 1 column 9"},
        {"[1] ]", "trailing characters at line 1 column 5"},
        {"[", "EOF while parsing a list at line 1 column 1"},
        {"[1", "EOF while parsing a list at line 1 column 2"},
        {"[1,", "EOF while parsing a value at line 1 column 3"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"[1 , ]", "trailing comma at line 1 column 6"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"[,1]", "expected value at line 1 column 2"},
        {"[1}", "expected `,` or `]` at line 1 column 3"},
        {"{", "EOF while parsing an object at line 1 column 1"},
        {R"({"a")", "EOF while parsing an object at line 1 column 4"},
        {R"({"a" 1})", "expected `:` at line 1 column 6"},
        {R"({"a":)", "EOF while parsing a value at line 1 column 5"},
        {R"({"a":1)", "EOF while parsing an object at line 1 column 6"},
        {R"({"a":1,)", "EOF while parsing a value at line 1 column 7"},
        {R"({"a":1,})", "trailing comma at line 1 column 8"},
        {R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
        {R"({"a":1])", "expected `,` or `}` at line 1 column 7"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"{,}", "key must be a string at line 1 column 2"},
        {R"({"a":1,,})", "key must be a string at line 1 column 8"},
        {"{null:1}", "key must be a string at line 1 column 2"},
        {"tru", "EOF while parsing a value at line 1 column 3"},
        {"trux", "expected ident at line 1 column 4"},
        {"nulL", "expected ident at line 1 column 4"},
        {"fals", "EOF while parsing a value at line 1 column 4"},
        {"[true,fx]", "expected ident at line 1 column 8"},
        {"x", "expected value at line 1 column 1"},
        {"'a'", "expected value at line 1 column 1"},
        {"// c\n1", "expected value at line 1 column 1"},
        {"\f1", "expected value at line 1 column 1"},
        {"[1]\v", "trailing characters at line 1 column 4"},
    });
}

TEST(JsonReader, LinesAndColumnsCountBytes) {
    expect_failures({
        {"[1,\n  x]", "expected value at line 2 column 3"},
        {"{\n\"a\":1,\n}", "trailing comma at line 3 column 1"},
        {"[1,\r\n2 3]", "expected `,` or `]` at line 2 column 3"},
        // At the end of the text the column is the length of the last line, empty after a line feed.
        {"[\n", "EOF while parsing a list at line 2 column 0"},
        {"[\n  ", "EOF while parsing a list at line 2 column 2"},
        // Columns count bytes: "é" is two.
        {"[\"\xC3\xA9\" x]", "expected `,` or `]` at line 1 column 7"},
        // A raw line feed inside a string fails on the line that holds it.
        {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"[\n\"\n", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 2"},
    });
}

TEST(JsonReader, NumberMessages) {
    expect_failures({
        {"01", "invalid number at line 1 column 2"},
        {"-01", "invalid number at line 1 column 3"},
        {"00", "invalid number at line 1 column 2"},
        {"-", "EOF while parsing a value at line 1 column 1"},
        {"-x", "invalid number at line 1 column 2"},
        {"- 1", "invalid number at line 1 column 2"},
        {"+1", "expected value at line 1 column 1"},
        {".5", "expected value at line 1 column 1"},
        {"1.", "EOF while parsing a value at line 1 column 2"},
        {"1.x", "invalid number at line 1 column 3"},
        {"1.e5", "invalid number at line 1 column 3"},
        {"1e", "EOF while parsing a value at line 1 column 2"},
        {"1e+", "EOF while parsing a value at line 1 column 3"},
        {"1ex", "invalid number at line 1 column 3"},
        {"[1e-]", "invalid number at line 1 column 5"},
        {"1x", "trailing characters at line 1 column 2"},
        {"0x10", "trailing characters at line 1 column 2"},
        {"1e400", "number out of range at line 1 column 5"},
        {"[-1e400]", "number out of range at line 1 column 7"},
        {"1.7976931348623159e308", "number out of range at line 1 column 22"},
        {"1e999999999999999999999", "number out of range at line 1 column 23"},
        {"NaN", "expected value at line 1 column 1"},
        {"Infinity", "expected value at line 1 column 1"},
    });
}

TEST(JsonReader, StringMessages) {
    expect_failures({
        {"\"abc", "EOF while parsing a string at line 1 column 4"},
        {"\"\\", "EOF while parsing a string at line 1 column 2"},
        {"\"\\x\"", "invalid escape at line 1 column 3"},
        {"\"\\U0041\"", "invalid escape at line 1 column 3"},
        {"\"\\'\"", "invalid escape at line 1 column 3"},
        {"\"\\u12\"", "unexpected end of hex escape at line 1 column 6"},
        {"\"\\u12g4\"", "unexpected end of hex escape at line 1 column 6"},
        {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
        {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"\"\x1f\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 2"},
        {"\"\t\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 2"},
        {std::string("\"\0\"", 3),
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 2"},
        // Surrogate escapes: a high one must be followed by a low one.
        {"\"\\uD800\"", "lone leading surrogate in hex escape at line 1 column 8"},
        {"\"\\uD800x\"", "lone leading surrogate in hex escape at line 1 column 8"},
        {"\"\\uD800\\n\"", "lone leading surrogate in hex escape at line 1 column 9"},
        {"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
        {"\"\\uDBFF\\uD800\"", "lone leading surrogate in hex escape at line 1 column 13"},
        {"\"\\uD800", "EOF while parsing a string at line 1 column 7"},
        {"\"\\uD800\\", "EOF while parsing a string at line 1 column 8"},
        {"\"\\uDC00\"", "invalid unicode code point at line 1 column 7"},
        {"\"\\uDFFF\\uDC00\"", "invalid unicode code point at line 1 column 7"},
        // Bytes that are not UTF-8 text, reported at the first byte of the broken sequence.
        {"\"\xFF\"", "invalid unicode code point at line 1 column 2"},
        {"\"ab\x80\"", "invalid unicode code point at line 1 column 4"},
        {"\"\xC3(\"", "invalid unicode code point at line 1 column 2"},
        {"\"\xC0\xAF\"", "invalid unicode code point at line 1 column 2"},          // overlong
        {"\"\xE0\x80\xAF\"", "invalid unicode code point at line 1 column 2"},      // overlong
        {"\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 2"},      // a surrogate
        {"\"\xF4\x90\x80\x80\"", "invalid unicode code point at line 1 column 2"},  // beyond U+10FFFF
        {"\"\xF8\x88\x80\x80\x80\"", "invalid unicode code point at line 1 column 2"},
        {"\"\xE2\x82\"", "invalid unicode code point at line 1 column 2"},
        {"{\"k\xFF\":1}", "invalid unicode code point at line 1 column 4"},
        {"\"\xE2\x82", "EOF while parsing a string at line 1 column 3"},
    });
}

TEST(JsonReader, NestingLimit) {
    auto nested = [](int depth, const std::string& open, const std::string& close, const std::string& inner) {
        std::string s;
        for (int i = 0; i < depth; ++i) s += open;
        s += inner;
        for (int i = 0; i < depth; ++i) s += close;
        return s;
    };
    EXPECT_TRUE(json_parse_value(nested(127, "[", "]", "")).ok());
    EXPECT_TRUE(json_parse_value(nested(127, "{\"a\":", "}", "1")).ok());
    EXPECT_TRUE(json_parse_value(nested(63, "[{\"k\":", "}]", "[]")).ok());  // 127 levels of both kinds

    auto deep = json_parse_value(std::string(128, '['));
    ASSERT_FALSE(deep.ok());
    EXPECT_EQ(deep.error(), "recursion limit exceeded at line 1 column 128");

    auto deep_objects = json_parse_value(nested(128, "{\"a\":", "}", "1"));
    ASSERT_FALSE(deep_objects.ok());
    EXPECT_EQ(deep_objects.error(),
              "recursion limit exceeded at line 1 column " + std::to_string(127 * 5 + 1));

    auto unclosed = json_parse_value(std::string(127, '['));
    ASSERT_FALSE(unclosed.ok());
    EXPECT_EQ(unclosed.error(), "EOF while parsing a list at line 1 column 127");

    // Closed levels no longer count: many siblings of depth 127 are fine.
    std::string siblings = "[" + nested(126, "[", "]", "") + "," + nested(126, "[", "]", "") + "]";
    EXPECT_TRUE(json_parse_value(siblings).ok());

    // A deep array of texts is refused the same way when a list of texts is wanted.
    auto list = json_parse_vec_string("[" + std::string(127, '['));
    ASSERT_FALSE(list.ok());
    EXPECT_EQ(list.error(), "recursion limit exceeded at line 1 column 128");
}

TEST(JsonReader, IntegersKeepTheirForm) {
    auto read = [](const std::string& text) {
        auto r = json_parse_value(text);
        EXPECT_TRUE(r.ok()) << text << ": " << (r.ok() ? "" : r.error());
        return r.ok() ? r.value() : Json();
    };
    Json max_u = read("18446744073709551615");
    ASSERT_TRUE(max_u.is_number_unsigned());
    EXPECT_EQ(max_u.get<std::uint64_t>(), std::numeric_limits<std::uint64_t>::max());

    Json zero = read("0");
    ASSERT_TRUE(zero.is_number_unsigned());
    EXPECT_EQ(zero.get<std::uint64_t>(), 0u);

    Json min_i = read("-9223372036854775808");
    ASSERT_TRUE(min_i.is_number_integer());
    ASSERT_FALSE(min_i.is_number_unsigned());
    EXPECT_EQ(min_i.get<std::int64_t>(), std::numeric_limits<std::int64_t>::min());

    Json minus_five = read(" -5 ");
    ASSERT_TRUE(minus_five.is_number_integer() && !minus_five.is_number_unsigned());
    EXPECT_EQ(minus_five.get<std::int64_t>(), -5);

    // Integer literals beyond 64 bits become floats.
    Json big = read("18446744073709551616");
    ASSERT_TRUE(big.is_number_float());
    EXPECT_EQ(big.get<double>(), 18446744073709551616.0);
    Json below_min = read("-9223372036854775809");
    ASSERT_TRUE(below_min.is_number_float());
    EXPECT_EQ(below_min.get<double>(), -9223372036854775808.0);
    Json huge = read("123456789012345678901234567890");
    ASSERT_TRUE(huge.is_number_float());
    EXPECT_EQ(huge.get<double>(), 1.2345678901234568e29);

    // "-0" has no integer form; it reads as negative zero.
    Json neg_zero = read("-0");
    ASSERT_TRUE(neg_zero.is_number_float());
    EXPECT_EQ(neg_zero.get<double>(), 0.0);
    EXPECT_TRUE(std::signbit(neg_zero.get<double>()));
}

TEST(JsonReader, FloatsAreCorrectlyRounded) {
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"5.0", 5.0},
        {"1e2", 100.0},
        {"1E+2", 100.0},
        {"-2.5e-3", -0.0025},
        {"0.1", 0.1},
        {"0.30000000000000004", 0.30000000000000004},
        {"1.7976931348623157e308", 1.7976931348623157e308},
        {"4.9e-324", 4.9e-324},
        {"2.2250738585072011e-308", 2.2250738585072011e-308},
        {"100000000000000000000000e-30", 1e-7},
        {"0.0000000000000000000000000000001e31", 1.0},
        {"1e-400", 0.0},
        {"0e999999999999999999999", 0.0},
        {"0.000", 0.0},
    };
    for (const auto& c : cases) {
        auto r = json_parse_value(c.text);
        ASSERT_TRUE(r.ok()) << c.text << ": " << r.error();
        ASSERT_TRUE(r->is_number_float()) << c.text;
        EXPECT_EQ(r->get<double>(), c.value) << c.text;
    }
    auto tiny_negative = json_parse_value("-1e-400");
    ASSERT_TRUE(tiny_negative.ok());
    EXPECT_TRUE(std::signbit(tiny_negative->get<double>()));
}

TEST(JsonReader, StringsAndEscapes) {
    struct Case {
        std::string text;
        std::string value;
    };
    const Case cases[] = {
        {R"("")", ""},
        {R"("plain text")", "plain text"},
        {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
        {R"("\u0041\u00e9\u20AC")", "A\xC3\xA9\xE2\x82\xAC"},
        {R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80"},
        {R"("\uDBFF\uDFFF")", "\xF4\x8F\xBF\xBF"},
        {R"("a\u0000b")", std::string("a\0b", 3)},
        {"\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\x7F/\"", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\x7F/"},
        {"\"\xEF\xBB\xBF\"", "\xEF\xBB\xBF"},  // a byte-order mark inside a string is text
    };
    for (const auto& c : cases) {
        auto r = json_parse_value(c.text);
        ASSERT_TRUE(r.ok()) << c.text << ": " << r.error();
        ASSERT_TRUE(r->is_string());
        EXPECT_EQ(r->get<std::string>(), c.value) << c.text;
        auto s = json_parse_string(c.text);
        ASSERT_TRUE(s.ok()) << s.error();
        EXPECT_EQ(*s, c.value);
    }
}

// Long strings are scanned a word at a time: a byte that ends the plain run is found wherever in
// its word it falls, and the bytes around it come through whole.
TEST(JsonReader, LongStringsStopAtEveryByteOfAWord) {
    struct Stop {
        std::string bytes;  // as written in the string
        std::string value;  // as read, or empty when the text is refused
        std::string message;
    };
    const Stop stops[] = {
        {"\\n", "\n", ""},
        {"\\\"", "\"", ""},
        {"\xC3\xA9", "\xC3\xA9", ""},
        {"\x7F", "\x7F", ""},
        {"\x1F", "", "control character (\\u0000-\\u001F) found while parsing a string"},
        {std::string(1, '\0'), "", "control character (\\u0000-\\u001F) found while parsing a string"},
        {"\x80", "", "invalid unicode code point"},
        {"\xFF", "", "invalid unicode code point"},
    };
    for (const auto& stop : stops)
        for (std::size_t before = 0; before < 17; ++before) {
            const std::string head(before, 'a'), tail(11, 'z');
            const std::string text = "\"" + head + stop.bytes + tail + "\"";
            auto r = json_parse_value(text);
            if (stop.message.empty()) {
                ASSERT_TRUE(r.ok()) << before << ": " << r.error();
                EXPECT_EQ(r->get<std::string>(), head + stop.value + tail) << before;
            } else {
                ASSERT_FALSE(r.ok()) << before;
                EXPECT_EQ(r.error(), stop.message + " at line 1 column " + std::to_string(before + 2))
                    << before;
            }
        }
    // A run that ends with the text, with no closing quote, in a word or short of one.
    for (std::size_t n : {7u, 8u, 9u, 16u, 23u}) {
        auto r = json_parse_value("\"" + std::string(n, 'a'));
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), "EOF while parsing a string at line 1 column " + std::to_string(n + 1));
    }
}

TEST(JsonReader, ValuesOfEveryKind) {
    auto r = json_parse_value(" \t\r\n{\"n\":null,\"t\":true,\"f\":false,\"a\":[1,-2,3.5,\"x\",[],{}]}\n ");
    ASSERT_TRUE(r.ok()) << r.error();
    const Json& v = *r;
    EXPECT_TRUE(v["n"].is_null());
    EXPECT_EQ(v["t"], true);
    EXPECT_EQ(v["f"], false);
    ASSERT_TRUE(v["a"].is_array());
    ASSERT_EQ(v["a"].size(), 6u);
    EXPECT_EQ(v["a"][0].get<std::uint64_t>(), 1u);
    EXPECT_EQ(v["a"][1].get<std::int64_t>(), -2);
    EXPECT_EQ(v["a"][2].get<double>(), 3.5);
    EXPECT_EQ(v["a"][3], "x");
    EXPECT_TRUE(v["a"][4].is_array() && v["a"][4].empty());
    EXPECT_TRUE(v["a"][5].is_object() && v["a"][5].empty());
}

std::vector<std::string> keys_of(const Json& obj) {
    std::vector<std::string> keys;
    for (auto it = obj.begin(); it != obj.end(); ++it) keys.push_back(it.key());
    return keys;
}

TEST(JsonReader, ObjectKeysInAscendingByteOrder) {
    auto r = json_parse_value(R"({"b":1,"a":2,"c":{"z":1,"y":[{"q":1,"p":2}]}})");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(keys_of(*r), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(keys_of((*r)["c"]), (std::vector<std::string>{"y", "z"}));
    EXPECT_EQ(keys_of((*r)["c"]["y"][0]), (std::vector<std::string>{"p", "q"}));

    // Byte order, not letter order: upper case before "_", before lower case, before UTF-8.
    auto bytes = json_parse_value("{\"\xC3\xA9\":1,\"a\":2,\"_\":3,\"B\":4,\"\":5,\"aa\":6}");
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    EXPECT_EQ(keys_of(*bytes), (std::vector<std::string>{"", "B", "_", "a", "aa", "\xC3\xA9"}));
}

TEST(JsonReader, DuplicateKeyKeepsTheLastValue) {
    auto r = json_parse_value(R"({"a":1,"b":2,"a":3})");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->size(), 2u);
    EXPECT_EQ(keys_of(*r), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ((*r)["a"], 3);

    auto sorted_dupes = json_parse_value(R"({"a":1,"a":{"x":1},"a":[true]})");
    ASSERT_TRUE(sorted_dupes.ok());
    EXPECT_EQ(sorted_dupes->size(), 1u);
    EXPECT_EQ((*sorted_dupes)["a"], Json::array({true}));
}

TEST(JsonReader, TypedString) {
    struct Case {
        std::string text;
        std::string message;
    };
    // A value of another kind is refused with the conversion text, positioned at its last byte.
    const Case bad[] = {
        {"5", "invalid type: integer `5`, expected a string at line 1 column 1"},
        {" -12 ", "invalid type: integer `-12`, expected a string at line 1 column 4"},
        {"2.0", "invalid type: floating point `2.0`, expected a string at line 1 column 3"},
        {"true", "invalid type: boolean `true`, expected a string at line 1 column 4"},
        {"null", "invalid type: null, expected a string at line 1 column 4"},
        {"[1]", "invalid type: sequence, expected a string at line 1 column 3"},
        {"{\"a\":\n1}", "invalid type: map, expected a string at line 2 column 2"},
        // Syntax comes first.
        {"", "EOF while parsing a value at line 1 column 0"},
        {"tru", "EOF while parsing a value at line 1 column 3"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"\"abc", "EOF while parsing a string at line 1 column 4"},
        {"\"a\" x", "trailing characters at line 1 column 5"},
        {"\"a\"\"b\"", "trailing characters at line 1 column 4"},
    };
    for (const auto& c : bad) {
        auto r = json_parse_string(c.text);
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_EQ(r.error(), c.message) << c.text;
    }
    auto ok = json_parse_string(" \"shutdown complete\"\n");
    ASSERT_TRUE(ok.ok()) << ok.error();
    EXPECT_EQ(*ok, "shutdown complete");
}

TEST(JsonReader, TypedListOfTexts) {
    struct Case {
        std::string text;
        std::string message;
    };
    const Case bad[] = {
        {"5", "invalid type: integer `5`, expected a sequence at line 1 column 1"},
        {"null", "invalid type: null, expected a sequence at line 1 column 4"},
        {R"({"a":1})", "invalid type: map, expected a sequence at line 1 column 7"},
        {R"("a")", "invalid type: string \"a\", expected a sequence at line 1 column 3"},
        {R"(["a",5])", "invalid type: integer `5`, expected a string at line 1 column 6"},
        {R"(["a", null, 1])", "invalid type: null, expected a string at line 1 column 10"},
        {R"(["a",["b"]])", "invalid type: sequence, expected a string at line 1 column 10"},
        {R"(["a",])", "trailing comma at line 1 column 6"},
        {R"(["a")", "EOF while parsing a list at line 1 column 4"},
        {R"(["a" "b"])", "expected `,` or `]` at line 1 column 6"},
        {"[] x", "trailing characters at line 1 column 4"},
        {"", "EOF while parsing a value at line 1 column 0"},
    };
    for (const auto& c : bad) {
        auto r = json_parse_vec_string(c.text);
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_EQ(r.error(), c.message) << c.text;
    }
    auto empty = json_parse_vec_string("[]");
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->empty());
    auto list = json_parse_vec_string(" [ \"a\" , \"b\\n\",\"\xC3\xA9\" ] ");
    ASSERT_TRUE(list.ok()) << list.error();
    EXPECT_EQ(*list, (std::vector<std::string>{"a", "b\n", "\xC3\xA9"}));
}

}  // namespace
}  // namespace vam
