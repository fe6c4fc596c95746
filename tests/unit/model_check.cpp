#include "model_check.hpp"

#include <gtest/gtest.h>

namespace vam::test {
namespace {

std::string ok_or_error(const std::string& written) {
    return written.rfind("error: ", 0) == 0 ? written : std::string();
}

// The written record must be the fixture itself.
void expect_reads_as(const RecordProbe& p, const Json& value, const std::string& fixture, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(p.from_value(value), fixture);
    EXPECT_EQ(p.from_text(json_write(value)), fixture);
}

// Refused with `message` from a value, and with the same message and a position from text.
void expect_refused(const RecordProbe& p, const Json& value, const std::string& message) {
    EXPECT_EQ(p.from_value(value), "error: " + message) << json_write(value);
    EXPECT_EQ(p.from_text(json_write(value)).rfind("error: " + message + " at line 1 column ", 0), 0u)
        << json_write(value) << " gave " << p.from_text(json_write(value));
}

std::string alternatives(const std::vector<std::string>& names) {
    if (names.size() == 1) return "`" + names[0] + "`";
    if (names.size() == 2) return "`" + names[0] + "` or `" + names[1] + "`";
    std::string out = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) out += (i ? ", `" : "`") + names[i] + "`";
    return out;
}

// A value of the right kind but out of the integer type's range, when the type is an integer.
std::optional<Json> out_of_range(const std::string& wanted) {
    if (wanted == "u8" || wanted == "u16" || wanted == "u32" || wanted == "u64") return Json(-1);
    if (wanted == "i32") return Json(std::int64_t{2147483648});
    if (wanted == "i64") return Json(std::uint64_t{9223372036854775808u});
    return std::nullopt;
}

std::string length_message(const RecordProbe& p, std::size_t n) {
    const std::size_t m = p.fields.size();
    return "invalid length " + std::to_string(n) + ", expected struct " + p.name + " with " +
           std::to_string(m) + (m == 1 ? " element" : " elements");
}

void check_field(const RecordProbe& p, const FieldInfo& f, const Json& full) {
    SCOPED_TRACE("field " + f.key);
    const bool takes_any = f.wanted.empty();
    const bool is_enum = !f.variants.empty();

    // Absent: missing field, no value, or the default.
    Json without = full;
    without.erase(f.key);
    const std::string absent = p.from_value(without);
    if (f.kind == FieldKind::Required) {
        expect_refused(p, without, "missing field `" + f.key + "`");
    } else {
        ASSERT_EQ(ok_or_error(absent), "") << absent;
        EXPECT_EQ(p.from_text(json_write(without)), absent);
        const Json written = Json::parse(absent);
        if (f.kind == FieldKind::Optional) {
            if (f.skip_if_none)
                EXPECT_FALSE(written.contains(f.write_key)) << absent;
            else
                EXPECT_TRUE(written.at(f.write_key).is_null()) << absent;
        }
    }

    // Null: no value for an optional field, a value for a field that takes any JSON value, refused
    // by every other field (a defaulted one too). From text, an enumeration refuses it as a value
    // that cannot start a variant.
    Json with_null = full;
    with_null[f.key] = nullptr;
    if (f.kind == FieldKind::Optional || takes_any) {
        EXPECT_EQ(ok_or_error(p.from_value(with_null)), "") << p.from_value(with_null);
        EXPECT_EQ(p.from_text(json_write(with_null)), p.from_value(with_null));
    } else if (is_enum) {
        EXPECT_EQ(p.from_value(with_null), "error: invalid type: null, expected string or map");
        EXPECT_EQ(p.from_text(json_write(with_null)).rfind("error: expected value at line 1 column ", 0), 0u);
    } else {
        expect_refused(p, with_null, "invalid type: null, expected " + f.wanted);
    }

    // Wrong type: a fraction fits no field but a float and the any-value fields.
    if (!takes_any) {
        const bool is_float = f.wanted == "f64" || f.wanted == "f32";
        Json wrong = full;
        wrong[f.key] = is_float ? Json("x") : Json(1.5);
        const std::string found = is_float ? "string \"x\"" : "floating point `1.5`";
        if (is_enum) {
            EXPECT_EQ(p.from_value(wrong), "error: invalid type: " + found + ", expected string or map");
            EXPECT_EQ(p.from_text(json_write(wrong)).rfind("error: expected value at line 1 column ", 0), 0u);
        } else {
            expect_refused(p, wrong, "invalid type: " + found + ", expected " + f.wanted);
        }
    }

    if (auto big = out_of_range(f.wanted)) {
        Json wrong = full;
        wrong[f.key] = *big;
        expect_refused(p, wrong, "invalid value: integer `" + big->dump() + "`, expected " + f.wanted);
    }

    // A name that no variant has: refused, or the catch-all variant where there is one.
    if (is_enum) {
        Json unknown = full;
        unknown[f.key] = "NoSuchVariant";
        if (f.any_variant)
            EXPECT_EQ(ok_or_error(p.from_value(unknown)), "") << p.from_value(unknown);
        else
            expect_refused(p, unknown,
                           "unknown variant `NoSuchVariant`, expected " + alternatives(f.variants));
        Json one_key = full;
        one_key[f.key] = Json::object({{f.variants.back(), nullptr}});
        EXPECT_EQ(ok_or_error(p.from_value(one_key)), "") << p.from_value(one_key);
    }
}

}  // namespace

