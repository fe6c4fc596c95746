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
//
// Build time: a record's codec is a lot of code. Records used in many places are compiled once:
// the header declares them with VAM_RECORD_EXTERN (or VAM_ENUM_EXTERN) after their VAM_RECORD, and
// one source file instantiates them with VAM_RECORD_INSTANTIATE. The member functions below are
// defined outside their classes so that an extern declaration keeps every other file from
// compiling them again; records without it are compiled where they are used, as before.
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
template <class T>
struct unwrap_optional {
    using type = T;
};
template <class T>
struct unwrap_optional<std::optional<T>> {
    using type = T;
};

template <class R>
struct RecordInfo;  // specialised by VAM_RECORD
template <class E>
struct EnumInfo;  // specialised by VAM_ENUM

// ---- The description as data: what each field accepts, for checks and tools that walk every
// record without knowing its type.
enum class FieldKind {
    Required,   // absent: "missing field"; null refused (unless the field takes any JSON value)
    Optional,   // absent or null: no value
    Defaulted,  // absent: the default; null refused
};

struct FieldInfo {
    std::string key;        // read under this key
    std::string write_key;  // written under this key
    FieldKind kind = FieldKind::Required;
    bool array_default = false;  // the array form may end before this position
    bool skip_if_none = false;   // left out of the written object when it holds no value
    // The {wanted} of the type message ("a string", "i32", "struct Name", ...); empty when the
    // field takes any JSON value, null included.
    std::string wanted;
    // For an enumeration: its variant names, and whether a name outside them is still read.
    std::vector<std::string> variants;
    bool any_variant = false;
};

template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {};
template <class T>
struct is_string_map : std::false_type {};
template <class V>
struct is_string_map<std::map<std::string, V>> : std::true_type {};

// The {wanted} text of a type's mismatch message, as its reader words it.
template <class M>
std::string json_wanted() {
    if constexpr (is_optional<M>::value)
        return json_wanted<typename M::value_type>();
    else if constexpr (std::is_same_v<M, Json>)
        return "";
    else if constexpr (std::is_same_v<M, std::string>)
        return "a string";
    else if constexpr (std::is_same_v<M, bool>)
        return "a boolean";
    else if constexpr (std::is_integral_v<M>)
        return json_int_name<M>();
    else if constexpr (std::is_same_v<M, double>)
        return "f64";
    else if constexpr (std::is_same_v<M, float>)
        return "f32";
    else if constexpr (is_vector<M>::value)
        return "a sequence";
    else if constexpr (is_string_map<M>::value)
        return "a map";
    else if constexpr (requires { RecordInfo<M>::name; })
        return std::string("struct ") + RecordInfo<M>::name;
    else if constexpr (requires { EnumInfo<M>::names(); })
        return "string or map";
    else
        return "";
}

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
    static Json write(const R& r);
    static Result<R> read(const Json& v);
    static Result<R> read_text(JsonTextCursor& c);
    // A whole text holding one record (json_read_text).
    static Result<R> read_document(std::string_view text);
    // The fields in declaration order.
    static std::vector<FieldInfo> field_info();
    // The record's compact JSON text, appended (json_write_typed; defined in json_append.hpp, so
    // that an extern record's text writer is compiled once too).
    static void append_text(std::string& out, const R& r);

  private:
    // Computed inside the member functions only: nothing at class scope may need the field list,
    // so a file that merely uses an extern record never compiles its description.
    template <class Self = R>
    static constexpr std::size_t count() {
        return std::tuple_size_v<std::decay_t<decltype(RecordInfo<Self>::fields())>>;
    }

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
        constexpr std::size_t m = count();
        return "invalid length " + std::to_string(n) + ", expected struct " + RecordInfo<R>::name + " with " +
               std::to_string(m) + (m == 1 ? " element" : " elements");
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

    static Status complete(R& r, const bool* set);
    static Result<R> read_object(const Json& o);
    static Result<R> read_array(const Json& a);
    static Result<R> read_text_object(JsonTextCursor& c);
    static Result<R> read_text_array(JsonTextCursor& c);
};

