// Build-time tool: reads the command catalogue and writes the router's table (C++ sources that
// include the module headers and make each entry from its handler, in shards joined by one more
// source) and the source of the contract program, which writes the pages' typed command map, their
// records and their event map from the handlers' and records' own types (tools/contract/). It checks what
// only a scan of the sources can show: every built command has a handler of its name declared in its module's
// header, in the module's own namespace, and every function such a header declares is a command of that
// module. What the compiler can check (the key list against the handler's parameters, a sync command with a
// task handler) is written into the table as static_asserts naming the command. Given the event list as well
// (ipc/event_list.hpp), it checks its rows and has the contract program write the pages' event map, which
// types `listen`.
//
//   generate_commands --catalogue src/commands/catalogue.tsv --src src --table out.cpp --contract c.cpp
//                     [--shards N]   (out.cpp joins out_0.cpp ... out_<N-1>.cpp; 1 by default)
//                     [--events src/ipc/event_list.hpp]
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Key {
    std::string name;
    bool optional = false;
};

// A command declared as long work: "Backup profile=request.profile_uuid the backup".
struct LongWork {
    std::string kind;   // a LongWorkKind
    std::string owner;  // Profile or Folder
    std::string key;
    std::string label;
};

struct Row {
    int line = 0;
    std::string name;
    std::string module;
    std::string kind;
    bool planned = false;
    std::vector<Key> keys;
    std::string reply;
    std::optional<LongWork> long_work;
};

// A function declared at namespace scope of a module header.
struct Declared {
    std::string qualified;  // ::vam::commands::x::name
    std::string header;     // relative to the source folder
};

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + p.string());
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Writes only when the text changed, so an unchanged catalogue rebuilds nothing.
void write_if_changed(const fs::path& p, const std::string& text) {
    std::error_code ec;
    if (fs::exists(p, ec) && read_file(p) == text) return;
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == sep) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(cur);
    return out;
}

bool is_identifier(const std::string& s) {
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

// C++ string literal text.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The payload key a long work's key or placeholder starts with (request of request.profile_uuid) is
// one of the command's keys.
bool names_a_key(const Row& r, const std::string& path) {
    const auto first = path.substr(0, path.find('.'));
    for (const auto& k : r.keys)
        if (k.name == first) return true;
    return false;
}

// The long_work column: KIND profile=KEY LABEL or KIND folder=KEY LABEL.
void read_long_work(Row& r, const std::string& text, const std::string& where,
                    std::vector<std::string>& errors) {
    const auto fail = [&](const std::string& why) {
        errors.push_back(where + "command " + r.name + ": long work \"" + text + "\" " + why);
    };
    const auto first = text.find(' ');
    const auto second = first == std::string::npos ? first : text.find(' ', first + 1);
    if (second == std::string::npos) return fail("is not KIND profile=KEY LABEL or KIND folder=KEY LABEL");
    LongWork w;
    w.kind = text.substr(0, first);
    const auto owner = text.substr(first + 1, second - first - 1);
    w.label = text.substr(second + 1);
    const auto eq = owner.find('=');
    const auto whose = owner.substr(0, eq);
    if (eq == std::string::npos || (whose != "profile" && whose != "folder"))
        return fail("names its owner as profile=KEY or folder=KEY");
    w.owner = whose == "profile" ? "Profile" : "Folder";
    w.key = owner.substr(eq + 1);
    if (!is_identifier(w.kind)) return fail("names no kind");
    if (r.planned) return fail("is declared for a planned command");
    if (!names_a_key(r, w.key)) return fail("takes its owner from " + w.key + ", which is none of its keys");
    if (w.label.empty()) return fail("has no label");
    for (auto open = w.label.find('{'); open != std::string::npos; open = w.label.find('{', open + 1)) {
        const auto close = w.label.find('}', open);
        if (close == std::string::npos) return fail("leaves a { of its label open");
        const auto key = w.label.substr(open + 1, close - open - 1);
        if (!names_a_key(r, key)) return fail("puts " + key + ", which is none of its keys, in its label");
    }
    r.long_work = std::move(w);
}

std::vector<Row> read_catalogue(const fs::path& path, std::vector<std::string>& errors) {
    std::istringstream in(read_file(path));
    std::vector<Row> rows;
    std::set<std::string> names;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        auto where = path.filename().string() + ":" + std::to_string(number) + ": ";
        auto f = split(line, '\t');
        while (f.size() < 7 && f.size() >= 5) f.emplace_back();
        if (f.size() != 7) {
            errors.push_back(where + "expected 5 to 7 tab-separated fields, found " +
                             std::to_string(f.size()));
            continue;
        }
        Row r;
        r.line = number;
        r.name = f[0];
        r.module = f[1];
        r.kind = f[2];
        r.reply = f[5];
        if (!is_identifier(r.name))
            errors.push_back(where + "command name \"" + r.name + "\" is no identifier");
        if (!names.insert(r.name).second) errors.push_back(where + "command " + r.name + " is listed twice");
        if (r.kind != "async" && r.kind != "sync")
            errors.push_back(where + "command " + r.name + ": kind must be async or sync, not \"" + r.kind +
                             "\"");
        if (f[4] == "planned") {
            r.planned = true;
        } else if (f[4] != "-") {
            for (auto k : split(f[4], ',')) {
                Key key;
                if (!k.empty() && k.back() == '?') {
                    key.optional = true;
                    k.pop_back();
                }
                key.name = k;
                if (!is_identifier(k))
                    errors.push_back(where + "command " + r.name + ": key \"" + k + "\" is no identifier");
                r.keys.push_back(key);
            }
        }
        if (!f[6].empty()) read_long_work(r, f[6], where, errors);
        rows.push_back(std::move(r));
    }
    return rows;
}

