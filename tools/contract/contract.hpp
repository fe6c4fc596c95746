#pragma once
// The pages' contract, written from the back end's own types: a program that the command generator
// writes (tools/generate_commands.cpp, --contract) includes every module header and this one, names
// each command's handler type and each event's payload type, and writes the TypeScript that the
// pages type-check against. Records are walked through their VAM_RECORD description (keys, member
// types, optional and defaulted fields), so a field renamed in C++ renames it on the pages.
//
// A record is written in two forms: as the back end writes it (a reply, an event: every field is
// present, an absent optional is null unless the field skips it) and, when that differs, as the
// back end reads it (an argument: optional and defaulted fields may be left out), named `<Name>Input`.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "ipc/command.hpp"
#include "model/record.hpp"

namespace vam {
struct ProgressValue;
}
namespace vam::utils {
struct IniFile;
}
namespace vam::ipc {
struct PlayerBackupStorageUsage;
struct NoData;
template <class T>
struct SortedKeys;
}  // namespace vam::ipc
// The event list's payload kinds (ipc/event_list.hpp).
namespace vam::ipc::event_payload {
struct Text;
struct Null;
struct Empty;
template <class R>
struct Sorted;
template <class R>
struct SortedText;
template <class R>
struct TypedOrSorted;
}  // namespace vam::ipc::event_payload

namespace vam::contract {

enum class Form { Written, Read };

// Stands before a record's name in a type's text: the records' own file names it plainly, the
// command and event maps through their import of it.
inline constexpr char kRecordMark = '\x01';

// One field of a record as the pages see it.
struct Field {
    std::string key;
    std::string type;
    bool may_be_absent = false;
};

class Writer {
  public:
    // Reads `--rename Record.field` (any number of them): each named field's key is written with
    // "_renamed" after it, as if it had been renamed in its record, so that a test can see which
    // pages a rename breaks (tests/pages/rename_experiment.mjs). Names the value sets of
    // value_sets() below.
    Writer(int argc, char** argv);

    // A value set (an enumeration) that the pages name: its union is written once, as
    // `export type <name>`, and every field of its type is typed by that name.
    template <class E>
    void value_set(const std::string& name);
    // The name of a value set listed above; empty for an enumeration written out where it is used.
    std::string value_set_name(const std::type_info& id) const;

    // A record's TypeScript name in `form`, its interfaces written once. `fields(form)` gives the
    // fields in a form; it is called only the first time the record is asked for.
    // A generic record (one with a parameter, `Data`) is written as `Name<Data>`.
    template <class F>
    std::string record(const std::type_info& id, const std::string& name, Form form, bool generic,
                       F&& fields);

    void command(const std::string& name, std::vector<std::pair<Field, bool>> args, std::string reply,
                 bool reply_is_free_json, const std::string& catalogue_reply);
    void planned(const std::string& name);
    void event(const std::string& name, std::string type);
    // A field's key as the pages see it: renamed when --rename names it.
    std::string key_of(const std::string& record, std::string key);
    // Writes the files named by --commands, --records and --events; 0 when every command's reply
    // has a type, else 1 with the commands named.
    int finish(int argc, char** argv);

  private:
    struct Named {
        std::string name;
        std::string written, read;  // interface bodies
        bool done = false;
        bool generic = false;
    };
    Named& named(const std::type_info& id, const std::string& name);
    // Each field of free JSON (`unknown` on the pages) must be listed with its reason.
    void check_free_fields(const std::string& record, const std::vector<Field>& fields);
    std::string commands_ts() const;
    std::string records_ts() const;
    std::string events_ts() const;