template <class R>
Json RecordCodec<R>::write(const R& r) {
    Json o = Json::object();
    std::apply([&](const auto&... f) { (write_field(o, r, f), ...); }, RecordInfo<R>::fields());
    return o;
}

template <class R>
Result<R> RecordCodec<R>::read(const Json& v) {
    if (v.is_object()) return read_object(v);
    if (v.is_array()) return read_array(v);
    return json_invalid_type(v, std::string("struct ") + RecordInfo<R>::name);
}

template <class R>
Result<R> RecordCodec<R>::read_text(JsonTextCursor& c) {
    c.skip_ws();
    if (c.peek() == '{') return read_text_object(c);
    if (c.peek() == '[') return read_text_array(c);
    return c.refuse(std::string("struct ") + RecordInfo<R>::name);
}

template <class R>
Result<R> RecordCodec<R>::read_document(std::string_view text) {
    return json_read_text_whole<R>(text);
}

template <class R>
std::vector<FieldInfo> RecordCodec<R>::field_info() {
    std::vector<FieldInfo> out;
    out.reserve(count());
    detail::for_each_indexed(RecordInfo<R>::fields(), [&](const auto& f, std::size_t) {
        using M = member_t<decltype(f)>;
        FieldInfo i;
        i.key = f.key;
        i.write_key = f.write_key;
        i.array_default = static_cast<bool>(f.make_default);
        i.kind = is_optional<M>::value ? FieldKind::Optional
                 : f.make_default      ? FieldKind::Defaulted
                                       : FieldKind::Required;
        i.skip_if_none = (f.flags & kSkipIfNone) != 0;
        i.wanted = json_wanted<M>();
        using V = typename unwrap_optional<M>::type;
        if constexpr (requires { EnumInfo<V>::names(); }) {
            for (auto n : EnumInfo<V>::names()) i.variants.emplace_back(n);
            i.any_variant = requires {
                EnumInfo<V>::other;
            };
        }
        out.push_back(std::move(i));
    });
    return out;
}

