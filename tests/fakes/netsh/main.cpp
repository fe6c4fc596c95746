// Stand-in for the Windows network shell's firewall context, for tests on hosts without it:
//
//   netsh advfirewall firewall add rule name=N dir=in|out action=A protocol=P localport=L program=X
//   enable=yes|no netsh advfirewall firewall show rule name=N [verbose] netsh advfirewall firewall delete
//   rule name=N netsh advfirewall firewall set rule name=N new enable=yes|no
//
// The rules live in a JSON file named by VAM_FAKE_NETSH_STATE:
//   {"rules": [{"name", "enabled", "direction", "protocol", "localport", "program", "action"}...],
//    "refuse": [names], "refuse_verb": "add" | "delete" | "set" | "show" (all verbs when absent),
//    "nomatch_on_stderr": bool, "bad_utf8": bool, "hang": bool}
// The test may edit the knobs between calls. A name may carry several rules, as on Windows. Each
// call's arguments go, tab-separated, on one line of VAM_FAKE_NETSH_LOG. Output lines end in CRLF.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

const char* const kNoMatch = "No rules match the specified criteria.";

// A variable that is set but empty returns the empty string; the fallback applies only when the
// variable is absent.
std::string env_or(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v ? v : fallback;
}

// A missing file reads as a state with no rules, so the first call needs no setup. The false
// argument makes the parser return a discarded value instead of throwing, and that, or a top level
// that isn't an object, becomes an empty object. Callers can therefore count on an object that has
// a "rules" key.
json read_state(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return json{{"rules", json::array()}};
    std::stringstream s;
    s << in.rdbuf();
    json j = json::parse(s.str(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) j = json::object();
    if (!j.contains("rules")) j["rules"] = json::array();
    return j;
}

void write_state(const std::string& path, const json& state) {
    // The text goes to a sibling file first and is then renamed over the state, so a reader that
    // takes no lock, such as the test, finds either the old state or the new one.
    const std::string tmp = path + ".tmp";
    {
        // The inner block closes the stream, and so flushes it, before the rename puts the file in
        // place.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << state.dump(2);
    }
    std::rename(tmp.c_str(), path.c_str());
}

// key=value arguments after the verb; "verbose" and "new" stand alone.
std::map<std::string, std::string> options_of(const std::vector<std::string>& args, std::size_t from) {
    std::map<std::string, std::string> out;
    for (std::size_t i = from; i < args.size(); ++i) {
        // The split is at the first '=', so program=C:\a=b gives the key "program" and the value
        // "C:\a=b". When a key is repeated, the last value wins.
        const auto eq = args[i].find('=');
        if (eq == std::string::npos)
            out[args[i]] = "";
        else
            out[args[i].substr(0, eq)] = args[i].substr(eq + 1);
    }
    return out;
}

std::string yes_no(bool b) {
    return b ? "Yes" : "No";
}

std::string field(const std::string& label, const std::string& value) {
    std::string line = label + ":";
    // Values start at column 38: "Enabled:" is 8 characters and gets 30 spaces. A label of 38
    // characters or more would lose its colon, since resize also cuts.
    line.resize(38, ' ');
    return line + value + "\r\n";
}

// Keys the rule lacks get defaults, so a test can write a rule into the state by hand with little
// more than a name.
std::string describe(const json& rule, bool bad_utf8) {
    const std::string dir = rule.value("direction", "in");
    std::string out = "\r\n";
    out += field("Rule Name", rule.value("name", ""));
    out += std::string(70, '-') + "\r\n";
    out += field("Enabled", yes_no(rule.value("enabled", true)));
    out += field("Direction", dir == "out" ? "Out" : "In");
    out += field("Profiles", "Domain,Private,Public");
    // The bytes 0xFF and 0xFE never occur in valid UTF-8, so this knob makes the output
    // undecodable for a strict reader.
    out += field("Grouping", bad_utf8 ? "\xff\xfe" : "");
    out += field("LocalIP", "Any");
    out += field("RemoteIP", "Any");
    out += field("Protocol", rule.value("protocol", "Any"));
    out += field("LocalPort", rule.value("localport", "Any"));
    out += field("RemotePort", "Any");
    out += field("Edge traversal", "No");
    out += field("Program", rule.value("program", "Any"));
    out += field("InterfaceTypes", "Any");
    out += field("Security", "NotRequired");
    out += field("Rule source", "Local Setting");
    const std::string action = rule.value("action", "allow");
    out += field("Action", action == "block" ? "Block" : "Allow");
    return out;
}

void no_match(bool on_stderr) {
    std::fprintf(on_stderr ? stderr : stdout, "\r\n%s\r\n\r\n", kNoMatch);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const std::string state_path = env_or("VAM_FAKE_NETSH_STATE", "netsh-state.json");
    // Logging comes before the lock and every check, so calls that hang, are refused or are
    // malformed leave a line too.
    if (const char* log = std::getenv("VAM_FAKE_NETSH_LOG")) {
        std::ofstream out(log, std::ios::app | std::ios::binary);
        for (std::size_t i = 0; i < args.size(); ++i) out << (i ? "\t" : "") << args[i];
        out << "\n";
    }
    // One call at a time edits the state.
    const int lock_fd = ::open((state_path + ".lock").c_str(), O_CREAT | O_RDWR, 0600);
    // The lock is on a separate file because write_state replaces the state file, and a lock on
    // the replaced one would not stop a later caller. It is held across read, change and write,
    // until process exit closes the descriptor.
    if (lock_fd >= 0) ::flock(lock_fd, LOCK_EX);
    json state = read_state(state_path);
    if (state.value("hang", false)) {
        // Released first, so that a hanging call does not block later ones. The loop never reads
        // the state again, so the process has to be killed.
        if (lock_fd >= 0) ::flock(lock_fd, LOCK_UN);
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    }

    // The size test must come first, as it guards the indexing up to args[3].
    if (args.size() < 4 || args[0] != "advfirewall" || args[1] != "firewall" || args[3] != "rule") {
        std::fprintf(stdout, "The following command was not found: %s.\r\n",
                     args.empty() ? "" : args[0].c_str());
        return 1;
    }
    const std::string verb = args[2];
    auto opts = options_of(args, 4);
    const std::string name = opts["name"];
    const bool nomatch_on_stderr = state.value("nomatch_on_stderr", false);
    const bool bad_utf8 = state.value("bad_utf8", false);

    bool refused = false;
    for (const auto& r : state.value("refuse", json::array()))
        if (r.is_string() && r.get<std::string>() == name) refused = true;
    // With "refuse_verb" set to "delete", a listed name still passes add, set and show.
    if (refused && state.contains("refuse_verb") && state["refuse_verb"] != verb) refused = false;
    if (refused) {
        std::fprintf(stderr, "The requested operation requires elevation (Run as administrator).\r\n");
        return 1;
    }

    // A reference into state, so changes made through it are what write_state saves.
    json& rules = state["rules"];
    if (verb == "add") {
        json rule = {{"name", name},
                     {"direction", opts["dir"]},
                     {"action", opts["action"]},
                     {"protocol", opts["protocol"]},
                     {"localport", opts.count("localport") ? opts["localport"] : "Any"},
                     {"program", opts.count("program") ? opts["program"] : "Any"},
                     {"enabled", opts["enable"] != "no"}};
        // Nothing checks for an existing name, so adding N twice leaves two rules that show,
        // delete and set treat together.
        rules.push_back(rule);
        write_state(state_path, state);
        std::fprintf(stdout, "Ok.\r\n\r\n");
        return 0;
    }
    if (verb == "show") {
        std::string out;
        for (const auto& r : rules)
            if (r.value("name", "") == name) out += describe(r, bad_utf8);
        // describe never returns an empty string, so empty output means that no rule matched.
        if (out.empty()) {
            no_match(nomatch_on_stderr);
            return 1;
        }
        std::fwrite(out.data(), 1, out.size(), stdout);
        std::fprintf(stdout, "Ok.\r\n\r\n");
        return 0;
    }
    if (verb == "delete") {
        // The survivors are collected in a new array, which avoids erasing from the one being
        // iterated.
        json kept = json::array();
        int deleted = 0;
        for (const auto& r : rules) {
            if (r.value("name", "") == name)
                ++deleted;
            else
                kept.push_back(r);
        }
        if (!deleted) {
            no_match(nomatch_on_stderr);
            return 1;
        }
        rules = kept;
        write_state(state_path, state);
        std::fprintf(stdout, "\r\nDeleted %d rule(s).\r\nOk.\r\n\r\n", deleted);
        return 0;
    }
    if (verb == "set") {
        // count is used because opts["enable"] would insert the missing key and hide its absence.
        if (!opts.count("new") || !opts.count("enable")) {
            std::fprintf(stdout, "A specified value is not valid.\r\n");
            return 1;
        }
        int updated = 0;
        for (auto& r : rules)
            if (r.value("name", "") == name) {
                // Only the exact text "yes" enables here, whereas add enables on anything except
                // "no".
                r["enabled"] = opts["enable"] == "yes";
                ++updated;
            }
        if (!updated) {
            no_match(nomatch_on_stderr);
            return 1;
        }
        write_state(state_path, state);
        std::fprintf(stdout, "\r\nUpdated %d rule(s).\r\nOk.\r\n\r\n", updated);
        return 0;
    }
    std::fprintf(stdout, "The following command was not found: %s.\r\n", verb.c_str());
    return 1;
}