// The header that declares a module's commands: commands::a::b -> commands/a/b.hpp (beside the
// folder commands/a/b/ when the module spans several sources).
std::string module_header(const std::string& module) {
    std::string out;
    for (std::size_t i = 0; i < module.size(); ++i) {
        if (module.compare(i, 2, "::") == 0) {
            out += '/';
            ++i;
        } else {
            out += module[i];
        }
    }
    return out + ".hpp";
}

// Comments, string and character literals and preprocessor lines removed; line breaks kept.
std::string strip(const std::string& s) {
    std::string out;
    bool line_start = true;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (line_start && c == '#') {
            while (i < s.size() && s[i] != '\n') {
                if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
                ++i;
            }
            out += '\n';
            continue;
        }
        if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
            while (i < s.size() && s[i] != '\n') ++i;
            out += '\n';
            line_start = true;
            continue;
        }
        if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            i += 2;
            while (i + 1 < s.size() && !(s[i] == '*' && s[i + 1] == '/')) ++i;
            ++i;
            out += ' ';
            continue;
        }
        if (c == '"' || c == '\'') {
            char q = c;
            ++i;
            while (i < s.size() && s[i] != q) {
                if (s[i] == '\\') ++i;
                ++i;
            }
            out += q;
            out += q;
            continue;
        }
        if (c == '\n')
            line_start = true;
        else if (!std::isspace(static_cast<unsigned char>(c)))
            line_start = false;
        out += c;
    }
    return out;
}

std::vector<std::string> tokens_of(const std::string& s) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = s[i];
        if (std::isspace(c)) {
            ++i;
        } else if (std::isalnum(c) || c == '_') {
            std::size_t j = i;
            while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_')) ++j;
            out.push_back(s.substr(i, j - i));
            i = j;
        } else if (s.compare(i, 2, "::") == 0) {
            out.push_back("::");
            i += 2;
        } else {
            out.push_back(std::string(1, static_cast<char>(c)));
            ++i;
        }
    }
    return out;
}

bool is_macro_name(const std::string& s) {
    for (char c : s)
        if (std::islower(static_cast<unsigned char>(c))) return false;
    return true;
}

// The name of the function a namespace-level statement declares, or empty when it declares
// anything else (a type, an alias, a variable, a template).
std::string declared_function(const std::vector<std::string>& st) {
    if (st.empty()) return {};
    static const std::set<std::string> not_functions = {"using",  "typedef", "struct",   "class",
                                                        "union",  "enum",    "template", "static_assert",
                                                        "friend", "extern"};
    if (not_functions.count(st[0])) return {};
    int angle = 0;
    for (std::size_t i = 0; i < st.size(); ++i) {
        const auto& t = st[i];
        if (t == "<")
            ++angle;
        else if (t == ">" && angle > 0)
            --angle;
        else if (t == "=" && angle == 0)
            return {};
        else if (t == "(" && angle == 0) {
            if (i == 0 || !is_identifier(st[i - 1]) || st[i - 1] == "operator") return {};
            if (i >= 2 && st[i - 2] == "operator") return {};
            // A macro at namespace scope (a record description) is no function.
            if (i == 1 && is_macro_name(st[0])) return {};
            return st[i - 1];
        }
    }
    return {};
}

