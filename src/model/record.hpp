#pragma once
// Describe a record's fields once; its JSON reader and writer follow from that description, so
// the rules for required, optional and defaulted fields hold for every record alike.
//
//   struct Profile { std::string uuid; std::optional<std::string> map; int port = 7777; };
//   VAM_RECORD(Profile, "Profile",
//              VAM_FIELD(uuid),                                  // required, key = member name
//              vam::field("map", &Profile::map),                 // std::optional: absent or null -> none
//              vam::field("port", &Profile::port, vam::kDefault),// absent -> the member's default value
//              vam::field("maxPlayers", &Profile::max, vam::with_default(70)),
//              vam::field("banner", "image_url", &Profile::banner)) // read under one key, written under
//              another
//
// Writing puts the members in the order given; an absent optional is written as null unless the
// field is marked kSkipIfNone. Reading accepts an object or an array of the fields in order:
// - object: members in any order, unknown keys ignored; at the end every field not given takes its
//   default, or no value when optional, or fails with "missing field `key`" (first in field order);
// - array: positions in field order; a position past the end takes the field's default when it has
//   one (an optional field marked kDefault then holds no value), else fails with the length message;
//   values to spare fail.
// Read from text (json_read_text), a key given twice fails with "duplicate field `key`" and every
// message carries its position.
#include <array>
#include <cstring>
#include <functional>
#include <string_view>
#include <tuple>
#include <utility>

#include "model/json.hpp"
#include "model/json_text.hpp"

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
    const char* key;        // the key read
    const char* write_key;  // the key written (usually the same)
    M R::*member;
    unsigned flags;
    std::function<M()> make_default;  // set when the field has a default
};

template <class R, class M>
FieldDesc<R, M> field(const char* key, M R::*member, unsigned flags = kRequired) {
    FieldDesc<R, M> f{key, key, member, flags, nullptr};
    if (flags & kDefault) f.make_default = [member] { return R{}.*member; };
    return f;
}
template <class R, class M, class V>
FieldDesc<R, M> field(const char* key, M R::*member, WithDefault<V> d, unsigned flags = kDefault) {
    return FieldDesc<R, M>{key, key, member, flags | kDefault, [v = M(d.value)] { return v; }};
}
// A field read under one key and written under another.
template <class R, class M>
FieldDesc<R, M> field(const char* read_key, const char* write_key, M R::*member, unsigned flags = kRequired) {
    auto f = field(read_key, member, flags);
    f.write_key = write_key;
    return f;
}

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class R>
struct RecordInfo;  // specialised by VAM_RECORD

namespace detail {

template <class Tuple, class Fn>
void for_each_indexed(const Tuple& t, Fn&& fn) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (fn(std::get<I>(t), I), ...);
    }
    (std::make_index_sequence<std::tuple_size_v<Tuple>>{});
}

// Calls fn(field, index) for the field read under `key`; false when there is none.
template <class Tuple, class Fn>
bool with_field_named(const Tuple& t, std::string_view key, Fn&& fn) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return ((key == std::get<I>(t).key ? (fn(std::get<I>(t), I), true) : false) || ...);
    }
    (std::make_index_sequence<std::tuple_size_v<Tuple>>{});
}

}  // namespace detail

template <class R>
struct RecordCodec {
    static Json write(const R& r) {
        Json o = Json::object();
        std::apply([&](const auto&... f) { (write_field(o, r, f), ...); }, RecordInfo<R>::fields());
        return o;
    }

    static Result<R> read(const Json& v) {
        if (v.is_object()) return read_object(v);
        if (v.is_array()) return read_array(v);
        return json_invalid_type(v, std::string("struct ") + RecordInfo<R>::name);
    }

    static Result<R> read_text(JsonTextCursor& c) {
        c.skip_ws();
        if (c.peek() == '{') return read_text_object(c);
        if (c.peek() == '[') return read_text_array(c);
        return c.refuse(std::string("struct ") + RecordInfo<R>::name);
    }

  private:
    using Fields = std::decay_t<decltype(RecordInfo<R>::fields())>;
    static constexpr std::size_t kCount = std::tuple_size_v<Fields>;
    using SetFlags = std::array<bool, kCount>;

