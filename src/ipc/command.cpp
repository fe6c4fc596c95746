#include "ipc/command.hpp"

#include <algorithm>

namespace vam::ipc {

Reply reply_error(std::string_view text) {
    std::string body;
    json_write_escaped(body, text);
    return Reply{false, std::move(body)};
}

void CommandTable::add(CommandEntry entry) {
    if (find(entry.name)) fatal("command " + entry.name + " is registered twice");
    entries_.push_back(std::make_unique<CommandEntry>(std::move(entry)));
    std::sort(entries_.begin(), entries_.end(),
              [](const auto& a, const auto& b) { return a->name < b->name; });
}

const CommandEntry* CommandTable::find(std::string_view name) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), name,
                               [](const auto& e, std::string_view n) { return e->name < n; });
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
