#pragma once
// Describe a record's fields once; its JSON reader and writer follow from that description, so
// the rules for required, optional and defaulted fields hold for every record alike.
//
//   struct Profile { std::string uuid; std::optional<std::string> map; int port = 7777; };
//   VAM_RECORD(Profile, "Profile",
//              vam::field("uuid", &Profile::uuid),               // required
//              vam::field("map", &Profile::map),                 // std::optional: absent or null -> none
//              vam::field("port", &Profile::port, vam::kDefault),// absent -> the member's default value
//              vam::field("maxPlayers", &Profile::max, vam::with_default(70)))
//
// Writing puts the members in the order given; an absent optional is written as null unless the
// field is marked kSkipIfNone. Reading accepts an object (unknown keys ignored) or an array of the
// fields in order.
#include <functional>
#include <tuple>
#include <utility>

#include "model/json.hpp"

namespace vam {

enum FieldFlags : unsigned {
    kRequired = 0,
    kDefault = 1,     // absent: the value of a default-constructed record's member
    kSkipIfNone = 2,  // optional field left out of the written object when it holds no value
};

template <class V>
struct WithDefault {
    V value;
};
template <class V>
WithDefault<V> with_default(V v) {
    return {std::move(v)};
}

template <class R, class M>
struct FieldDesc {
    const char* key;
    M R::*member;
    unsigned flags;
    std::function<M()> make_default;  // set when the field has a default
};

template <class R, class M>
FieldDesc<R, M> field(const char* key, M R::*member, unsigned flags = kRequired) {
    FieldDesc<R, M> f{key, member, flags, nullptr};
    if (flags & kDefault) f.make_default = [member] { return R{}.*member; };
    return f;
}
template <class R, class M, class V>
FieldDesc<R, M> field(const char* key, M R::*member, WithDefault<V> d, unsigned flags = kDefault) {
    return FieldDesc<R, M>{key, member, flags | kDefault, [v = M(d.value)] { return v; }};
}

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class R>
struct RecordInfo;  // specialised by VAM_RECORD

template <class R>
struct RecordCodec {
    static Json write(const R& r) {
        Json o = Json::object();
        std::apply([&](const auto&... f) { (write_field(o, r, f), ...); }, RecordInfo<R>::fields());
        return o;
    }

    static Result<R> read(const Json& v) {
        R r{};
        const auto& fields = RecordInfo<R>::fields();
        constexpr std::size_t m = std::tuple_size_v<std::decay_t<decltype(RecordInfo<R>::fields())>>;
        std::string error;
        if (v.is_object()) {
            std::apply([&](const auto&... f) { (void)(read_member(v, r, f, error) && ...); }, fields);
        } else if (v.is_array()) {
            std::size_t index = 0;
            std::apply([&](const auto&... f) { (void)(read_element(v, r, f, index++, error) && ...); },
                       fields);
            if (error.empty() && v.size() > m)
                error = "invalid length " + std::to_string(v.size()) + ", expected fewer elements in array";
        } else {
            return json_invalid_type(v, std::string("struct ") + RecordInfo<R>::name);
        }
        if (!error.empty()) return err(std::move(error));
        return r;
    }

  private:
    template <class F>
    static void write_field(Json& o, const R& r, const F& f) {
        const auto& value = r.*(f.member);
        using M = std::decay_t<decltype(value)>;
        if constexpr (is_optional<M>::value) {
            if ((f.flags & kSkipIfNone) && !value) return;
        }
        o[f.key] = JsonCodec<M>::write(value);
    }

    template <class F>
    static bool read_member(const Json& o, R& r, const F& f, std::string& error) {
        using M = std::decay_t<decltype(r.*(f.member))>;
        auto it = o.find(f.key);
        if (it == o.end()) {
            if (f.make_default) {
                r.*(f.member) = f.make_default();
                return true;
            }
            if constexpr (is_optional<M>::value) {
                r.*(f.member) = std::nullopt;
                return true;
            }
            error = std::string("missing field `") + f.key + "`";
            return false;
        }
        auto res = JsonCodec<M>::read(*it);
        if (!res.ok()) {
            error = res.take_error();
            return false;
        }
        r.*(f.member) = std::move(res).value();
        return true;
    }

    template <class F>
    static bool read_element(const Json& a, R& r, const F& f, std::size_t index, std::string& error) {
        using M = std::decay_t<decltype(r.*(f.member))>;
        if (index >= a.size()) {
            if (f.make_default) {
                r.*(f.member) = f.make_default();
                return true;
            }
            constexpr std::size_t m = std::tuple_size_v<std::decay_t<decltype(RecordInfo<R>::fields())>>;
            error = "invalid length " + std::to_string(a.size()) + ", expected struct " +
                    RecordInfo<R>::name + " with " + std::to_string(m) + (m == 1 ? " element" : " elements");
            return false;
        }
        auto res = JsonCodec<M>::read(a[index]);
        if (!res.ok()) {
            error = res.take_error();
            return false;
        }
        r.*(f.member) = std::move(res).value();
        return true;
    }
};

// Unit enumerations: written as the variant's name, read from it or from {"Name": null}.
template <class E>
struct EnumInfo;  // specialised by VAM_ENUM

template <class E>
struct EnumCodec {
    static Json write(E e) { return std::string(EnumInfo<E>::names()[static_cast<std::size_t>(e)]); }
    static Result<E> read(const Json& v) {
        VAM_TRY(std::size_t i, json_read_unit_variant(v, EnumInfo<E>::names()));
        return static_cast<E>(i);
    }
};

template <class E>
std::string_view enum_name(E e) {
    return EnumInfo<E>::names()[static_cast<std::size_t>(e)];
}

}  // namespace vam

// Use at namespace scope (outside any namespace), after the struct's definition.
#define VAM_RECORD(Type, Name, ...)                             \
    template <>                                                 \
    struct vam::RecordInfo<Type> {                              \
        static constexpr const char* name = Name;               \
        static const auto& fields() {                           \
            static const auto f = std::make_tuple(__VA_ARGS__); \
            return f;                                           \
        }                                                       \
    };                                                          \
    template <>                                                 \
    struct vam::JsonCodec<Type> : vam::RecordCodec<Type> {}

// Variants in declaration order, starting at 0.
#define VAM_ENUM(Type, ...)                                            \
    template <>                                                        \
    struct vam::EnumInfo<Type> {                                       \
        static const std::vector<std::string_view>& names() {          \
            static const std::vector<std::string_view> n{__VA_ARGS__}; \
            return n;                                                  \
        }                                                              \
    };                                                                 \
    template <>                                                        \
    struct vam::JsonCodec<Type> : vam::EnumCodec<Type> {}