    template <class F>
    using member_t = std::decay_t<decltype(std::declval<R&>().*(std::declval<F>().member))>;

    template <class F>
    static void write_field(Json& o, const R& r, const F& f) {
        const auto& value = r.*(f.member);
        using M = std::decay_t<decltype(value)>;
        if constexpr (is_optional<M>::value) {
            if ((f.flags & kSkipIfNone) && !value) return;
        }
        o[f.write_key] = JsonCodec<M>::write(value);
    }

    static std::string short_array(std::size_t n) {
        return "invalid length " + std::to_string(n) + ", expected struct " + RecordInfo<R>::name + " with " +
               std::to_string(kCount) + (kCount == 1 ? " element" : " elements");
    }

    // Keeps a value read for field `f`, or the failure in `st`; true when kept.
    template <class F, class M>
    static bool store(R& r, const F& f, Result<M> res, Status& st) {
        if (!res.ok()) {
            st = err(res.take_error());
            return false;
        }
        r.*(f.member) = std::move(res).value();
        return true;
    }

    // Gives field `f` its default; false when it has none.
    template <class F>
    static bool take_default(R& r, const F& f) {
        if (!f.make_default) return false;
        r.*(f.member) = f.make_default();
        return true;
    }

    // Fields that the object did not give: default, no value, or the first missing one's name.
    static Status complete(R& r, const SetFlags& set) {
        const char* missing = nullptr;
        detail::for_each_indexed(RecordInfo<R>::fields(), [&](const auto& f, std::size_t i) {
            if (set[i] || missing) return;
            using M = member_t<decltype(f)>;
            if (take_default(r, f)) return;
            if constexpr (is_optional<M>::value)
                r.*(f.member) = std::nullopt;
            else
                missing = f.key;
        });
        if (missing) return err(std::string("missing field `") + missing + "`");
        return {};
    }

    static Result<R> read_object(const Json& o) {
        R r{};
        SetFlags set{};
        for (auto it = o.begin(); it != o.end(); ++it) {
            Status st;
            detail::with_field_named(RecordInfo<R>::fields(), it.key(), [&](const auto& f, std::size_t i) {
                set[i] = store(r, f, JsonCodec<member_t<decltype(f)>>::read(it.value()), st);
            });
            if (!st.ok()) return err(st.take_error());
        }
        VAM_TRY_VOID(complete(r, set));
        return r;
    }

    static Result<R> read_array(const Json& a) {
        R r{};
        Status st;
        detail::for_each_indexed(RecordInfo<R>::fields(), [&](const auto& f, std::size_t i) {
            if (!st.ok()) return;
            if (i >= a.size()) {
                if (!take_default(r, f)) st = err(short_array(i));
                return;
            }
            store(r, f, JsonCodec<member_t<decltype(f)>>::read(a[i]), st);
        });
        if (!st.ok()) return err(st.take_error());
        if (a.size() > kCount)
            return err("invalid length " + std::to_string(a.size()) + ", expected fewer elements in array");
        return r;
    }

    static Result<R> read_text_object(JsonTextCursor& c) {
        c.bump();  // {
        R r{};
        SetFlags set{};
        for (bool first = true;; first = false) {
            c.skip_ws();
            if (c.peek() == '}') break;
            if (!first) c.bump();  // the comma
            VAM_TRY(std::string key, c.take_string());
            Status st;
            bool known =
                detail::with_field_named(RecordInfo<R>::fields(), key, [&](const auto& f, std::size_t i) {
                    if (set[i]) {
                        st = c.error_here("duplicate field `" + key + "`");
                        return;
                    }
                    c.expect(':');
                    set[i] = store(r, f, TextCodec<member_t<decltype(f)>>::read_text(c), st);
                });
            if (!st.ok()) return err(st.take_error());
            if (!known) {
                c.expect(':');
                c.skip_value();
            }
        }
        auto done = complete(r, set);
        if (!done.ok()) return c.error_here(done.error());
        c.bump();  // }
        return r;
    }

