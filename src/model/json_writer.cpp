/*
 * Turns Json values into text and holds small helpers that build, look up, describe and reorder
 * them. json_write and json_write_pretty both run the recursive write_value, which hands strings
 * to json_write_escaped and floats to format_float. A 32-bit float travels as a tagged four-byte
 * binary value made by json_f32; the writer and the error messages recognise it through
 * json_f32_value and print its own short digits instead of those of a double. Refusals of a wrong
 * value take their wording from json_describe.
 */
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "model/json.hpp"
#include "model/json_values.hpp"

namespace vam {

namespace {

// Lays out the shortest round-trip digits of a float: plain digits while the point stays within
// `limit` places, a leading "0.000" down to `floor`, scientific notation beyond.
template <class F>
std::string format_float(F v, int limit, int floor) {
    // JSON has no spelling for infinity or NaN, so both become null and do not read back as
    // numbers.
    if (!std::isfinite(v)) return "null";
    if (v == 0) return std::signbit(v) ? "-0.0" : "0.0";
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string s(buf, res.ptr);
    std::string out;
    // The sign goes out first, so that the digit count n below covers digits alone.
    if (s[0] == '-') {
        out.push_back('-');
        s.erase(0, 1);
    }
    auto epos = s.find('e');
    std::string mant = s.substr(0, epos);
    int e = std::atoi(s.c_str() + epos + 1);
    std::string digits;
    for (char c : mant)
        if (c != '.') digits.push_back(c);
    // The value is `digits` times ten to the k, and p is the place of the point counted from the
    // first digit. 1234.5 arrives as 1.2345e+03: digits 12345, n = 5, e = 3, k = -1, p = 4, so the
    // second branch writes 1234, the point and 5.
    int n = static_cast<int>(digits.size());
    int k = e - (n - 1);
    int p = n + k;
    // A whole number keeps a ".0", so the text still shows a float: 1500 has digits 15, k = 2 and
    // p = 4, and gives 1500.0.
    if (k >= 0 && p <= limit) {
        out += digits;
        out.append(static_cast<std::size_t>(k), '0');
        out += ".0";
    } else if (p > 0 && p <= limit) {
        out += digits.substr(0, static_cast<std::size_t>(p));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(p));
    } else if (p > floor && p <= 0) {
        // 0.00123 has digits 123 and p = -2, so two zeros stand between the point and the digits.
        out += "0.";
        out.append(static_cast<std::size_t>(-p), '0');
        out += digits;
    } else {
        // One digit stands before the point, and p - 1 is e again, now without plus sign or
        // padding: 1.5e+20 comes out as 1.5e20.
        out += digits[0];
        if (n > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += std::to_string(p - 1);
    }
    return out;
}

// Appends v to `out`. An indent of 0 gives the compact form; otherwise it is the number of spaces
// per level. `depth` is the level of v itself: its children start their lines at depth + 1 and its
// closing bracket returns to depth.
void write_value(std::string& out, const Json& v, int indent, int depth) {
    auto newline = [&](int d) {
        out.push_back('\n');
        out.append(static_cast<std::size_t>(indent * d), ' ');
    };
    switch (v.type()) {
        case Json::value_t::null:
        case Json::value_t::discarded:
            out += "null";
            break;
        case Json::value_t::boolean:
            out += v.get<bool>() ? "true" : "false";
            break;
        case Json::value_t::number_unsigned:
            out += std::to_string(v.get<std::uint64_t>());
            break;
        case Json::value_t::number_integer:
            out += std::to_string(v.get<std::int64_t>());
            break;
        case Json::value_t::number_float:
            out += json_format_f64(v.get<double>());
            break;
        case Json::value_t::string:
            json_write_escaped(out, v.get_ref<const std::string&>());
            break;
        case Json::value_t::binary:
            // Only the form made by json_f32 has a number to show; other binary data has no JSON
            // spelling and becomes null.
            if (auto f = json_f32_value(v)) {
                out += json_format_f32(*f);
            } else {
                out += "null";
            }
            break;
        case Json::value_t::array: {
            // Answered early so that an empty array stays [] in the pretty form too, where the
            // code below would put a line break between the brackets.
            if (v.empty()) {
                out += "[]";
                break;
            }
            out.push_back('[');
            bool first = true;
            for (const auto& e : v) {
                if (!first) out.push_back(',');
                first = false;
                if (indent) newline(depth + 1);
                write_value(out, e, indent, depth + 1);
            }
            if (indent) newline(depth);
            out.push_back(']');
            break;
        }
        case Json::value_t::object: {
            if (v.empty()) {
                out += "{}";
                break;
            }
            out.push_back('{');
            bool first = true;
            for (auto it = v.begin(); it != v.end(); ++it) {
                if (!first) out.push_back(',');
                first = false;
                if (indent) newline(depth + 1);
                json_write_escaped(out, it.key());
                out += indent ? ": " : ":";
                write_value(out, it.value(), indent, depth + 1);
            }
            if (indent) newline(depth);
            out.push_back('}');
            break;
        }
    }
}

}  // namespace

std::string json_format_f64(double v) {
    return format_float(v, 16, -5);
}
// The bounds differ from those for a double: 1e12 is plain and 1e13 scientific, 0.000001 is plain
// and 1e-7 scientific.
std::string json_format_f32(float v) {
    return format_float(v, 13, -6);
}

namespace {
// Marks binary data as a 32-bit float. json_f32 sets it and json_f32_value demands it, so both
// must keep using this one constant.
constexpr std::uint8_t kF32Subtype = 0x32;
}  // namespace

// Stores the exact bits, lowest byte first whatever the machine's own order: 1.0f has the bits
// 0x3F800000 and becomes 00 00 80 3F.
Json json_f32(float v) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                                    static_cast<std::uint8_t>(bits >> 16),
                                    static_cast<std::uint8_t>(bits >> 24)};
    return Json::binary(std::move(bytes), kF32Subtype);
}