// Fields that the object did not give: default, no value, or the first missing one's name.
template <class R>
Status RecordCodec<R>::complete(R& r, const bool* set) {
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

template <class R>
Result<R> RecordCodec<R>::read_object(const Json& o) {
    R r{};
    std::array<bool, count()> set{};
    for (auto it = o.begin(); it != o.end(); ++it) {
        Status st;
        detail::with_field_named(RecordInfo<R>::fields(), it.key(), [&](const auto& f, std::size_t i) {
            set[i] = store(r, f, JsonCodec<member_t<decltype(f)>>::read(it.value()), st);
        });
        if (!st.ok()) return err(st.take_error());
    }
    VAM_TRY_VOID(complete(r, set.data()));
    return r;
}

template <class R>
Result<R> RecordCodec<R>::read_array(const Json& a) {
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
    if (a.size() > count())
        return err("invalid length " + std::to_string(a.size()) + ", expected fewer elements in array");
    return r;
}

template <class R>
Result<R> RecordCodec<R>::read_text_object(JsonTextCursor& c) {
    c.bump();  // {
    R r{};
    std::array<bool, count()> set{};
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
    auto done = complete(r, set.data());
    if (!done.ok()) return c.error_here(done.error());
    c.bump();  // }
    return r;
}

template <class R>
Result<R> RecordCodec<R>::read_text_array(JsonTextCursor& c) {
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

// Unit enumerations: written as the variant's name, read from it or from {"Name": null}.
template <class E>
struct EnumCodec {
    static Json write(E e);
    static Result<E> read(const Json& v);
    // From text: a string, or an object with one key and null; any other value is not a variant.
    static Result<E> read_text(JsonTextCursor& c);
    static Result<E> read_document(std::string_view text);

  private:
    static constexpr bool has_other() {
        return requires {
            EnumInfo<E>::other;
        };
    }
    static Result<E> lookup(const std::string& name);
    static Result<E> read_text_name(JsonTextCursor& c);
};

template <class E>
Json EnumCodec<E>::write(E e) {
    return std::string(EnumInfo<E>::names()[static_cast<std::size_t>(e)]);
}

template <class E>
Result<E> EnumCodec<E>::read(const Json& v) {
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

template <class E>
Result<E> EnumCodec<E>::read_text(JsonTextCursor& c) {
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

template <class E>
Result<E> EnumCodec<E>::read_document(std::string_view text) {
    return json_read_text_whole<E>(text);
}

template <class E>
Result<E> EnumCodec<E>::lookup(const std::string& name) {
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

template <class E>
Result<E> EnumCodec<E>::read_text_name(JsonTextCursor& c) {
    VAM_TRY(std::string name, c.take_string());
    auto e = lookup(name);
    if (!e.ok()) return c.error_here(e.error());
    return e;
}

template <class E>
std::string_view enum_name(E e) {
    return EnumInfo<E>::names()[static_cast<std::size_t>(e)];
}

// A list of record types, joined with +: decltype(RecordList<A>{} + RecordList<B, C>{}).
template <class... T>
struct RecordList {};
template <class... A, class... B>
RecordList<A..., B...> operator+(RecordList<A...>, RecordList<B...>);

}  // namespace vam

// Use at namespace scope (outside any namespace), after the struct's definition.
// The field list is a template so that it is only compiled where a codec uses it.
#define VAM_RECORD(Type, Name, ...)                                         \
    template <>                                                             \
    struct vam::RecordInfo<Type> {                                          \
        static constexpr const char* name = Name;                           \
        template <class Self = Type>                                        \
        static const auto& fields() {                                       \
            /* Never destroyed, like the enumerations' names */             \
            static const auto& f = *new auto(std::make_tuple(__VA_ARGS__)); \
            return f;                                                       \
        }                                                                   \
    };                                                                      \
    template <>                                                             \
    struct vam::JsonCodec<Type> : vam::RecordCodec<Type> {}

// A field inside VAM_RECORD whose key is the member's own name:
//   VAM_FIELD(uuid), VAM_FIELD(port, vam::kDefault), VAM_FIELD(max, vam::with_default(70))
#define VAM_FIELD(member, ...) ::vam::field(#member, &Self::member __VA_OPT__(, ) __VA_ARGS__)

// Variants in declaration order, starting at 0.
#define VAM_ENUM(Type, ...)                                                         \
    template <>                                                                     \
    struct vam::EnumInfo<Type> {                                                    \
        static const std::vector<std::string_view>& names() {                       \
            /* Never destroyed: detached tasks may still read it at exit */         \
            static const auto& n = *new std::vector<std::string_view>{__VA_ARGS__}; \
            return n;                                                               \
        }                                                                           \
    };                                                                              \
    template <>                                                                     \
    struct vam::JsonCodec<Type> : vam::EnumCodec<Type> {}

// As VAM_ENUM, for an enumeration whose variant `Other` stands for every name not listed.
#define VAM_ENUM_WITH_OTHER(Type, Other, ...)                                       \
    template <>                                                                     \
    struct vam::EnumInfo<Type> {                                                    \
        static constexpr Type other = Other;                                        \
        static const std::vector<std::string_view>& names() {                       \
            /* Never destroyed: detached tasks may still read it at exit */         \
            static const auto& n = *new std::vector<std::string_view>{__VA_ARGS__}; \
            return n;                                                               \
        }                                                                           \
    };                                                                              \
    template <>                                                                     \
    struct vam::JsonCodec<Type> : vam::EnumCodec<Type> {}

// Compiled once (see the top of this file): the declaration goes in the header after VAM_RECORD
// or VAM_ENUM, the instantiation in exactly one source file.
#define VAM_RECORD_EXTERN(Type) extern template struct vam::RecordCodec<Type>;
#define VAM_RECORD_INSTANTIATE(Type) template struct vam::RecordCodec<Type>;
#define VAM_ENUM_EXTERN(Type) extern template struct vam::EnumCodec<Type>;
#define VAM_ENUM_INSTANTIATE(Type) template struct vam::EnumCodec<Type>;
// One element of a RecordList built from a header's list of records: RecordList<>{} VAM_X(...).
#define VAM_RECORD_LIST_ITEM(Type) \
    +vam::RecordList<Type> {       \
    }

// The text writer's definitions, which append_text above needs wherever a record is instantiated.
#include "model/json_append.hpp"
