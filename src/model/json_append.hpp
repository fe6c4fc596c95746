#pragma once
// Writes a typed value's compact JSON text straight into a string, without building the value
// model first. The text is the one json_write(JsonCodec<T>::write(v)) gives, byte for byte: records
// keep their field order and kSkipIfNone rule, and any type without a direct form here (floats,
// enumerations, types with their own codec) is written through its codec as before.
#include <charconv>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "model/record.hpp"

namespace vam {

template <class T>
void json_append(std::string& out, const T& v);

namespace detail {

// A record written by the generic record codec, not by a codec of its own.
template <class T>
constexpr bool is_plain_record() {
    if constexpr (requires { RecordInfo<T>::name; })
        return std::is_base_of_v<RecordCodec<T>, JsonCodec<T>>;
    else
        return false;
}

}  // namespace detail

template <class T>
void json_append(std::string& out, const T& v) {
    if constexpr (std::is_same_v<T, bool>) {
        out += v ? "true" : "false";
    } else if constexpr (std::is_integral_v<T>) {
        char digits[24];
        out.append(digits, std::to_chars(digits, digits + sizeof digits, v).ptr);
    } else if constexpr (std::is_same_v<T, std::string>) {
        json_write_escaped(out, v);
    } else if constexpr (std::is_same_v<T, Json>) {
        out += json_write(v);
    } else if constexpr (is_optional<T>::value) {
        if (v) {
            json_append(out, *v);
        } else {
            out += "null";
        }
    } else if constexpr (is_vector<T>::value) {
        out.push_back('[');
        const std::size_t start = out.size();
        bool first = true;
        for (const auto& e : v) {
            if (!first) out.push_back(',');
            // Named, so that a std::vector<bool> element is read as a bool.
            json_append<typename T::value_type>(out, e);
            // A long list grows its text once, to about its first element's length each, rather
            // than doubling (and copying) it many times.
            if (first && v.size() > 8)
                out.reserve(out.size() + (out.size() - start + 1) * (v.size() - 1) * 5 / 4);
            first = false;
        }
        out.push_back(']');
    } else if constexpr (is_string_map<T>::value) {
        out.push_back('{');
        bool first = true;
        for (const auto& [k, e] : v) {
            if (!first) out.push_back(',');
            first = false;
            json_write_escaped(out, k);
            out.push_back(':');
            json_append(out, e);
        }
        out.push_back('}');
    } else if constexpr (detail::is_plain_record<T>()) {
        RecordCodec<T>::append_text(out, v);
    } else {
        out += json_write(JsonCodec<T>::write(v));
    }
}

// The compact text of a typed value.
template <class T>
std::string json_write_typed(const T& v) {
    std::string out;
    json_append(out, v);
    return out;
}

}  // namespace vam
