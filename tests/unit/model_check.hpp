#pragma once
// One check of a record through its description: a fixture in the exact written shape is read
// and written back unchanged, from a parsed value and from text, in object and array form; and
// each field kind keeps its rules (absent / null) in the record's real context.
#include <gtest/gtest.h>

#include <string>

#include "model/record.hpp"

namespace vam::test {

template <class T>
Json full_object(const T& r) {
    Json o = Json::object();
    detail::for_each_indexed(RecordInfo<T>::fields(), [&](const auto& f, std::size_t) {
        using M = std::decay_t<decltype(r.*(f.member))>;
        o[f.key] = JsonCodec<M>::write(r.*(f.member));
    });
    return o;
}

template <class T>
Json array_form(const T& r) {
    Json a = Json::array();
    detail::for_each_indexed(RecordInfo<T>::fields(), [&](const auto& f, std::size_t) {
        using M = std::decay_t<decltype(r.*(f.member))>;
        a.push_back(JsonCodec<M>::write(r.*(f.member)));
    });
    return a;
}

template <class T>
void check_record(const std::string& fixture) {
    const std::string name = RecordInfo<T>::name;
    SCOPED_TRACE(name + " " + fixture);
    auto r = from_json<T>(Json::parse(fixture));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(json_write(to_json(*r)), fixture);
    auto t = json_read_text<T>(fixture);
    ASSERT_TRUE(t.ok()) << t.error();
    EXPECT_TRUE(*t == *r);

    Json arr = array_form(*r);
    const std::size_t m = arr.size();
    auto a = from_json<T>(arr);
    ASSERT_TRUE(a.ok()) << a.error();
    EXPECT_TRUE(*a == *r);
    auto at = json_read_text<T>(json_write(arr));
    ASSERT_TRUE(at.ok()) << at.error();
    EXPECT_TRUE(*at == *r);
    arr.push_back(1);
    EXPECT_EQ(from_json<T>(arr).error(),
              "invalid length " + std::to_string(m + 1) + ", expected fewer elements in array");
    std::string long_text = json_write(arr);
    EXPECT_EQ(json_read_text<T>(long_text).error(),
              "trailing characters at line 1 column " + std::to_string(long_text.size() - 1));

    EXPECT_EQ(from_json<T>(Json(5)).error(), "invalid type: integer `5`, expected struct " + name);
    EXPECT_EQ(json_read_text<T>(" 5").error(),
              "invalid type: integer `5`, expected struct " + name + " at line 1 column 2");

    const Json full = full_object(*r);
    detail::for_each_indexed(RecordInfo<T>::fields(), [&](const auto& f, std::size_t) {
        using M = std::decay_t<decltype((*r).*(f.member))>;
        SCOPED_TRACE(f.key);
        const bool optional = is_optional<M>::value;
        Json without = full;
        without.erase(f.key);
        auto w = from_json<T>(without);
        if (optional || f.make_default)
            EXPECT_TRUE(w.ok()) << w.error();
        else
            EXPECT_EQ(w.error(), std::string("missing field `") + f.key + "`");
        Json with_null = full;
        with_null[f.key] = nullptr;
        auto n = from_json<T>(with_null);
        if (optional || std::is_same_v<M, Json>)
            EXPECT_TRUE(n.ok()) << n.error();
        else
            EXPECT_EQ(n.error().rfind("invalid type: null, expected ", 0), 0u) << n.error();
    });

    // A key given twice in text is refused at the second key.
    std::string text = json_write(full);
    const std::string key = std::get<0>(RecordInfo<T>::fields()).key;
    std::string twice = text.substr(0, text.size() - 1) + ",\"" + key + "\"";
    const std::size_t column = twice.size();
    twice += ":" + json_write(full[key]) + "}";
    EXPECT_EQ(json_read_text<T>(twice).error(),
              "duplicate field `" + key + "` at line 1 column " + std::to_string(column));
}

}  // namespace vam::test