    static Result<R> read_text_array(JsonTextCursor& c) {
        c.bump();  // [
        R r{};
        Status st;
        bool ended = false;
        detail::for_each_indexed(RecordInfo<R>::fields(), [&](const auto& f, std::size_t i) {
            if (!st.ok()) return;
            if (!ended) {
                c.skip_ws();
                if (c.peek() == ']') {
                    ended = true;
                } else if (i > 0) {
                    c.bump();  // the comma
                }
            }
            if (ended) {
                if (!take_default(r, f)) st = c.error_here(short_array(i));
                return;
            }
            store(r, f, TextCodec<member_t<decltype(f)>>::read_text(c), st);
        });
        if (!st.ok()) return err(st.take_error());
        c.skip_ws();
        if (c.peek() != ']') {
            c.bump();  // the comma before the value to spare
            c.skip_ws();
            return c.error_at_next(c.peek() == ']' ? "trailing comma" : "trailing characters");
        }
        c.bump();  // ]
        return r;
    }
};

// Unit enumerations: written as the variant's name, read from it or from {"Name": null}.
template <class E>
struct EnumInfo;  // specialised by VAM_ENUM

template <class E>
struct EnumCodec {
    static Json write(E e) { return std::string(EnumInfo<E>::names()[static_cast<std::size_t>(e)]); }

    static Result<E> read(const Json& v) {
        if constexpr (has_other()) {
            // Any name outside the list reads as the catch-all variant.
            if (v.is_string()) return lookup(v.get_ref<const std::string&>());
            if (v.is_object() && v.size() == 1) {
                if (!v.begin().value().is_null()) return json_invalid_type(v.begin().value(), "unit");
                return lookup(v.begin().key());
            }
        }
        VAM_TRY(std::size_t i, json_read_unit_variant(v, EnumInfo<E>::names()));
        return static_cast<E>(i);
    }

    // From text: a string, or an object with one key and null; any other value is not a variant.
    static Result<E> read_text(JsonTextCursor& c) {
        c.skip_ws();
        if (c.peek() == '"') return read_text_name(c);
        if (c.peek() != '{') return c.error_at_next("expected value");
        c.bump();
        c.skip_ws();
        if (c.peek() != '"') return c.error_at_next("expected value");
        VAM_TRY(E e, read_text_name(c));
        c.expect(':');
        c.skip_ws();
        if (c.peek() == 'n')
            c.skip_value();
        else
            return c.refuse("unit");
        c.skip_ws();
        if (c.peek() != '}') return c.error_here("expected value");
        c.bump();
        return e;
    }

  private:
    static constexpr bool has_other() {
        return requires {
            EnumInfo<E>::other;
        };
    }

    static Result<E> lookup(const std::string& name) {
        const auto& names = EnumInfo<E>::names();
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return static_cast<E>(i);
        if constexpr (has_other()) {
            return EnumInfo<E>::other;
        } else {
            VAM_TRY(std::size_t i, json_read_unit_variant(Json(name), names));
            return static_cast<E>(i);
        }
    }

    static Result<E> read_text_name(JsonTextCursor& c) {
        VAM_TRY(std::string name, c.take_string());
        auto e = lookup(name);
        if (!e.ok()) return c.error_here(e.error());
        return e;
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
        using Self = Type;                                      \
        static constexpr const char* name = Name;               \
        static const auto& fields() {                           \
            static const auto f = std::make_tuple(__VA_ARGS__); \
            return f;                                           \
        }                                                       \
    };                                                          \
    template <>                                                 \
    struct vam::JsonCodec<Type> : vam::RecordCodec<Type> {}

// A field inside VAM_RECORD whose key is the member's own name:
//   VAM_FIELD(uuid), VAM_FIELD(port, vam::kDefault), VAM_FIELD(max, vam::with_default(70))
#define VAM_FIELD(member, ...) ::vam::field(#member, &Self::member __VA_OPT__(, ) __VA_ARGS__)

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

// As VAM_ENUM, for an enumeration whose variant `Other` stands for every name not listed.
#define VAM_ENUM_WITH_OTHER(Type, Other, ...)                          \
    template <>                                                        \
    struct vam::EnumInfo<Type> {                                       \
        static constexpr Type other = Other;                           \
        static const std::vector<std::string_view>& names() {          \
            static const std::vector<std::string_view> n{__VA_ARGS__}; \
            return n;                                                  \
        }                                                              \
    };                                                                 \
    template <>                                                        \
    struct vam::JsonCodec<Type> : vam::EnumCodec<Type> {}
