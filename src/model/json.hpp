#pragma once
// The JSON layer: one value model (nlohmann's ordered_json, so records keep their declared member
// order), our own text reader and writer (their messages and number layout are what the pages and
// stored files see), and typed conversion with the system's exact mismatch texts.
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "runtime/result.hpp"

namespace vam {

using Json = nlohmann::ordered_json;

// ---- Text reader (json_reader.cpp). Messages end with " at line L column C".
// Objects read from text keep their keys in ascending byte order.
Result<Json> json_parse_value(std::string_view text);
Result<Json> json_parse_value_bytes(const std::vector<std::uint8_t>& bytes);
Result<std::string> json_parse_string(std::string_view text);
Result<std::vector<std::string>> json_parse_vec_string(std::string_view text);

// ---- Writer (json_writer.cpp).
std::string json_write(const Json& v);                          // compact
std::string json_write_pretty(const Json& v);                   // two-blank indentation, ": " after keys
void json_write_escaped(std::string& out, std::string_view s);  // a quoted JSON string
std::string json_format_f64(double v);  // the written form of a 64-bit float ("null" when not finite)
std::string json_format_f32(float v);   // the written form of a 32-bit float
// The double nearest to a 32-bit float's shortest decimal (0.1f gives 0.1).
double json_f32_as_f64(float v);
// A 32-bit float as a Json value. The value model has one float type only, and a 32-bit field is
// laid out at its own width (1e13f is written 1e13, where the 64-bit 1e13 is 10000000000000.0), so
// the float travels as a tagged four-byte binary value: the writer writes it as a number, the
// typed readers take it as one.
Json json_f32(float v);
// The 32-bit float that json_f32 stored, or nothing for any other value.
std::optional<float> json_f32_value(const Json& v);

// ---- Typed conversion. Messages carry no position (the value was already parsed).
// The {found} part of a mismatch text: "null", "boolean `true`", "integer `5`",
// "floating point `5.5`", "string \"x\"", "sequence", "map".
std::string json_describe(const Json& v);
Err json_invalid_type(const Json& v, std::string_view wanted);
Err json_invalid_value(const Json& v, std::string_view wanted);

// Reader and writer of one type. Specialise for records (see model/record.hpp) and enums.
template <class T, class Enable = void>
struct JsonCodec;

template <class T>
Json to_json(const T& v) {
    return JsonCodec<T>::write(v);
}
template <class T>
Result<T> from_json(const Json& v) {
    return JsonCodec<T>::read(v);
}

template <>
struct JsonCodec<Json> {
    static Json write(const Json& v) { return v; }
    static Result<Json> read(const Json& v) { return v; }
};

template <>
struct JsonCodec<std::string> {
    static Json write(const std::string& v) { return v; }
    static Result<std::string> read(const Json& v) {
        if (!v.is_string()) return json_invalid_type(v, "a string");
        return v.get<std::string>();
    }
};

template <>
struct JsonCodec<bool> {
    static Json write(bool v) { return v; }
    static Result<bool> read(const Json& v) {
        if (!v.is_boolean()) return json_invalid_type(v, "a boolean");
        return v.get<bool>();
    }
};

template <class T>
constexpr const char* json_int_name() {
    if constexpr (std::is_same_v<T, std::uint8_t>)
        return "u8";
    else if constexpr (std::is_same_v<T, std::uint16_t>)
        return "u16";
    else if constexpr (std::is_same_v<T, std::uint32_t>)
        return "u32";
    else if constexpr (std::is_same_v<T, std::uint64_t>)
        return "u64";
    else if constexpr (std::is_same_v<T, std::int8_t>)
        return "i8";
    else if constexpr (std::is_same_v<T, std::int16_t>)
        return "i16";
    else if constexpr (std::is_same_v<T, std::int32_t>)
        return "i32";
    else
        return "i64";
}

template <class T>
struct JsonCodec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static Json write(T v) { return v; }
    static Result<T> read(const Json& v) {
        const char* name = json_int_name<T>();
        if (v.is_number_unsigned()) {
            auto u = v.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
                return json_invalid_value(v, name);
            return static_cast<T>(u);
        }
        if (v.is_number_integer()) {
            auto i = v.get<std::int64_t>();
            if (i < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
                (i >= 0 &&
                 static_cast<std::uint64_t>(i) > static_cast<std::uint64_t>(std::numeric_limits<T>::max())))
                return json_invalid_value(v, name);
            return static_cast<T>(i);
        }
        return json_invalid_type(v, name);
    }
};

template <>
struct JsonCodec<double> {
    static Json write(double v) { return v; }
    static Result<double> read(const Json& v) {
        if (auto f = json_f32_value(v)) return json_f32_as_f64(*f);
        if (!v.is_number()) return json_invalid_type(v, "f64");
        return v.get<double>();
    }
};

template <>
struct JsonCodec<float> {
    static Json write(float v) { return json_f32(v); }
    static Result<float> read(const Json& v) {
        if (auto f = json_f32_value(v)) return *f;
        if (!v.is_number()) return json_invalid_type(v, "f32");
        return static_cast<float>(v.get<double>());
    }
};

template <class T>
struct JsonCodec<std::optional<T>> {
    static Json write(const std::optional<T>& v) { return v ? JsonCodec<T>::write(*v) : Json(nullptr); }
    static Result<std::optional<T>> read(const Json& v) {
        if (v.is_null()) return std::optional<T>{};
        VAM_TRY(T inner, JsonCodec<T>::read(v));
        return std::optional<T>(std::move(inner));
    }
};

template <class T>
struct JsonCodec<std::vector<T>> {
    static Json write(const std::vector<T>& v) {
        Json a = Json::array();
        for (const auto& e : v) a.push_back(JsonCodec<T>::write(e));
        return a;
    }
    static Result<std::vector<T>> read(const Json& v) {
        if (!v.is_array()) return json_invalid_type(v, "a sequence");
        std::vector<T> out;
        out.reserve(v.size());
        for (const auto& e : v) {
            VAM_TRY(T x, JsonCodec<T>::read(e));
            out.push_back(std::move(x));
        }
        return out;
    }
};

// Maps are written with their keys in ascending byte order, as every run-time object is.
template <class V>
struct JsonCodec<std::map<std::string, V>> {
    static Json write(const std::map<std::string, V>& m) {
        Json o = Json::object();
        for (const auto& [k, v] : m) o[k] = JsonCodec<V>::write(v);
        return o;
    }
    static Result<std::map<std::string, V>> read(const Json& v) {
        if (!v.is_object()) return json_invalid_type(v, "a map");
        std::map<std::string, V> out;
        for (auto it = v.begin(); it != v.end(); ++it) {
            VAM_TRY(V x, JsonCodec<V>::read(it.value()));
            out.emplace(it.key(), std::move(x));
        }
        return out;
    }
};

// Enumerations without data: written as the variant's name; read from the name or from a one-key
// object whose value is null. `names` lists the variants in declaration order.
Result<std::size_t> json_read_unit_variant(const Json& v, const std::vector<std::string_view>& names);

// Returns a copy with every object's keys in ascending byte order (a run-time built JSON value).
Json json_sorted(const Json& v);

}  // namespace vam
