#include "ipc/command.hpp"

#include <algorithm>
#include <bit>

namespace vam::ipc {

Reply reply_error(std::string_view text) {
    std::string body;
    json_write_escaped(body, text);
    return Reply{false, std::move(body)};
}

[[nodiscard]] awaitable<Reply> run_plain_as_task(std::function<Reply(Invocation)> run, Invocation inv) {
    co_return run(std::move(inv));
}

[[nodiscard]] awaitable<Reply> ready_reply(Reply reply) {
    co_return reply;
}

CommandEntry entry_of(std::string_view module, std::string_view name, Kind kind,
                      std::initializer_list<std::string_view> keys, std::size_t arity,
                      std::uint64_t payload_params, PlainRun plain, TaskRun task) {
    CommandEntry e;
    e.module = std::string(module);
    e.name = std::string(name);
    e.kind = kind;
    e.keys.assign(keys.begin(), keys.end());
    const auto payload_count = static_cast<std::size_t>(std::popcount(payload_params));
    if (e.keys.size() != payload_count)
        fatal("command " + e.name + " declares " + std::to_string(e.keys.size()) + " keys for " +
              std::to_string(payload_count) + " payload parameters");
    // The payload keys spread over all parameters; the others are named "state" in a failure text.
    std::vector<std::string> parameter;
    parameter.reserve(arity);
    std::size_t next = 0;
    for (std::size_t i = 0; i < arity; ++i)
        parameter.push_back((payload_params >> i) & 1 ? e.keys[next++] : std::string("state"));
    if (task) {
        if (e.kind == Kind::Sync) fatal("command " + e.name + " is sync but its handler is a task");
        e.run_async = [task, keys = std::move(parameter)](Invocation inv) {
            return task(keys, std::move(inv));
        };
        e.task = true;
    } else {
        e.run_sync = [plain, keys = std::move(parameter)](Invocation inv) {
            return plain(keys, std::move(inv));
        };
        e.run_async = [run = e.run_sync](Invocation inv) { return run_plain_as_task(run, std::move(inv)); };
    }
    return e;
}

CommandEntry with_long_work(CommandEntry entry, LongWorkDeclaration declared) {
    entry.long_work = std::move(declared);
    return entry;
}

namespace {

template <class Entries>
auto place_of(Entries& entries, std::string_view name) {
    return std::lower_bound(entries.begin(), entries.end(), name,
                            [](const auto& e, std::string_view n) { return e->name < n; });
}

}  // namespace

// Each entry goes straight to its place in name order: sorting the whole table after each of its
// hundreds of additions made most of the program's start-up time.
void CommandTable::add(CommandEntry entry) {
    auto it = place_of(entries_, entry.name);
    if (it != entries_.end() && (*it)->name == entry.name)
        fatal("command " + entry.name + " is registered twice");
    if (entry.takes_held_work && !entry.long_work)
        fatal("command " + entry.name + " takes the long work held for it, but is not declared as long work");
    entries_.insert(it, std::make_unique<CommandEntry>(std::move(entry)));
}

const CommandEntry* CommandTable::find(std::string_view name) const {
    auto it = place_of(entries_, name);
    if (it == entries_.end() || (*it)->name != name) return nullptr;
    return it->get();
}

std::vector<const CommandEntry*> CommandTable::all() const {
    std::vector<const CommandEntry*> out;
    for (const auto& e : entries_) out.push_back(e.get());
    return out;
}

Err invalid_args(std::string_view key, std::string_view command, std::string_view cause) {
    return err("invalid args `" + std::string(key) + "` for command `" + std::string(command) +
               "`: " + std::string(cause));
}

Result<const Json*> command_arg_lookup(const Invocation& inv, std::string_view key) {
    std::string k(key);
    if (std::holds_alternative<RawBytes>(inv.payload))
        return err("command " + inv.command + " expected a value for key " + k +
                   " but the IPC call used a bytes payload");
    const Json& p = std::get<Json>(inv.payload);
    if (p.is_object()) {
        auto it = p.find(k);
        if (it != p.end()) return &*it;
    }
    return err("command " + inv.command + " missing required key " + k);
}

}  // namespace vam::ipc
