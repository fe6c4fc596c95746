#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "model/json.hpp"

namespace vam {
namespace {

TEST(JsonWriter, Float64Layout) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        // Whole values up to 16 digits keep ".0".
        {50.0, "50.0"},
        {500.0, "500.0"},
        {1e15, "1000000000000000.0"},
        {1234567890123456.0, "1234567890123456.0"},
        // A point inside the digits.
        {12.34, "12.34"},
        {0.1, "0.1"},
        {-1.5, "-1.5"},
        {100.5, "100.5"},
        {123456789012.5, "123456789012.5"},
        // Leading zeros down to four after the point.
        {0.001234, "0.001234"},
        {0.00001, "0.00001"},
        {0.00001234, "0.00001234"},
        {2.5e-5, "0.000025"},
        // Exponent form beyond those limits, with no plus sign.
        {0.000001, "1e-6"},
        {0.000001234, "1.234e-6"},
        {-1e-7, "-1e-7"},
        {1e16, "1e16"},
        {12345678901234567.0, "1.2345678901234568e16"},
        {1.234e33, "1.234e33"},
        {1e21, "1e21"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e308"},
        {0.30000000000000004, "0.30000000000000004"},
        // Zeros and values that are not finite.
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {nan, "null"},
        {inf, "null"},
        {-inf, "null"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(json_format_f64(c.value), c.text) << c.text;
        EXPECT_EQ(json_write(Json(c.value)), c.text) << c.text;
    }
}

TEST(JsonWriter, Float32Layout) {
    struct Case {
        float value;
        const char* text;
    };
    const Case cases[] = {
        {0.1f, "0.1"},
        {0.3f, "0.3"},
        {1.1f, "1.1"},
        {16777216.0f, "16777216.0"},
        {1e12f, "1000000000000.0"},
        {1e13f, "1e13"},
        {1e-6f, "0.000001"},
        {1e-7f, "1e-7"},
        {3.4028235e38f, "3.4028235e38"},
        {-0.0f, "-0.0"},
        {std::numeric_limits<float>::quiet_NaN(), "null"},
        {std::numeric_limits<float>::infinity(), "null"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(json_format_f32(c.value), c.text) << c.text;
        // A 32-bit field keeps the layout of its own width when written as part of a value.
        EXPECT_EQ(json_write(to_json(c.value)), c.text) << c.text;
    }
    EXPECT_EQ(json_f32_as_f64(0.1f), 0.1);

    // Inside a value the 32-bit float is still a number to every reader.
    Json stats = {{"cpuUsage", to_json(0.0000012f)}, {"memoryUsed", 5}};
    EXPECT_EQ(json_write(stats), R"({"cpuUsage":0.0000012,"memoryUsed":5})");
    EXPECT_EQ(json_write(Json(1.2e-6)), "1.2e-6");
    EXPECT_EQ(from_json<float>(stats["cpuUsage"]).value(), 0.0000012f);
    EXPECT_EQ(from_json<double>(to_json(0.1f)).value(), 0.1);
    EXPECT_EQ(from_json<std::int32_t>(to_json(1.5f)).error(),
              "invalid type: floating point `1.5`, expected i32");
    EXPECT_EQ(json_parse_value(json_write(stats)).value()["cpuUsage"], Json(0.0000012));
}

TEST(JsonWriter, Integers) {
    EXPECT_EQ(json_write(Json(std::numeric_limits<std::uint64_t>::max())), "18446744073709551615");
    EXPECT_EQ(json_write(Json(std::numeric_limits<std::int64_t>::min())), "-9223372036854775808");
    EXPECT_EQ(json_write(Json(std::numeric_limits<std::int64_t>::max())), "9223372036854775807");
    EXPECT_EQ(json_write(Json(0)), "0");
    EXPECT_EQ(json_write(Json(-1)), "-1");
    EXPECT_EQ(json_write(Json(std::uint16_t{27015})), "27015");
}

TEST(JsonWriter, StringEscapes) {
    struct Case {
        std::string text;
        std::string written;
    };
    const Case cases[] = {
        {"", R"("")"},
        {"plain", R"("plain")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"C:\\Servers\\Ark", R"("C:\\Servers\\Ark")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {std::string("\0", 1), R"("\u0000")"},
        {"\x01", R"("\u0001")"},
        {"\x0b", R"("\u000b")"},
        {"\x1b[0m", R"("\u001b[0m")"},
        {"\x1f", R"("\u001f")"},
        // Written unchanged: the slash, DEL and everything beyond ASCII.
        {"a/b", R"("a/b")"},
        {"\x7f", "\"\x7f\""},
        {"\xE2\x80\xA8 \xF0\x9F\x98\x80", "\"\xE2\x80\xA8 \xF0\x9F\x98\x80\""},
        {"\t\x01/\xC3\xA9", "\"\\t\\u0001/\xC3\xA9\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(json_write(Json(c.text)), c.written) << c.written;
        std::string out = "prefix:";
        json_write_escaped(out, c.text);
        EXPECT_EQ(out, "prefix:" + c.written);
    }
    // Keys are escaped like strings.
    Json obj = Json::object();
    obj["a\"b\n"] = 1;
    EXPECT_EQ(json_write(obj), R"({"a\"b\n":1})");
}

Json sample_record() {
    // Built member by member, as a record's writer does: the order of insertion stays.
    Json v = Json::object();
    v["name"] = "x";
    v["list"] = Json::array({1, 2});
    v["empty"] = Json::array();
    v["obj"] = Json::object();
    v["obj"]["a"] = Json::object({{"b", Json::array()}});
    v["none"] = nullptr;
    v["flag"] = false;
    v["ratio"] = 0.5;
    return v;
}

TEST(JsonWriter, CompactLayout) {
    EXPECT_EQ(
        json_write(sample_record()),
        R"({"name":"x","list":[1,2],"empty":[],"obj":{"a":{"b":[]}},"none":null,"flag":false,"ratio":0.5})");
    EXPECT_EQ(json_write(Json::object()), "{}");
    EXPECT_EQ(json_write(Json::array()), "[]");
    EXPECT_EQ(json_write(Json(nullptr)), "null");
    EXPECT_EQ(json_write(Json(true)), "true");
    EXPECT_EQ(json_write(Json::array({Json::array(), Json::object(), "s", 1.0})), R"([[],{},"s",1.0])");
}

TEST(JsonWriter, IndentedLayout) {
    EXPECT_EQ(json_write_pretty(sample_record()),
              "{\n"
              "  \"name\": \"x\",\n"
              "  \"list\": [\n"
              "    1,\n"
              "    2\n"
              "  ],\n"
              "  \"empty\": [],\n"
              "  \"obj\": {\n"
              "    \"a\": {\n"
              "      \"b\": []\n"
              "    }\n"
              "  },\n"
              "  \"none\": null,\n"
              "  \"flag\": false,\n"
              "  \"ratio\": 0.5\n"
              "}");
    EXPECT_EQ(json_write_pretty(Json::array({Json::object({{"a", 1}}), Json::array()})),
              "[\n"
              "  {\n"
              "    \"a\": 1\n"
              "  },\n"
              "  []\n"
              "]");
    EXPECT_EQ(json_write_pretty(Json::object()), "{}");
    EXPECT_EQ(json_write_pretty(Json::array()), "[]");
    EXPECT_EQ(json_write_pretty(Json(5)), "5");
    EXPECT_EQ(json_write_pretty(Json("a\nb")), R"("a\nb")");
}

TEST(JsonWriter, ValuesReadFromTextAreWrittenInKeyOrder) {
    struct Case {
        const char* text;
        const char* written;
    };
    const Case cases[] = {
        {R"({"b":1,"a":2})", R"({"a":2,"b":1})"},
        {R"( { "z" : [ { "y" : 1 , "x" : 2 } ] , "m" : {} } )", R"({"m":{},"z":[{"x":2,"y":1}]})"},
        {"1E16", "1e16"},
        {"0.000001", "1e-6"},
        {"5.0", "5.0"},
        {"-0", "-0.0"},
        {"18446744073709551616", "1.8446744073709552e19"},
        {R"("\u00e9\/\u001B")", "\"\xC3\xA9/\\u001b\""},
    };
    for (const auto& c : cases) {
        auto r = json_parse_value(c.text);
        ASSERT_TRUE(r.ok()) << c.text << ": " << r.error();
        EXPECT_EQ(json_write(*r), c.written) << c.text;
    }
}

TEST(JsonWriter, SortedCopyOrdersEveryObject) {
    Json v = Json::object();
    v["b"] = Json::object({{"d", 1}, {"c", 2}});
    v["a"] = Json::array({Json::object({{"z", 1}, {"y", 2}})});
    EXPECT_EQ(json_write(json_sorted(v)), R"({"a":[{"y":2,"z":1}],"b":{"c":2,"d":1}})");
}

TEST(JsonWriter, DescriptionsOfValues) {
    struct Case {
        Json value;
        const char* found;
    };
    const Case cases[] = {
        {Json(nullptr), "null"},
        {Json(true), "boolean `true`"},
        {Json(false), "boolean `false`"},
        {Json(5u), "integer `5`"},
        {Json(-1), "integer `-1`"},
        {Json(2.0), "floating point `2.0`"},
        {Json(5.5), "floating point `5.5`"},
        {Json("x"), "string \"x\""},
        {Json::array({1}), "sequence"},
        {Json::object(), "map"},
    };
    for (const auto& c : cases) EXPECT_EQ(json_describe(c.value), c.found) << c.found;
}

}  // namespace
}  // namespace vam