std::optional<float> json_f32_value(const Json& v) {
    if (!v.is_binary()) return std::nullopt;
    const auto& b = v.get_binary();
    // The size test also keeps the reads of b[0] to b[3] within the data.
    if (!b.has_subtype() || b.subtype() != kF32Subtype || b.size() != 4) return std::nullopt;
    const std::uint32_t bits = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                               static_cast<std::uint32_t>(b[2]) << 16 |
                               static_cast<std::uint32_t>(b[3]) << 24;
    float f = 0;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Goes through the shortest decimal text, so 0.1f becomes the double 0.1; a plain cast would give
// about 0.10000000149.
double json_f32_as_f64(float v) {
    if (!std::isfinite(v)) return static_cast<double>(v);
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    double d = 0;
    std::from_chars(buf, res.ptr, d);
    return d;
}

void json_write_escaped(std::string& out, std::string_view s) {
    static const char* hex = "0123456789abcdef";
    out.push_back('"');
    // Runs of bytes that need no escape are appended whole.
    std::size_t run = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and be taken
        // for control characters. As it is, UTF-8 sequences pass through unchanged.
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        // Flushes what came before the escaped byte, then starts the next run behind it. For a"b,
        // the a is appended at i = 1, run becomes 2, and the b follows after the loop.
        out.append(s, run, i - run);
        run = i + 1;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += "\\u00";
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 0xF]);
        }
    }
    out.append(s, run, s.size() - run);
    out.push_back('"');
}

Json strings_to_json_values(const std::vector<std::string>& texts) {
    // Starting from an explicit array makes an empty list [] rather than null.
    Json a = Json::array();
    for (const auto& t : texts) a.push_back(t);
    return a;
}

// The result points into `value`, so it must not outlive it or a change to that object.
const Json* json_member(const Json& value, const char* key) {
    if (!value.is_object()) return nullptr;
    auto it = value.find(key);
    return it == value.end() ? nullptr : &*it;
}