// Every function declared at namespace scope of `text`, outside anonymous and detail namespaces,
// with its enclosing namespace.
std::vector<std::pair<std::string, std::string>> scan_header(const std::string& text) {
    auto tokens = tokens_of(strip(text));
    struct Scope {
        bool is_namespace;
        bool scanned;
        std::string name;
    };
    std::vector<Scope> scopes;
    std::vector<std::pair<std::string, std::string>> out;
    std::vector<std::string> statement;
    auto scanned = [&] {
        for (const auto& s : scopes)
            if (!s.is_namespace || !s.scanned) return false;
        return true;
    };
    auto current_namespace = [&] {
        std::string ns;
        for (const auto& s : scopes) ns += "::" + s.name;
        return ns;
    };
    int paren = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const auto& t = tokens[i];
        if (t == "(") ++paren;
        if (t == ")") --paren;
        if (t == "{" && paren == 0) {
            if (!statement.empty() &&
                (statement[0] == "namespace" ||
                 (statement.size() > 1 && statement[0] == "inline" && statement[1] == "namespace"))) {
                std::string name;
                for (std::size_t k = statement[0] == "inline" ? 2 : 1; k < statement.size(); ++k)
                    name += statement[k];
                bool detail = name.empty() || name == "detail" ||
                              (name.size() >= 8 && name.compare(name.size() - 8, 8, "::detail") == 0);
                // `namespace a::b {` opens one scope holding both names.
                scopes.push_back({true, !detail, name.empty() ? "(anonymous)" : name});
            } else {
                if (scanned() && paren == 0) {
                    auto fn = declared_function(statement);
                    if (!fn.empty()) out.emplace_back(current_namespace(), fn);
                }
                scopes.push_back({false, false, ""});
            }
            statement.clear();
            continue;
        }
        if (t == "}" && paren == 0) {
            if (!scopes.empty()) scopes.pop_back();
            statement.clear();
            continue;
        }
        if (t == ";" && paren == 0) {
            if (scanned()) {
                auto fn = declared_function(statement);
                if (!fn.empty()) out.emplace_back(current_namespace(), fn);
            }
            statement.clear();
            continue;
        }
        statement.push_back(t);
    }
    return out;
}

std::string join_keys(const Row& r, bool marks) {
    std::string out;
    for (const auto& k : r.keys) {
        if (!out.empty()) out += ", ";
        out += k.name + (marks && k.optional ? "?" : "");
    }
    return out.empty() ? "none" : out;
}

// The table is written in `shards` sources that compile side by side, each including only its own
// modules' headers, plus a source that joins them. Modules go whole to the shard with the fewest
// commands so far, largest first: the shards stay even, and a new module changes few of them.
std::vector<std::vector<std::string>> shard_modules(const std::vector<Row>& rows, std::size_t shards) {
    std::map<std::string, std::size_t> counts;
    for (const auto& r : rows)
        if (!r.planned) ++counts[r.module];
    std::vector<std::pair<std::size_t, std::string>> order;
    for (const auto& [module, n] : counts) order.emplace_back(n, module);
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::vector<std::string>> out(shards);
    std::vector<std::size_t> load(shards, 0);
    for (const auto& [n, module] : order) {
        std::size_t least = 0;
        for (std::size_t i = 1; i < shards; ++i)
            if (load[i] < load[least]) least = i;
        out[least].push_back(module);
        load[least] += n;
    }
    return out;
}

const char* const kGeneratedNote =
    "// Generated from src/commands/catalogue.tsv by the build; do not edit.\n";

std::string shard_function(std::size_t index) {
    return "add_command_shard_" + std::to_string(index);
}