    std::map<const std::type_info*, std::string> set_names_;
    std::map<std::string, std::string> sets_;  // by name: the union
    std::map<const std::type_info*, Named> records_;
    std::map<std::string, const std::type_info*> by_name_;
    std::vector<std::string> command_lines_, key_lines_, event_lines_, errors_;
    std::map<std::string, bool> renames_;     // "Record.field", and whether a record had it
    std::set<std::string> free_fields_seen_;  // "Record.field"
    bool uses_hand_types_ = false;
};

// The commands whose reply stays free JSON, each with the reason: defined beside the program's
// catalogue (free_json_replies.cpp for the back end's).
const std::map<std::string, std::string>& free_json_replies();
// The fields of records that stay free JSON ("Record.field", as the record is written), each with
// the reason: beside the free JSON replies.
const std::map<std::string, std::string>& free_json_fields();
// Lists the value sets the pages name (Writer::value_set), beside the program's catalogue too
// (value_sets.cpp for the back end's).
void value_sets(Writer& w);

std::string body_of(const std::vector<Field>& fields);
std::string list_of(const std::string& element);

// Stands for a generic record's parameter in its own description, written `Data`.
struct Parameter {};

// A generic record `G<A>`: its description with the parameter, and the argument.
template <class R>
struct record_template;
template <template <class> class G, class A>
struct record_template<G<A>> {
    using generic = G<Parameter>;
    using argument = A;
};

template <class T>
struct is_sorted_keys : std::false_type {};
template <class T>
struct is_sorted_keys<ipc::SortedKeys<T>> : std::true_type {};

template <class T>
inline constexpr bool always_false = false;

template <class T>
std::string ts_type(Writer& w, Form form);

template <class F>
std::string Writer::record(const std::type_info& id, const std::string& name, Form form, bool generic,
                           F&& fields) {
    // Marked as done first: a record that holds itself names itself.
    if (!named(id, name).done) {
        named(id, name).done = true;
        named(id, name).generic = generic;
        const auto written_fields = fields(Form::Written);
        check_free_fields(name, written_fields);
        auto written = body_of(written_fields);
        auto read = body_of(fields(Form::Read));
        auto& r = named(id, name);
        r.written = std::move(written);
        r.read = std::move(read);
    }
    const auto& r = named(id, name);
    return kRecordMark + name + (form == Form::Read && r.read != r.written ? "Input" : "");
}

template <class R, class M>
M member_of(const FieldDesc<R, M>&);

template <class R>
std::string ts_record_named(Writer& w, Form form, bool generic) {
    return w.record(typeid(R), RecordInfo<R>::name, form, generic, [&w](Form form) {
        std::vector<Field> out;
        std::apply(
            [&](const auto&... f) {
                (
                    [&](const auto& field) {
                        using Member = decltype(member_of(field));
                        Field one;
                        one.key =
                            w.key_of(RecordInfo<R>::name, form == Form::Read ? field.key : field.write_key);
                        if constexpr (is_optional<Member>::value) {
                            one.type = ts_type<typename Member::value_type>(w, form);
                            if (form == Form::Read || (field.flags & kSkipIfNone)) one.may_be_absent = true;
                            if (form == Form::Read || !(field.flags & kSkipIfNone)) one.type += " | null";
                        } else {
                            one.type = ts_type<Member>(w, form);
                            one.may_be_absent = form == Form::Read && static_cast<bool>(field.make_default);
                        }
                        out.push_back(std::move(one));
                    }(f),
                    ...);
            },
            RecordInfo<R>::template fields<R>());
        return out;
    });
}

template <class R>
std::string ts_record(Writer& w, Form form) {
    if constexpr (requires { RecordInfo<R>::generic; }) {
        using T = record_template<R>;
        return ts_record_named<typename T::generic>(w, form, true) + "<" +
               ts_type<typename T::argument>(w, form) + ">";
    } else {
        return ts_record_named<R>(w, form, false);
    }
}

template <class E>
std::string ts_union() {
    std::string out;
    for (auto n : EnumInfo<E>::names()) out += (out.empty() ? "\"" : " | \"") + std::string(n) + "\"";
    return out;
}

template <class E>
std::string ts_enum(const Writer& w, Form form) {
    if constexpr (requires { EnumInfo<E>::other; }) {
        // Any other name is read as the catch-all variant.
        if (form == Form::Read) return "string";
    }
    if (auto name = w.value_set_name(typeid(E)); !name.empty()) return kRecordMark + name;
    return ts_union<E>();
}

template <class E>
void Writer::value_set(const std::string& name) {
    set_names_[&typeid(E)] = name;
    if (!sets_.emplace(name, ts_union<E>()).second)
        errors_.push_back("two value sets are named " + name + ": the pages need one name for each");
}

template <class T>
std::string ts_type(Writer& w, Form form) {
    if constexpr (std::is_void_v<T>) {
        return "null";
    } else if constexpr (std::is_same_v<T, Json> || std::is_same_v<T, ipc::RawJson>) {
        // Free JSON: the handler builds or keeps it by hand.
        return "unknown";
    } else if constexpr (std::is_same_v<T, Parameter>) {
        return "Data";
    } else if constexpr (std::is_same_v<T, ipc::NoData>) {
        return "never";
    } else if constexpr (is_sorted_keys<T>::value) {
        return ts_type<decltype(std::declval<T>().value)>(w, form);
    } else if constexpr (std::is_same_v<T, std::string>) {
        return "string";
    } else if constexpr (std::is_same_v<T, bool>) {
        return "boolean";
    } else if constexpr (std::is_arithmetic_v<T>) {
        return "number";
    } else if constexpr (is_optional<T>::value) {
        return ts_type<typename T::value_type>(w, form) + " | null";
    } else if constexpr (is_vector<T>::value) {
        return list_of(ts_type<typename T::value_type>(w, form));
    } else if constexpr (is_string_map<T>::value) {
        return "Record<string, " + ts_type<typename T::mapped_type>(w, form) + ">";
    } else if constexpr (std::is_same_v<T, ipc::PlayerBackupStorageUsage>) {
        // Written as a tuple: eosid, name, total bytes, backup count.
        return "[string, string, number, number]";
    } else if constexpr (std::is_same_v<T, ProgressValue>) {
        return "number | null";
    } else if constexpr (std::is_same_v<T, utils::IniFile>) {
        return "{ content: string; sections: { name: string; settings: Record<string, string[]> }[] }";
    } else if constexpr (requires { RecordInfo<T>::name; }) {
        return ts_record<T>(w, form);
    } else if constexpr (requires { EnumInfo<T>::names(); }) {
        return ts_enum<T>(w, form);
    } else {
        static_assert(always_false<T>, "a type that crosses to the pages has no JSON description here");
    }
}

template <class R>
struct reply_of;
template <class R>
struct reply_of<Result<R>> {
    using type = R;
};
template <class R>
struct reply_of<awaitable<Result<R>>> {
    using type = R;
};

template <class P>
void add_arg(Writer& w, std::vector<std::pair<Field, bool>>& args,
             const std::vector<std::pair<std::string, bool>>& keys) {
    if constexpr (ipc::is_payload_param_v<P>) {
        const auto& [key, marked_optional] = keys.at(args.size());
        Field f;
        f.key = key;
        if constexpr (is_optional<P>::value) {
            // Absent and null both leave the parameter without a value.
            f.type = ts_type<typename P::value_type>(w, Form::Read) + " | null";
            f.may_be_absent = true;
        } else {
            f.type = ts_type<P>(w, Form::Read);
        }
        args.emplace_back(std::move(f), marked_optional);
    }
}

template <class Tuple, std::size_t... I>
void add_args(Writer& w, std::vector<std::pair<Field, bool>>& args,
              const std::vector<std::pair<std::string, bool>>& keys, std::index_sequence<I...>) {
    (add_arg<std::tuple_element_t<I, Tuple>>(w, args, keys), ...);
}

// A command: its handler's payload parameters, in order, take the catalogue's keys (the generator
// has checked that they match in number and in which are optional).
template <class Fn>
void command(Writer& w, const char* name, const std::vector<std::pair<std::string, bool>>& keys,
             const char* catalogue_reply) {
    using Traits = ipc::HandlerTraits<Fn>;
    using Args = typename Traits::args;
    std::vector<std::pair<Field, bool>> args;
    add_args<Args>(w, args, keys, std::make_index_sequence<std::tuple_size_v<Args>>{});
    using R = typename reply_of<typename Traits::ret>::type;
    auto reply = ts_type<R>(w, Form::Written);
    // A reply that is or holds JSON its handler builds by hand.
    bool free = reply.find("unknown") != std::string::npos;
    w.command(name, std::move(args), std::move(reply), free, catalogue_reply);
}

// The record that an event's payload is written from, whatever order its keys are written in.
template <class P>
struct payload_record {
    using type = P;
};
template <class R>
struct payload_record<ipc::event_payload::Sorted<R>> {
    using type = R;
};
template <class R>
struct payload_record<ipc::event_payload::SortedText<R>> {
    using type = R;
};
template <class R>
struct payload_record<ipc::event_payload::TypedOrSorted<R>> {
    using type = R;
};

// An event, its payload typed from its record or as its kind is written.
template <class P>
void event(Writer& w, const char* name) {
    namespace payload = ipc::event_payload;
    if constexpr (std::is_same_v<P, payload::Text>)
        w.event(name, "string");
    else if constexpr (std::is_same_v<P, payload::Null>)
        w.event(name, "null");
    else if constexpr (std::is_same_v<P, payload::Empty>)
        w.event(name, "Record<string, never>");
    else
        w.event(name, ts_record<typename payload_record<P>::type>(w, Form::Written));
}

}  // namespace vam::contract
