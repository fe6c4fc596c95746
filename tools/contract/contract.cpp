#include "contract/contract.hpp"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace vam::contract {

namespace {

bool is_identifier(const std::string& s) {
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '$') return false;
    return true;
}

std::string property(const Field& f) {
    std::string key = is_identifier(f.key) ? f.key : "\"" + f.key + "\"";
    return key + (f.may_be_absent ? "?: " : ": ") + f.type;
}

std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Writes only when the text changed, so that an unchanged contract rebuilds no page.
bool write_if_changed(const std::filesystem::path& p, const std::string& text, bool& changed) {
    std::error_code ec;
    if (std::filesystem::exists(p, ec) && read_file(p) == text) return true;
    changed = true;
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
    std::ofstream out(p, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

std::string marked(std::string text, const std::string& prefix) {
    std::string out;
    for (char c : text) {
        if (c == kRecordMark)
            out += prefix;
        else
            out += c;
    }
    return out;
}

// Whether the lines name a record (an unused import fails the pages' type check).
bool names_records(const std::vector<std::string>& lines) {
    for (const auto& l : lines)
        if (l.find(kRecordMark) != std::string::npos) return true;
    return false;
}

const char* const kNote =
    "// Generated from the back end's records and handlers by the build; do not edit.\n";

}  // namespace

std::string list_of(const std::string& element) {
    bool plain = element.find_first_of(" |&") == std::string::npos;
    return plain ? element + "[]" : "(" + element + ")[]";
}

std::string body_of(const std::vector<Field>& fields) {
    if (fields.empty()) return {};
    std::string out;
    for (const auto& f : fields) out += "  " + property(f) + ";\n";
    return out;
}

Writer::Writer(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--rename") renames_.emplace(argv[++i], false);
    value_sets(*this);
}

std::string Writer::key_of(const std::string& record, std::string key) {
    auto it = renames_.find(record + "." + key);
    if (it == renames_.end()) return key;
    it->second = true;
    return key + "_renamed";
}

std::string Writer::value_set_name(const std::type_info& id) const {
    auto it = set_names_.find(&id);
    return it == set_names_.end() ? std::string() : it->second;
}

Writer::Named& Writer::named(const std::type_info& id, const std::string& name) {
    auto [it, added] = records_.try_emplace(&id);
    if (added) {
        it->second.name = name;
        if (sets_.count(name)) errors_.push_back("a record and a value set are named " + name);
        auto [at, fresh] = by_name_.emplace(name, &id);
        if (!fresh && at->second != &id)
            errors_.push_back("two records are named " + name + " (" + at->second->name() + " and " +
                              id.name() + "): the pages need one name for each");
    }
    return it->second;
}

void Writer::check_free_fields(const std::string& record, const std::vector<Field>& fields) {
    const auto& listed = free_json_fields();
    for (const auto& f : fields) {
        const std::string name = record + "." + f.key;
        if (f.type.find("unknown") == std::string::npos) continue;
        free_fields_seen_.insert(name);
        if (!listed.count(name))
            errors_.push_back("record " + record + ": its field " + f.key + " (" + marked(f.type, "") +
                              ") is JSON built by hand; give it a record's type, or list it among the free "
                              "JSON fields with the reason");
    }
}

void Writer::command(const std::string& name, std::vector<std::pair<Field, bool>> args, std::string reply,
                     bool reply_is_free_json, const std::string& catalogue_reply) {
    const auto& free = free_json_replies();
    bool listed_free = free.count(name) > 0;
    if (reply_is_free_json) {
        if (!catalogue_reply.empty()) {
            if (listed_free)
                errors_.push_back("command " + name +
                                  " is listed as free JSON and has a type in the catalogue: keep one");
            reply = catalogue_reply;
            uses_hand_types_ = uses_hand_types_ || catalogue_reply.find("R.") != std::string::npos;
        } else if (!listed_free) {
            errors_.push_back("command " + name + ": its handler's reply (" + marked(reply, "") +
                              ") holds JSON it builds itself; give the reply's type in the catalogue's reply "
                              "column, or list it among the free JSON replies with the reason");
        }
    } else {
        if (!catalogue_reply.empty())
            errors_.push_back("command " + name + ": its reply is typed from its handler (" +
                              marked(reply, "") + "); leave the catalogue's reply column empty");
        if (listed_free)
            errors_.push_back("command " + name +
                              " is listed among the free JSON replies, but its handler's reply is typed");
    }
    std::string a;
    for (const auto& [f, marked_optional] : args) {
        if (f.may_be_absent != marked_optional)
            errors_.push_back("command " + name + ": key " + f.key + " is " +
                              (marked_optional ? "optional in the catalogue but not in its handler"
                                               : "optional in its handler but not in the catalogue"));
        a += (a.empty() ? "{ " : "; ") + property(f);
    }
    a = a.empty() ? "{}" : a + " }";
    command_lines_.push_back("  " + name + ": { args: " + a + "; reply: " + reply + " };\n");
    std::string keys;
    for (const auto& [f, _] : args) keys += (keys.empty() ? "\"" : ", \"") + f.key + "\"";
    key_lines_.push_back("  " + name + ": [" + keys + "],\n");
}

void Writer::planned(const std::string& name) {
    command_lines_.push_back("  " + name + ": { args: Record<string, unknown>; reply: unknown };\n");
    key_lines_.push_back("  " + name + ": [],\n");
}

void Writer::event(const std::string& name, std::string type) {
    event_lines_.push_back("  \"" + name + "\": " + type + ";\n");
}

std::string Writer::commands_ts() const {
    std::ostringstream o;
    o << kNote;
    o << "import { invoke } from \"./invoke\";\n";
    if (names_records(command_lines_)) o << "import type * as C from \"./contract\";\n";
    if (uses_hand_types_) o << "import type * as R from \"./records\";\n";
    o << "// Each command's arguments and reply.\n";
    o << "export interface Commands {\n";
    for (const auto& l : command_lines_) o << marked(l, "C.");
    o << "}\n";
    o << "export type CommandName = keyof Commands;\n";
    o << "export type ArgsOf<N extends CommandName> = Commands[N][\"args\"];\n";
    o << "export type ReplyOf<N extends CommandName> = Commands[N][\"reply\"];\n";
    o << "export const commandKeys: { readonly [N in CommandName]: readonly string[] } = {\n";
    for (const auto& l : key_lines_) o << l;
    o << "};\n";
    o << "export function call<N extends CommandName>(\n"
         "  name: N,\n"
         "  ...args: {} extends ArgsOf<N> ? [ArgsOf<N>?] : [ArgsOf<N>]\n"
         "): Promise<ReplyOf<N>> {\n"
         "  return invoke<ReplyOf<N>>(name, (args[0] ?? {}) as Record<string, unknown>);\n"
         "}\n";
    return o.str();
}

std::string Writer::records_ts() const {
    std::ostringstream o;
    o << kNote;
    o << "// The records that command arguments and replies and event payloads carry, as the back end\n"
         "// writes them; <Name>Input is the form it reads where that differs (fields it fills in when\n"
         "// they are left out). Written as type literals, not interfaces, so that a record is also a\n"
         "// Record<string, unknown> where a page reads its fields by name.\n";
    if (!sets_.empty())
        o << "// The value sets that pages key their tables by: the names of a back-end enumeration.\n";
    for (const auto& [name, names] : sets_) o << "export type " << name << " = " << names << ";\n";
    for (const auto& [name, id] : by_name_) {
        const auto& r = records_.at(id);
        auto emit = [&o, &r](std::string n, const std::string& body) {
            if (r.generic) n += "<Data>";
            if (body.empty())
                o << "export type " << n << " = Record<string, never>;\n";
            else
                o << "export type " << n << " = {\n" << marked(body, "") << "};\n";
        };
        emit(name, r.written);
        if (r.read != r.written) emit(name + "Input", r.read);
    }
    return o.str();
}

std::string Writer::events_ts() const {
    std::ostringstream o;
    o << kNote;
    if (names_records(event_lines_)) o << "import type * as C from \"./contract\";\n";
    o << "// The payload of each event the back end pushes.\n";
    o << "export interface Events {\n";
    for (const auto& l : event_lines_) o << marked(l, "C.");
    o << "}\n";
    o << "export type EventName = keyof Events;\n";
    o << "export type PayloadOf<E extends EventName> = Events[E];\n";
    return o.str();
}

int Writer::finish(int argc, char** argv) {
    for (const auto& [field, found] : renames_)
        if (!found) errors_.push_back("--rename " + field + " names no field of a record the pages see");
    for (const auto& [name, _] : free_json_replies()) {
        bool found = false;
        for (const auto& l : command_lines_) found = found || l.rfind("  " + name + ":", 0) == 0;
        if (!found) errors_.push_back("the free JSON replies list " + name + ", which is no command");
    }
    for (const auto& [name, _] : free_json_fields())
        if (!free_fields_seen_.count(name))
            errors_.push_back("the free JSON fields list " + name +
                              ", which is no free JSON field of a record");
    if (!errors_.empty()) {
        for (const auto& e : errors_) std::cerr << "error: " << e << "\n";
        return 1;
    }
    std::map<std::string, std::string> out;
    for (int i = 1; i + 1 < argc; i += 2) out[argv[i]] = argv[i + 1];
    bool ok = true, changed = false;
    if (out.count("--commands")) ok = write_if_changed(out["--commands"], commands_ts(), changed) && ok;
    if (out.count("--records")) ok = write_if_changed(out["--records"], records_ts(), changed) && ok;
    if (out.count("--events")) ok = write_if_changed(out["--events"], events_ts(), changed) && ok;
    // The stamp moves only with the files, so that the pages are built again only when their
    // contract changed, not whenever the program was.
    std::error_code ec;
    if (ok && out.count("--stamp") && (changed || !std::filesystem::exists(out["--stamp"], ec))) {
        std::ofstream stamp(out["--stamp"], std::ios::trunc);
        ok = static_cast<bool>(stamp);
    }
    if (!ok) std::cerr << "error: cannot write the pages' contract\n";
    return ok ? 0 : 1;
}

}  // namespace vam::contract