std::string kind_list(const RecordProbe& p) {
    std::string out;
    for (const auto& f : p.fields) {
        switch (f.kind) {
            case FieldKind::Required:
                out += 'r';
                break;
            case FieldKind::Optional:
                out += f.array_default ? 'O' : 'o';
                break;
            case FieldKind::Defaulted:
                out += 'd';
                break;
        }
    }
    return out;
}

void check_record(const RecordProbe& p, const std::string& fixture, const std::string& read_shape) {
    const std::string& input = read_shape.empty() ? fixture : read_shape;
    SCOPED_TRACE(p.name + " " + input);
    const Json sample = Json::parse(input);
    ASSERT_FALSE(p.fields.empty());

    EXPECT_EQ(p.from_value(sample), fixture);
    EXPECT_EQ(p.from_text(input), fixture);
    // A record that writes a field under another key cannot read its own written form back.
    if (read_shape.empty()) EXPECT_TRUE(p.round_trip(sample));

    // The record as an object of its keys in field order, and as an array of its fields.
    Json full = Json::object();
    Json array = Json::array();
    for (const auto& f : p.fields) {
        Json v = sample.contains(f.key) ? sample[f.key] : Json(nullptr);
        full[f.key] = v;
        array.push_back(v);
    }
    expect_reads_as(p, full, fixture, "object of the keys in field order");
    expect_reads_as(p, array, fixture, "array form");

    // Array form: values to spare fail; the array may end where only defaulted positions remain,
    // and one value shorter fails at the last position that has no default.
    const std::size_t m = p.fields.size();
    Json longer = array;
    longer.push_back(1);
    EXPECT_EQ(p.from_value(longer),
              "error: invalid length " + std::to_string(m + 1) + ", expected fewer elements in array");
    const std::string long_text = json_write(longer);
    EXPECT_EQ(p.from_text(long_text),
              "error: trailing characters at line 1 column " + std::to_string(long_text.size() - 1));
    std::size_t needed = 0;
    for (std::size_t i = 0; i < m; ++i)
        if (!p.fields[i].array_default) needed = i + 1;
    if (needed > 0) {
        Json shortest(array.begin(), array.begin() + static_cast<std::ptrdiff_t>(needed));
        EXPECT_EQ(ok_or_error(p.from_value(shortest)), "") << p.from_value(shortest);
        EXPECT_EQ(p.from_text(json_write(shortest)), p.from_value(shortest));
        Json short_by_one(array.begin(), array.begin() + static_cast<std::ptrdiff_t>(needed - 1));
        const std::string short_text = json_write(short_by_one);
        EXPECT_EQ(p.from_value(short_by_one), "error: " + length_message(p, needed - 1));
        EXPECT_EQ(p.from_text(short_text), "error: " + length_message(p, needed - 1) + " at line 1 column " +
                                               std::to_string(short_text.size() - 1));
    }

    // Neither object nor array: the record names itself.
    EXPECT_EQ(p.from_value(Json(5)), "error: invalid type: integer `5`, expected struct " + p.name);
    EXPECT_EQ(p.from_text(" 5"),
              "error: invalid type: integer `5`, expected struct " + p.name + " at line 1 column 2");
    EXPECT_EQ(p.from_value(Json("x")), "error: invalid type: string \"x\", expected struct " + p.name);

    for (const auto& f : p.fields) check_field(p, f, full);

    // A key given twice in text is refused at the second key.
    const std::string text = json_write(full);
    const std::string& key = p.fields.front().key;
    std::string twice = text.substr(0, text.size() - 1) + ",\"" + key + "\"";
    const std::size_t column = twice.size();
    twice += ":" + json_write(full[key]) + "}";
    EXPECT_EQ(p.from_text(twice),
              "error: duplicate field `" + key + "` at line 1 column " + std::to_string(column));
}

}  // namespace vam::test
