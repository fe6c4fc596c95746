#pragma once
// Command entries: the router finds a command by exact name in a table of entries, which the build
// generates from the command catalogue (src/commands/catalogue.tsv). Parameters are taken from the
// handler's own signature, in declaration order: payload arguments by the catalogue's keys, managed
// objects (State<T>) from the registry, the application handle, and the long work the router holds
// for the call (HeldWork, of a command the catalogue declares as long work).
//
//   Result<std::string> greet(std::string name, std::optional<bool> loud, State<DbConn> db);
//   make_entry<&greet>("commands::demo_commands", "greet", Kind::Async, {"name", "loud"});
//
// A handler returns Result<R> (run in place or as a task) or awaitable<Result<R>>. R is written
// through JsonCodec<R>; Result<void> replies null, and Result<RawJson> its text as it is.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "model/json.hpp"
#include "model/json_append.hpp"
#include "model/long_work.hpp"
#include "runtime/app_state.hpp"
#include "runtime/result.hpp"
#include "runtime/runtime.hpp"

namespace vam::ipc {

enum class Kind { Async, Sync };

// The raw bytes of a call whose body was not JSON.
struct RawBytes {
    std::vector<std::uint8_t> data;
};
using Payload = std::variant<Json, RawBytes>;

// A reply written as JSON text already, answered as it is: for a command that keeps its answer's
// text between calls.
struct RawJson {
    std::string text;
};

// What the page receives: a JSON text, resolving the call (ok) or rejecting it (error string).
struct Reply {
    bool ok = true;
    std::string body;
};
Reply reply_error(std::string_view text);

class EventHub;  // events pushed to the pages (ipc/events.hpp)

// The application as handlers see it: the registry of shared objects and the event hub.
struct AppHandle {
    std::shared_ptr<AppState> state;
    std::shared_ptr<EventHub> events;
};

// A managed object parameter; copies share the object.
template <class T>
struct State {
    std::shared_ptr<T> ptr;
    T& operator*() const { return *ptr; }
    T* operator->() const { return ptr.get(); }
};

// Whose a command's long work is: the profile a payload member names by its uuid, or the folder
// (an install path) it names.
enum class WorkOwner { Profile, Folder };

// A command the catalogue declares as long work (its long_work column): the router holds its place
// among the long work under way (ipc/long_work.hpp) for as long as its handler runs. `key` names the
// payload member that says whose work it is (a.b for member b of the object a; a list of them is one
// piece of work each); `label` is in the operator's words, with {key} for a payload member's text:
// "the sync of plugin {pluginName}'s configuration".
struct LongWorkDeclaration {
    LongWorkKind kind = LongWorkKind::Install;
    WorkOwner owner = WorkOwner::Profile;
    std::string key;
    std::string label;
};

// The long work the router holds for a call to such a command, as its handler sees it (defined in
// ipc/long_work.hpp): a parameter of this type takes no payload key. A handler that takes it marks
// its work's outcome itself; for any other the router does, when the call succeeds.
class HeldWork;

struct Invocation {
    std::string command;
    Payload payload;
    AppHandle app;
    // The long work held for the call, when its command is declared as long work.
    std::shared_ptr<const HeldWork> work{};
};

struct CommandEntry {
    std::string module;
    std::string name;
    Kind kind = Kind::Async;
    std::vector<std::string> keys;  // the payload keys, in parameter order
    // Takes the parameters, runs the handler and makes the reply.
    std::function<awaitable<Reply>(Invocation)> run_async;
    std::function<Reply(Invocation)> run_sync;
    // The handler is a task, which hands its blocking work to the blocking pool: its first steps may
    // run on the caller's thread. A plain handler of an async command may block throughout, so it
    // always runs on the blocking pool.
    bool task = false;
    std::optional<LongWorkDeclaration> long_work;
    // The handler takes HeldWork: it marks the outcome of its work itself.
    bool takes_held_work = false;
};

// `entry`, declared as long work.
CommandEntry with_long_work(CommandEntry entry, LongWorkDeclaration declared);

class CommandTable {
  public:
    // A name registered twice is a broken rule of the program, and so is a handler that takes
    // HeldWork for a command not declared as long work.
    void add(CommandEntry entry);
    const CommandEntry* find(std::string_view name) const;
    std::vector<const CommandEntry*> all() const;