std::string cpp_shard(const std::vector<Row>& rows, const std::map<std::string, Declared>& handlers,
                      const std::vector<std::string>& modules, std::size_t index) {
    const std::set<std::string> mine(modules.begin(), modules.end());
    std::vector<const Row*> of_shard;
    for (const auto& r : rows)
        if (!r.planned && mine.count(r.module)) of_shard.push_back(&r);
    std::set<std::string> headers;
    for (const auto* r : of_shard) headers.insert(handlers.at(r->name).header);
    std::ostringstream o;
    o << kGeneratedNote;
    o << "#include \"ipc/command.hpp\"\n\n";
    for (const auto& h : headers) o << "#include \"" << h << "\"\n";
    o << "\nnamespace vam::generated {\n\n";
    for (const auto* r : of_shard) {
        const auto& fn = handlers.at(r->name).qualified;
        std::uint64_t bits = 0;
        for (std::size_t i = 0; i < r->keys.size(); ++i)
            if (r->keys[i].optional) bits |= std::uint64_t{1} << i;
        o << "static_assert(ipc::payload_shape<&" << fn << ">() == ipc::PayloadShape{" << r->keys.size()
          << ", " << bits << "u},\n              \"command " << r->name << ": the catalogue's keys ("
          << join_keys(*r, true)
          << ") do not match the payload parameters of its handler (a ? marks a std::optional one)\");\n";
        if (r->kind == "sync")
            o << "static_assert(!ipc::is_task_handler<&" << fn << ">(), \"command " << r->name
              << " is sync in the catalogue but its handler is a task\");\n";
    }
    o << "\nvoid " << shard_function(index) << "(ipc::CommandTable& t) {\n";
    if (of_shard.empty()) o << "    (void)t;\n";
    for (const auto* r : of_shard) {
        o << "    t.add(" << (r->long_work ? "ipc::with_long_work(" : "") << "ipc::make_entry<&"
          << handlers.at(r->name).qualified << ">(\"" << r->module << "\", \"" << r->name
          << "\", ipc::Kind::" << (r->kind == "sync" ? "Sync" : "Async") << ", {";
        for (std::size_t i = 0; i < r->keys.size(); ++i)
            o << (i ? ", " : "") << "\"" << r->keys[i].name << "\"";
        o << "})";
        if (const auto& w = r->long_work)
            o << ",\n        {LongWorkKind::" << w->kind << ", ipc::WorkOwner::" << w->owner << ", "
              << quoted(w->key) << ", " << quoted(w->label) << "})";
        o << ");\n";
    }
    o << "}\n\n}  // namespace vam::generated\n";
    return o.str();
}

std::string cpp_join(std::size_t shards) {
    std::ostringstream o;
    o << kGeneratedNote;
    o << "#include \"ipc/command.hpp\"\n#include \"main/command_table.hpp\"\n\n";
    o << "namespace vam {\n\nnamespace generated {\n";
    for (std::size_t i = 0; i < shards; ++i) o << "void " << shard_function(i) << "(ipc::CommandTable& t);\n";
    o << "}  // namespace generated\n\nnamespace {\n\nipc::CommandTable make_table() {\n    "
         "ipc::CommandTable t;\n";
    for (std::size_t i = 0; i < shards; ++i) o << "    generated::" << shard_function(i) << "(t);\n";
    o << "    return t;\n}\n\n}  // namespace\n\n";
    o << "const ipc::CommandTable& command_table() {\n    static const ipc::CommandTable table = "
         "make_table();\n"
         "    return table;\n}\n\n}  // namespace vam\n";
    return o.str();
}

// table.cpp -> table_3.cpp
fs::path shard_path(const fs::path& table, std::size_t index) {
    return table.parent_path() /
           (table.stem().string() + "_" + std::to_string(index) + table.extension().string());
}

// One row of the event list: X(code name, "wire name", payload).
struct EventRow {
    int line = 0;
    std::string id;
    std::string name;
    std::string payload;
};

// A qualified name (a::b::C), or one kind of payload around it (Sorted<a::C>).
bool payload_ok(std::string payload) {
    if (auto open = payload.find('<'); open != std::string::npos) {
        if (payload.back() != '>' || !is_identifier(payload.substr(0, open))) return false;
        payload = payload.substr(open + 1, payload.size() - open - 2);
    }
    bool ok = !payload.empty();
    for (const auto& part : split(payload, ':')) ok = ok && (part.empty() || is_identifier(part));
    return ok;
}

// The code name is the wire name with each '-', '/' and ':' as '_', so that either can be found
// from the other.
std::string event_code_name(const std::string& name) {
    std::string out = name;
    for (auto& c : out)
        if (c == '-' || c == '/' || c == ':') c = '_';
    return out;
}