// Accepts a null pointer, so the result of json_member can be passed straight in. A float is
// refused even when whole, such as 3.0.
std::optional<std::int64_t> json_int64(const Json* value) {
    if (!value || !value->is_number_integer()) return std::nullopt;
    // is_number_integer holds for unsigned values too, and those can exceed the signed range:
    // 9223372036854775808 yields nothing instead of wrapping to a negative number.
    if (!value->is_number_unsigned()) return value->get<std::int64_t>();
    const std::uint64_t u = value->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
}

// Line breaks inside strings are escaped and none are added, so the result is a single line;
// write_pipe_request relies on this when it ends a request with "\n".
std::string json_write(const Json& v) {
    std::string out;
    write_value(out, v, 0, 0);
    return out;
}

std::string json_write_pretty(const Json& v) {
    std::string out;
    write_value(out, v, 2, 0);
    return out;
}

std::string json_describe(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
        case Json::value_t::number_unsigned:
            return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
        case Json::value_t::number_integer:
            return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
        case Json::value_t::number_float:
            return "floating point `" + json_format_f64(v.get<double>()) + "`";
        case Json::value_t::binary:
            if (auto f = json_f32_value(v)) return "floating point `" + json_format_f32(*f) + "`";
            return "null";
        case Json::value_t::string:
            return "string \"" + v.get<std::string>() + "\"";
        case Json::value_t::array:
            return "sequence";
        case Json::value_t::object:
            return "map";
        default:
            return "null";
    }
}

Err json_invalid_type(const Json& v, std::string_view wanted) {
    return err("invalid type: " + json_describe(v) + ", expected " + std::string(wanted));
}

Err json_invalid_value(const Json& v, std::string_view wanted) {
    return err("invalid value: " + json_describe(v) + ", expected " + std::string(wanted));
}

// Returns the index in `names` of the variant, given either as "copy" or as {"copy": null}. The
// order of `names` therefore fixes what callers get back.
Result<std::size_t> json_read_unit_variant(const Json& v, const std::vector<std::string_view>& names) {
    auto unknown = [&](const std::string& name) {
        std::string alts;
        if (names.size() == 1) {
            alts = "`" + std::string(names[0]) + "`";
        } else if (names.size() == 2) {
            alts = "`" + std::string(names[0]) + "` or `" + std::string(names[1]) + "`";
        } else {
            alts = "one of ";
            for (std::size_t i = 0; i < names.size(); ++i) {
                if (i) alts += ", ";
                alts += "`" + std::string(names[i]) + "`";
            }
        }
        return err("unknown variant `" + name + "`, expected " + alts);
    };
    auto find = [&](const std::string& name) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return i;
        return std::nullopt;
    };
    if (v.is_string()) {
        auto i = find(v.get<std::string>());
        if (!i) return unknown(v.get<std::string>());
        return *i;
    }
    if (v.is_object()) {
        // Checked before begin() is used, as an empty object has no first key. The key's name is
        // judged next and its value last, which decides the message when several are wrong.
        if (v.size() != 1) return json_invalid_value(v, "map with a single key");
        auto it = v.begin();
        auto i = find(it.key());
        if (!i) return unknown(it.key());
        if (!it.value().is_null()) return json_invalid_type(it.value(), "unit");
        return *i;
    }
    return json_invalid_type(v, "string or map");
}

// Sorts object keys by byte order at every level; arrays keep their order, and scalars are
// returned as they are.
Json json_sorted(const Json& v) {
    if (v.is_array()) {
        Json a = Json::array();
        for (const auto& e : v) a.push_back(json_sorted(e));
        return a;
    }
    if (!v.is_object()) return v;
    // The map does the sorting and holds pointers into v, so values are not copied until they are
    // rebuilt.
    std::map<std::string, const Json*> keys;
    for (auto it = v.begin(); it != v.end(); ++it) keys[it.key()] = &it.value();
    Json o = Json::object();
    for (const auto& [k, val] : keys) o[k] = json_sorted(*val);
    return o;
}

}  // namespace vam