  private:
    std::vector<std::unique_ptr<CommandEntry>> entries_;
};

// ---- Parameter extraction: the texts of every failure reach the page unchanged.
Err invalid_args(std::string_view key, std::string_view command, std::string_view cause);
// The payload member of `key`; fails with the bytes-payload or missing-key text (unwrapped).
Result<const Json*> command_arg_lookup(const Invocation& inv, std::string_view key);

template <class T>
struct is_state : std::false_type {};
template <class T>
struct is_state<State<T>> : std::true_type {};
template <class T>
struct is_opt : std::false_type {};
template <class T>
struct is_opt<std::optional<T>> : std::true_type {};

template <class T>
struct ArgExtractor {
    static Result<T> extract(const Invocation& inv, const char* key) {
        auto member = command_arg_lookup(inv, key);
        if (!member.ok()) return invalid_args(key, inv.command, member.error());
        auto v = JsonCodec<T>::read(**member);
        if (!v.ok()) return invalid_args(key, inv.command, v.error());
        return v;
    }
};

template <class T>
struct ArgExtractor<std::optional<T>> {
    static Result<std::optional<T>> extract(const Invocation& inv, const char* key) {
        if (std::holds_alternative<RawBytes>(inv.payload))
            return invalid_args(key, inv.command,
                                "command " + inv.command + " expected a value for key " + key +
                                    " but the IPC call used a bytes payload");
        const Json& p = std::get<Json>(inv.payload);
        if (!p.is_object()) return std::optional<T>{};
        auto it = p.find(key);
        if (it == p.end() || it->is_null()) return std::optional<T>{};
        auto v = JsonCodec<T>::read(*it);
        if (!v.ok()) return invalid_args(key, inv.command, v.error());
        return std::optional<T>(std::move(v).value());
    }
};

template <class T>
struct ArgExtractor<State<T>> {
    // `key` names the parameter in the failure text only; the catalogue lists no key for it.
    static Result<State<T>> extract(const Invocation& inv, const char* key) {
        auto p = inv.app.state ? inv.app.state->template try_get<T>() : nullptr;
        if (!p)
            return err("state not managed for field `" + std::string(key) + "` on command `" + inv.command +
                       "`. You must call `.manage()` before using this command");
        return State<T>{std::move(p)};
    }
};

template <>
struct ArgExtractor<AppHandle> {
    static Result<AppHandle> extract(const Invocation& inv, const char*) { return inv.app; }
};

// What the router holds for the call; nothing for a call of a command not declared as long work.
template <>
struct ArgExtractor<HeldWork> {
    static Result<HeldWork> extract(const Invocation& inv, const char*);  // ipc/long_work.cpp
};

// The task form of a plain handler, one coroutine for all of them.
[[nodiscard]] awaitable<Reply> run_plain_as_task(std::function<Reply(Invocation)> run, Invocation inv);
// A reply made before any task ran (a parameter that could not be taken).
[[nodiscard]] awaitable<Reply> ready_reply(Reply reply);

// ---- Result bodies.
template <class R>
Reply make_reply(Result<R>&& r) {
    if (!r.ok()) return reply_error(r.error());
    if constexpr (std::is_void_v<R>) {
        return Reply{true, "null"};
    } else if constexpr (std::is_same_v<R, RawJson>) {
        return Reply{true, std::move(r.value().text)};
    } else {
        return Reply{true, json_write_typed(r.value())};
    }
}

// A task handler's reply, one coroutine for each result type rather than for each command.
template <class R>
[[nodiscard]] awaitable<Reply> reply_when_done(awaitable<R> task) {
    co_return make_reply(co_await std::move(task));
}

template <class T>
struct is_awaitable : std::false_type {};
template <class T>
struct is_awaitable<awaitable<T>> : std::true_type {
    using inner = T;
};

template <class Fn>
struct HandlerTraits;
template <class Ret, class... Args>
struct HandlerTraits<Ret (*)(Args...)> {
    using args = std::tuple<std::decay_t<Args>...>;
    using ret = Ret;
    static constexpr std::size_t arity = sizeof...(Args);
    static constexpr bool by_value = (!std::is_reference_v<Args> && ...);
};

// Takes every parameter in order; the first failure is the reply.
template <class Tuple, std::size_t I = 0>
std::optional<std::string> extract_all(const Invocation& inv, const std::vector<std::string>& keys,
                                       Tuple& out) {
    if constexpr (I == std::tuple_size_v<Tuple>) {
        return std::nullopt;
    } else {
        using T = typename std::tuple_element_t<I, Tuple>::value_type;
        auto r = ArgExtractor<T>::extract(inv, keys[I].c_str());
        if (!r.ok()) return r.take_error();
        std::get<I>(out).emplace(std::move(r).value());
        return extract_all<Tuple, I + 1>(inv, keys, out);
    }
}

template <class... Args>
using OptTuple = std::tuple<std::optional<Args>...>;

template <class Args>
struct OptionalTupleOf;
template <class... Args>
struct OptionalTupleOf<std::tuple<Args...>> {
    using type = std::tuple<std::optional<Args>...>;
};

template <class T>
constexpr bool is_payload_param_v =
    !is_state<T>::value && !std::is_same_v<T, AppHandle> && !std::is_same_v<T, HeldWork>;

// How many payload parameters a handler takes, and which of them are std::optional (bit i for
// payload parameter i): what the catalogue's key list must match.
struct PayloadShape {
    std::size_t count = 0;
    std::uint64_t optional_bits = 0;
    constexpr bool operator==(const PayloadShape&) const = default;
};

template <class Tuple, std::size_t... I>
constexpr PayloadShape payload_shape_of(std::index_sequence<I...>) {
    PayloadShape s;
    (
        [&] {
            using T = std::tuple_element_t<I, Tuple>;
            if constexpr (is_payload_param_v<T>) {
                if (is_opt<T>::value) s.optional_bits |= std::uint64_t{1} << s.count;
                ++s.count;
            }
        }(),
        ...);
    return s;
}

template <auto Fn>
constexpr PayloadShape payload_shape() {
    using Args = typename HandlerTraits<decltype(Fn)>::args;
    return payload_shape_of<Args>(std::make_index_sequence<std::tuple_size_v<Args>>{});
}

template <auto Fn>
constexpr bool is_task_handler() {
    return is_awaitable<typename HandlerTraits<decltype(Fn)>::ret>::value;
}

// Which parameters take a payload key: bit i for parameter i (managed objects and the application
// handle take none).
template <class Tuple, std::size_t... I>
constexpr std::uint64_t payload_parameter_bits(std::index_sequence<I...>) {
    return ((std::uint64_t{is_payload_param_v<std::tuple_element_t<I, Tuple>>} << I) | ... |
            std::uint64_t{0});
}

template <class Tuple, std::size_t... I>
constexpr bool takes_held_work(std::index_sequence<I...>) {
    return (std::is_same_v<std::tuple_element_t<I, Tuple>, HeldWork> || ... || false);
}

// A handler's runs, one function each: the parameters taken by `keys` (one per parameter), the
// handler called and its reply made. What does not depend on the handler (the entry's fields, the
// std::function wrappers around these) is compiled once (command.cpp), not for each of the
// hundreds of commands.
using PlainRun = Reply (*)(const std::vector<std::string>& keys, Invocation inv);
using TaskRun = awaitable<Reply> (*)(const std::vector<std::string>& keys, Invocation inv);

template <auto Fn>
Reply run_plain(const std::vector<std::string>& keys, Invocation inv) {
    typename OptionalTupleOf<typename HandlerTraits<decltype(Fn)>::args>::type h;
    if (auto failure = extract_all(inv, keys, h)) return reply_error(*failure);
    auto result = std::apply([](auto&... a) { return Fn(std::move(*a)...); }, h);
    return make_reply(std::move(result));
}

// The handler's task holds its own copies of its arguments, so the parameters are taken before it
// starts, outside of any coroutine of this command's own.
template <auto Fn>
awaitable<Reply> run_task(const std::vector<std::string>& keys, Invocation inv) {
    typename OptionalTupleOf<typename HandlerTraits<decltype(Fn)>::args>::type h;
    if (auto failure = extract_all(inv, keys, h)) return ready_reply(reply_error(*failure));
    return reply_when_done(std::apply([](auto&... a) { return Fn(std::move(*a)...); }, h));
}

// The entry: its names and payload keys, checked against the handler's payload parameters (the
// bits of payload_parameter_bits over its `arity` parameters), and its runs: a plain handler's in
// place and as a task, or a task handler's (then the command may not be sync). Compiled once
// (command.cpp), so that each of the hundreds of entries writes out only a call.
CommandEntry entry_of(std::string_view module, std::string_view name, Kind kind,
                      std::initializer_list<std::string_view> keys, std::size_t arity,
                      std::uint64_t payload_params, PlainRun plain, TaskRun task);

// An entry for handler Fn; `keys` are its payload keys in parameter order.
template <auto Fn>
CommandEntry make_entry(std::string_view module, std::string_view name, Kind kind,
                        std::initializer_list<std::string_view> keys) {
    using Traits = HandlerTraits<decltype(Fn)>;
    constexpr std::uint64_t payload_params =
        payload_parameter_bits<typename Traits::args>(std::make_index_sequence<Traits::arity>{});
    CommandEntry e;
    if constexpr (is_awaitable<typename Traits::ret>::value) {
        static_assert(Traits::by_value, "a task handler takes its parameters by value");
        e = entry_of(module, name, kind, keys, Traits::arity, payload_params, nullptr, &run_task<Fn>);
    } else {
        e = entry_of(module, name, kind, keys, Traits::arity, payload_params, &run_plain<Fn>, nullptr);
    }
    e.takes_held_work = takes_held_work<typename Traits::args>(std::make_index_sequence<Traits::arity>{});
    return e;
}

}  // namespace vam::ipc