bool event_name_ok(const std::string& name) {
    if (name.empty()) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '/' && c != ':' && c != '_')
            return false;
    return true;
}

// The rows of the VAM_EVENTS macro of `path`: every line of the macro after its first is one row.
std::vector<EventRow> read_events(const fs::path& path, std::vector<std::string>& errors) {
    std::istringstream in(read_file(path));
    const std::string where = path.filename().string();
    std::vector<EventRow> rows;
    std::set<std::string> names;
    std::string line;
    int n = 0;
    bool inside = false, found = false;
    while (std::getline(in, line)) {
        ++n;
        if (!inside) {
            if (line.rfind("#define VAM_EVENTS(X)", 0) == 0) inside = found = true;
            continue;
        }
        bool more = !line.empty() && line.back() == '\\';
        if (more) line.pop_back();
        auto first = line.find_first_not_of(" \t");
        auto last = line.find_last_not_of(" \t");
        std::string text = first == std::string::npos ? "" : line.substr(first, last - first + 1);
        // X(id, "name", Payload)
        EventRow r;
        r.line = n;
        bool ok = text.size() > 3 && text.compare(0, 2, "X(") == 0 && text.back() == ')';
        if (ok) {
            auto body = text.substr(2, text.size() - 3);
            auto c1 = body.find(", \"");
            auto c2 = c1 == std::string::npos ? c1 : body.find("\", ", c1 + 3);
            ok = c2 != std::string::npos;
            if (ok) {
                r.id = body.substr(0, c1);
                r.name = body.substr(c1 + 3, c2 - c1 - 3);
                r.payload = body.substr(c2 + 3);
                ok = is_identifier(r.id) && payload_ok(r.payload);
            }
        }
        if (!ok) {
            errors.push_back(where + ":" + std::to_string(n) +
                             ": not an event row X(code name, \"wire name\", payload)");
        } else if (!event_name_ok(r.name)) {
            errors.push_back("event " + r.name + ": only letters, digits, '-', '/', ':' and '_' are allowed");
        } else if (r.id != event_code_name(r.name)) {
            errors.push_back("event " + r.name + ": its code name is " + event_code_name(r.name) + ", not " +
                             r.id);
        } else if (!names.insert(r.name).second) {
            errors.push_back("event " + r.name + " is listed twice");
        } else if (!rows.empty() && rows.back().id >= r.id) {
            errors.push_back("event " + r.name +
                             ": the rows are kept in code name order, and it belongs before " +
                             rows.back().name);
        } else {
            rows.push_back(r);
        }
        if (!more) break;
    }
    if (!found) errors.push_back(where + " defines no VAM_EVENTS(X) list");
    return rows;
}

