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
// Build time: a record's codec is a table of its fields, walked by one reader and writer for every
// record (record.cpp); only the code per member type is a template. Records are compiled once:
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

template <class T>
void json_append(std::string& out, const T& v);  // model/json_append.hpp

namespace detail {

// What the codec does with a member of one type. The readers and writers of a record walk its
// fields through these, so the code per member type is compiled once for every record that has
// such a member, and the walk itself (record.cpp) once for all records: written out per record, the
// codecs made most of the model's machine code and compile time.
struct MemberType {
    Status (*read)(void* member, const Json& v);
    Status (*read_text)(void* member, JsonTextCursor& c);
    Json (*write)(const void* member);
    void (*append_text)(std::string& out, const void* member);
    bool (*is_none)(const void* member);  // an optional without a value; null for other types
    void (*reset)(void* member);          // optional members only: no value
    void (*describe)(FieldInfo& info);    // the type's part of the field's description
};

template <class M>
Status read_member(void* member, const Json& v) {
    auto res = JsonCodec<M>::read(v);
    if (!res.ok()) return err(res.take_error());
    *static_cast<M*>(member) = std::move(res).value();
    return {};
}
template <class M>
Status read_member_text(void* member, JsonTextCursor& c) {
    auto res = TextCodec<M>::read_text(c);
    if (!res.ok()) return err(res.take_error());
    *static_cast<M*>(member) = std::move(res).value();
    return {};
}
template <class M>
Json write_member(const void* member) {
    return JsonCodec<M>::write(*static_cast<const M*>(member));
}
template <class M>
void append_member(std::string& out, const void* member) {
    json_append(out, *static_cast<const M*>(member));
}
// These two are chosen for optional members only, but named for every type.
template <class M>
bool member_is_none(const void* member) {
    if constexpr (is_optional<M>::value) return !*static_cast<const M*>(member);
    return false;
}
template <class M>
void reset_member(void* member) {
    if constexpr (is_optional<M>::value) *static_cast<M*>(member) = std::nullopt;
}
template <class M>
void describe_member(FieldInfo& i) {
    i.wanted = json_wanted<M>();
    using V = typename unwrap_optional<M>::type;
    if constexpr (requires { EnumInfo<V>::names(); }) {
        for (auto n : EnumInfo<V>::names()) i.variants.emplace_back(n);
        i.any_variant = requires {
            EnumInfo<V>::other;
        };
    }
}

template <class M>
inline constexpr MemberType member_type{
    &read_member<M>,
    &read_member_text<M>,
    &write_member<M>,
    &append_member<M>,
    is_optional<M>::value ? &member_is_none<M> : nullptr,
    is_optional<M>::value ? &reset_member<M> : nullptr,
    &describe_member<M>,
};

// One field of a record as the walk sees it. `desc` is the field's FieldDesc<R, M>, which lives as
// long as the program (RecordInfo<R>::fields() is never destroyed).
struct FieldSlot {
    std::string_view key;
    const char* write_key;
    unsigned flags;
    bool has_default;
    const MemberType* type;
    const void* desc;
    void* (*at)(void* record, const void* desc);           // the member inside a record
    void (*take_default)(void* member, const void* desc);  // has_default only
    // The written key as JSON text with its colon, escaped once here rather than on every write.
    std::string key_text;
};

struct RecordLayout {
    const char* name;
    std::vector<FieldSlot> fields;
};

template <class R, class M>
void* member_at(void* record, const void* desc) {
    return &(static_cast<R*>(record)->*static_cast<const FieldDesc<R, M>*>(desc)->member);
}
template <class R, class M>
void take_member_default(void* member, const void* desc) {
    *static_cast<M*>(member) = static_cast<const FieldDesc<R, M>*>(desc)->make_default();
}

template <class R, class M>
FieldSlot field_slot(const FieldDesc<R, M>& f) {
    FieldSlot s{f.key,
                f.write_key,
                f.flags,
                static_cast<bool>(f.make_default),
                &member_type<M>,
                &f,
                &member_at<R, M>,
                &take_member_default<R, M>,
                {}};
    json_write_escaped(s.key_text, f.write_key);
    s.key_text.push_back(':');
    return s;
}

// The walk over a record's fields (record.cpp). `record` is a default-constructed record to fill.
Json write_record(const RecordLayout& l, const void* record);
void append_record_text(std::string& out, const RecordLayout& l, const void* record);
Status read_record(const RecordLayout& l, void* record, const Json& v);
Status read_record_text(const RecordLayout& l, void* record, JsonTextCursor& c);
// A whole text holding one record, as json_read_text_whole reads any other type.
Status read_record_document(const RecordLayout& l, void* record, std::string_view text);
std::vector<FieldInfo> record_field_info(const RecordLayout& l);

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
    // The record's compact JSON text, appended (json_write_typed).
    static void append_text(std::string& out, const R& r);

  private:
    // Computed inside the member functions only: nothing at class scope may need the field list,
    // so a file that merely uses an extern record never compiles its description.
    static const detail::RecordLayout& layout();
};

template <class R>
const detail::RecordLayout& RecordCodec<R>::layout() {
    // Never destroyed, like the field list it points into.
    static const auto& l = *[] {
        auto* made = new detail::RecordLayout{RecordInfo<R>::name, {}};
        std::apply([&](const auto&... f) { (made->fields.push_back(detail::field_slot(f)), ...); },
                   RecordInfo<R>::fields());
        return made;
    }();
    return l;
}

template <class R>
Json RecordCodec<R>::write(const R& r) {
    return detail::write_record(layout(), &r);
}

template <class R>
void RecordCodec<R>::append_text(std::string& out, const R& r) {
    detail::append_record_text(out, layout(), &r);
}

template <class R>
Result<R> RecordCodec<R>::read(const Json& v) {
    R r{};
    VAM_TRY_VOID(detail::read_record(layout(), &r, v));
    return r;
}

template <class R>
Result<R> RecordCodec<R>::read_text(JsonTextCursor& c) {
    R r{};
    VAM_TRY_VOID(detail::read_record_text(layout(), &r, c));
    return r;
}

template <class R>
Result<R> RecordCodec<R>::read_document(std::string_view text) {
    R r{};
    VAM_TRY_VOID(detail::read_record_document(layout(), &r, text));
    return r;
}

template <class R>
std::vector<FieldInfo> RecordCodec<R>::field_info() {
    return detail::record_field_info(layout());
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

// The variant a name stands for, as a stored text is read back: none for a name outside the list
// (an enumeration with a catch-all variant takes every name).
template <class E>
std::optional<E> enum_from_name(std::string_view name) {
    const auto& names = EnumInfo<E>::names();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<E>(i);
    if constexpr (requires { EnumInfo<E>::other; })
        return EnumInfo<E>::other;
    else
        return std::nullopt;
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