// The program that writes the pages' contract (tools/contract/contract.hpp): it names each command's
// handler type, so that its arguments and reply are typed from the handler's own parameters and
// result, and each event's payload type from the event list.
std::string contract_source(const std::vector<Row>& rows, const std::map<std::string, Declared>& handlers,
                            const std::string& events_header) {
    std::set<std::string> headers;
    for (const auto& r : rows)
        if (!r.planned) headers.insert(handlers.at(r.name).header);
    std::ostringstream o;
    o << kGeneratedNote;
    o << "#include \"contract/contract.hpp\"\n";
    if (!events_header.empty()) o << "#include " << quoted(events_header) << "\n";
    for (const auto& h : headers) o << "#include \"" << h << "\"\n";
    if (!events_header.empty()) {
        o << "\nnamespace vam::ipc::event_payload {\n\nvoid contract_events(contract::Writer& w) {\n"
             "#define VAM_CONTRACT_EVENT(id, name, Payload) contract::event<Payload>(w, name);\n"
             "    VAM_EVENTS(VAM_CONTRACT_EVENT)\n#undef VAM_CONTRACT_EVENT\n}\n\n"
             "}  // namespace vam::ipc::event_payload\n";
    }
    o << "\nint main(int argc, char** argv) {\n    vam::contract::Writer w(argc, argv);\n";
    for (const auto& r : rows) {
        if (r.planned) {
            o << "    w.planned(\"" << r.name << "\");\n";
            continue;
        }
        o << "    vam::contract::command<decltype(&" << handlers.at(r.name).qualified << ")>(w, \"" << r.name
          << "\", {";
        for (std::size_t i = 0; i < r.keys.size(); ++i)
            o << (i ? ", " : "") << "{\"" << r.keys[i].name << "\", "
              << (r.keys[i].optional ? "true" : "false") << "}";
        o << "}, " << quoted(r.reply) << ");\n";
    }
    if (!events_header.empty()) o << "    vam::ipc::event_payload::contract_events(w);\n";
    o << "    return w.finish(argc, argv);\n}\n";
    return o.str();
}

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> args;
    for (int i = 1; i + 1 < argc; i += 2) args[argv[i]] = argv[i + 1];
    for (const char* a : {"--catalogue", "--src", "--table", "--contract"})
        if (!args.count(a)) {
            std::cerr
                << "usage: generate_commands --catalogue FILE --src DIR --table OUT.cpp --contract OUT.cpp "
                   "[--shards N] [--events FILE]\n";
            return 2;
        }
    std::size_t shards = 1;
    if (args.count("--shards")) {
        const auto& text = args["--shards"];
        if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos ||
            std::stoul(text) == 0) {
            std::cerr << "error: --shards takes a count from 1 to 999, not \"" << text << "\"\n";
            return 2;
        }
        shards = std::stoul(text);
    }
    try {
        std::vector<std::string> errors;
        auto rows = read_catalogue(args["--catalogue"], errors);
        // The event list is checked here; the contract program expands it itself.
        if (args.count("--events")) read_events(args["--events"], errors);
        const fs::path src = args["--src"];

        std::map<std::string, std::vector<const Row*>> by_module;
        for (const auto& r : rows) by_module[r.module].push_back(&r);

        std::map<std::string, Declared> handlers;
        for (const auto& [module, module_rows] : by_module) {
            auto header = module_header(module);
            bool built = false;
            for (const auto* r : module_rows) built = built || !r->planned;
            if (!fs::exists(src / header)) {
                if (built)
                    for (const auto* r : module_rows)
                        if (!r->planned)
                            errors.push_back("command " + r->name + ": its module header " + header +
                                             " does not exist");
                continue;
            }
            std::map<std::string, const Row*> of_module;
            for (const auto* r : module_rows) of_module[r->name] = r;
            std::set<std::string> seen, misplaced;
            for (const auto& [ns, fn] : scan_header(read_file(src / header))) {
                auto it = of_module.find(fn);
                if (it == of_module.end()) {
                    errors.push_back(header + " declares " + fn + " (in namespace " +
                                     (ns.empty() ? std::string("::") : ns.substr(2)) +
                                     "), which is no command of " + module +
                                     " in the catalogue: list it, or move a helper to a detail namespace "
                                     "or another header");
                } else if (it->second->planned) {
                    errors.push_back("command " + fn + " is planned in the catalogue but " + header +
                                     " declares its handler: list its keys");
                } else if (!seen.insert(fn).second) {
                    errors.push_back("command " + fn + ": " + header +
                                     " declares its handler more than once");
                } else if (ns != "::vam::" + module) {
                    misplaced.insert(fn);
                    errors.push_back("command " + fn + ": " + header + " declares its handler in namespace " +
                                     (ns.empty() ? std::string("::") : ns.substr(2)) +
                                     ", not in vam::" + module + ", its module in the catalogue");
                } else {
                    handlers[fn] = Declared{ns + "::" + fn, header};
                }
            }
            for (const auto* r : module_rows)
                if (!r->planned && !handlers.count(r->name) && !misplaced.count(r->name))
                    errors.push_back("command " + r->name + ": no handler " + r->name + " is declared in " +
                                     header);
        }
        if (!errors.empty()) {
            for (const auto& e : errors) std::cerr << "error: " << e << "\n";
            return 1;
        }
        const fs::path table = args["--table"];
        const auto modules = shard_modules(rows, shards);
        for (std::size_t i = 0; i < shards; ++i)
            write_if_changed(shard_path(table, i), cpp_shard(rows, handlers, modules[i], i));
        write_if_changed(table, cpp_join(shards));
        std::string events_header;
        if (args.count("--events"))
            events_header = fs::absolute(args["--events"]).lexically_normal().string();
        write_if_changed(args["--contract"], contract_source(rows, handlers, events_header));
    } catch (const std::exception& e) {
        std::cerr << "error: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
