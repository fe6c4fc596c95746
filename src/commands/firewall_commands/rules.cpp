/*
 * Runs netsh to add, query, switch and delete firewall rules, and works out which ports a server
 * installation needs. One base name and a protocol expand to a fixed set of rule names, an inbound
 * and an outbound one per protocol, and that naming is the only link between making rules and
 * finding them again. Each netsh call passes through one function that applies a shared time
 * limit; its callers then judge the exit code or the printed text. Port detection stays apart from
 * netsh and reads the stored command line and the staged ini file.
 */
#include "commands/firewall_commands/rules.hpp"

#include <algorithm>
#include <atomic>
#include <set>

#include "commands/cmdline_commands/support.hpp"
#include "platform/child_process.hpp"
#include "utils/atomic_write.hpp"
#include "utils/ini_encoding.hpp"
#include "utils/ini_text.hpp"
#include "utils/install_paths.hpp"

namespace vam::commands::firewall_commands {

namespace {

constexpr std::chrono::milliseconds kDefaultNetshLimit{std::chrono::seconds(30)};
constexpr std::uint16_t kDefaultRconPort = 27020;

// Atomic because the limit may be set while runs on other threads read it; it holds a plain count
// of milliseconds.
std::atomic<std::int64_t> netsh_limit_ms{kDefaultNetshLimit.count()};

// Whole seconds are shown as such: 30000 ms gives "30 s", 1500 ms gives "1500 ms".
std::string limit_text(std::chrono::milliseconds limit) {
    return limit.count() % 1000 == 0 ? std::to_string(limit.count() / 1000) + " s"
                                     : std::to_string(limit.count()) + " ms";
}

// The lines of a tool's output (LF ends a line, a CR before it is dropped), trimmed.
std::vector<std::string_view> trimmed_lines(std::string_view text) {
    // The views point into the caller's text, which must outlive them. A final LF adds no empty
    // line: "a\r\nb\n" gives "a" and "b".
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.push_back(utils::trim_ws(line));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return out;
}

bool starts_with(std::string_view s, std::string_view p) {
    return s.substr(0, p.size()) == p;
}

// The printed text decides here, not the exit code, so that "no such rule" can be told from a real
// refusal.
bool reports_no_match(const NetshOutput& out) {
    return out.stdout_text.find(kNoRulesMatch) != std::string::npos ||
           out.stderr_text.find(kNoRulesMatch) != std::string::npos;
}

// What a failed change of one rule says: the tool writes its refusals on either stream.
std::string failure_text(const NetshOutput& out) {
    std::string_view text = utils::trim_ws(out.stderr_text);
    if (text.empty()) text = utils::trim_ws(out.stdout_text);
    return std::string(text);
}

std::vector<std::string> split_ports(std::string_view list) {
    std::vector<std::string> out;
    while (true) {
        const auto comma = list.find(',');
        const auto piece = utils::trim_ws(list.substr(0, comma));
        // Empty pieces and "Any" are dropped, since neither names a port: "7777, Any,,7778" gives
        // 7777 and 7778.
        if (!piece.empty() && piece != "Any") out.emplace_back(piece);
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return out;
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) out += sep;
        out += p;
    }
    return out;
}

// One netsh run per rule name (delete or switch); see delete_firewall_rules.
Status change_each_rule(const std::string& base_name, const std::string& protocol,
                        const std::vector<std::string>& verb_args, const std::vector<std::string>& tail,
                        const char* start_error, const char* rule_error) {
    VAM_TRY(auto protocols, expand_protocol(protocol));
    std::vector<std::string> failures;
    for (const auto& name : rule_names(base_name, protocols)) {
        std::vector<std::string> args = verb_args;
        args.push_back("name=" + name);
        // For a switch the tail is "new enable=yes" or "new enable=no". In netsh's syntax what
        // stands before "new" selects the rules and what follows is the change, so the name must
        // come first.
        args.insert(args.end(), tail.begin(), tail.end());
        auto run = run_netsh(args);
        // A run that gives no result ends the loop at once, leaving the remaining names untried. A
        // refusal by netsh is only collected, so one stubborn rule does not keep the others from
        // being changed.
        if (!run.ok()) return err(std::string(start_error) + name + ": " + run.error());
        // A rule that does not exist counts as done, which lets a delete be repeated after a
        // partial success.
        if (run->exit_code == 0 || reports_no_match(*run)) continue;
        failures.push_back(std::string(rule_error) + name + ": " + failure_text(*run));
    }
    if (failures.empty()) return {};
    return err(join(failures, "; "));
}

}  // namespace

std::chrono::milliseconds netsh_time_limit() {
    return std::chrono::milliseconds(netsh_limit_ms.load());
}

void set_netsh_time_limit(std::chrono::milliseconds limit) {
    // Zero or a negative limit restores the default of 30 seconds.
    netsh_limit_ms = (limit.count() > 0 ? limit : kDefaultNetshLimit).count();
}

Result<NetshOutput> run_netsh(const std::vector<std::string>& args) {
    platform::ChildCommand command("netsh", args);
    // Read once, so that the message below names the limit this run really had even if it is
    // changed meanwhile.
    const auto limit = netsh_time_limit();
    command.timeout = limit;
    auto run = platform::run_child(command);
    if (!run.ok()) {
        // Where the tool does not exist the system's "no such file" says nothing to the operator.
        if (!platform::program_available("netsh")) return err(kNoNetshText);
        return err(run.take_error());
    }
    if (run->timed_out) return err("netsh did not finish within " + limit_text(limit));
    // A run without an exit code becomes -1, which callers testing for 0 take as a failure.
    return NetshOutput{run->exit_code.value_or(-1), std::move(run->stdout_text), std::move(run->stderr_text)};
}

// Case does not matter on the way in, but the result is upper case because it becomes part of the
// rule names: "both" and "Both" lead to the same rules.
Result<std::vector<std::string>> expand_protocol(std::string_view protocol) {
    if (utils::eq_ignore_ascii_case(protocol, "both")) return std::vector<std::string>{"TCP", "UDP"};
    if (utils::eq_ignore_ascii_case(protocol, "tcp")) return std::vector<std::string>{"TCP"};
    if (utils::eq_ignore_ascii_case(protocol, "udp")) return std::vector<std::string>{"UDP"};
    return err("Invalid protocol. Must be TCP, UDP, or Both");
}

// Base "X" with TCP gives "X - TCP" and "X - TCP - Outbound"; with both protocols there are four
// names. Changing this pattern would orphan rules already in the firewall, as they are looked up
// by name.
std::vector<std::string> rule_names(const std::string& base_name, const std::vector<std::string>& protocols) {
    std::vector<std::string> out;
    for (const auto& p : protocols) {
        out.push_back(base_name + " - " + p);
        out.push_back(base_name + " - " + p + " - Outbound");
    }
    return out;
}

std::string profile_base_name(const std::string& profile_name) {
    return kRulePrefix + profile_name;
}

std::string server_program_path(const std::string& install_path) {
    return install_path + "\\ShooterGame\\Binaries\\Win64\\ArkAscendedServer.exe";
}

// One leading plus sign and leading zeros are accepted, so "+7777" and "07777" both give 7777.
// Five digits at most keep the sum within 99999, so it cannot overflow before the range check;
// "65536" gives null.
std::optional<std::uint16_t> read_port_number(std::string_view text) {
    if (starts_with(text, "+")) text.remove_prefix(1);
    if (text.empty() || text.size() > 5) return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

// Order, repeats and spelling do not count: "7777,7778,27020" equals "27020,07777,7778,7777". A
// range such as "7000-7010" is compared as text, not expanded.
bool same_ports(std::string_view a, std::string_view b) {
    // A piece that is no number stays a text, so "abc" never equals a number.
    auto set_of = [](std::string_view list) {
        std::set<std::string> out;
        for (const auto& piece : split_ports(list)) {
            auto n = read_port_number(piece);
            out.insert(n ? std::to_string(*n) : piece);
        }
        return out;
    };
    return set_of(a) == set_of(b);
}

Status add_firewall_rules_for_program(const std::string& base_name, const std::string& port_list,
                                      const std::string& protocol, const std::string& program) {
    VAM_TRY(auto protocols, expand_protocol(protocol));
    for (const auto& p : protocols) {
        for (const bool inbound : {true, false}) {
            // Must give the same names as rule_names, or the query, switch and delete would not
            // find what is added here.
            const std::string name = base_name + " - " + p + (inbound ? "" : " - Outbound");
            const char* way = inbound ? "inbound" : "outbound";
            auto run = run_netsh({"advfirewall", "firewall", "add", "rule", "name=" + name,
                                  inbound ? "dir=in" : "dir=out", "action=allow", "protocol=" + p,
                                  "localport=" + port_list, "program=" + program, "enable=yes"});
            if (!run.ok())
                return err(std::string("Failed to create ") + way + " firewall rule: " + run.error());
            // netsh ran but refused the rule, so its own words go into the message; the check
            // above is for a run that gave no result at all.
            if (run->exit_code != 0)
                return err(std::string("Failed to create ") + way + " firewall rule for " + p + ": " +
                           failure_text(*run));
        }
    }
    return {};
}

Status add_firewall_rules(const std::string& base_name, const std::string& port_list,
                          const std::string& protocol, const std::string& install_path) {
    return add_firewall_rules_for_program(base_name, port_list, protocol, server_program_path(install_path));
}

// Merges the local ports of all the base name's rules into one list without repeats. The result is
// null when no rule matches, and also when the matching rules list no port other than "Any".
Result<std::optional<std::string>> query_firewall_rule_ports(const std::string& base_name,
                                                             const std::string& protocol) {
    VAM_TRY(auto protocols, expand_protocol(protocol));
    std::set<std::string> ports;
    for (const auto& name : rule_names(base_name, protocols)) {
        auto run = run_netsh({"advfirewall", "firewall", "show", "rule", "name=" + name, "verbose"});
        if (!run.ok()) return err("Failed to execute netsh command: " + run.error());
        if (reports_no_match(*run)) continue;
        for (auto line : trimmed_lines(run->stdout_text)) {
            if (!starts_with(line, "LocalPort:")) continue;
            // 10 is the length of "LocalPort:", so only the list after the label is split.
            for (auto& piece : split_ports(line.substr(10))) ports.insert(std::move(piece));
        }
    }
    if (ports.empty()) return std::optional<std::string>{};
    std::vector<std::string> sorted(ports.begin(), ports.end());
    // The set orders its entries as text, which puts "27020" before "7777"; comparing them as
    // numbers gives "7777,27020".
    std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
        auto na = read_port_number(a);
        auto nb = read_port_number(b);
        if (na && nb) return *na < *nb;
        return a < b;
    });
    return std::optional<std::string>(join(sorted, ","));
}

// True as soon as one of the names has a rule, so an incomplete set also counts as existing; the
// names after the first hit are not asked for.
Result<bool> firewall_rules_exist(const std::string& base_name, const std::string& protocol) {
    VAM_TRY(auto protocols, expand_protocol(protocol));
    for (const auto& name : rule_names(base_name, protocols)) {
        auto run = run_netsh({"advfirewall", "firewall", "show", "rule", "name=" + name});
        if (!run.ok()) return err("Failed to execute netsh command: " + run.error());
        if (!reports_no_match(*run)) return true;
    }
    return false;
}

Result<std::vector<ExistingFirewallRule>> list_firewall_rules(const std::string& rule_name) {
    auto run = run_netsh({"advfirewall", "firewall", "show", "rule", "name=" + rule_name});
    if (!run.ok()) return err("Failed to execute netsh command: " + run.error());
    std::vector<ExistingFirewallRule> rules;
    if (reports_no_match(*run)) return rules;
    // The rule being filled in. A "Rule Name:" line closes the previous one and opens the next, so
    // several rules sharing a name come out as separate entries.
    std::optional<ExistingFirewallRule> current;
    auto rest = [](std::string_view line, std::string_view label) {
        return std::string(utils::trim_ws(line.substr(label.size())));
    };
    for (auto line : trimmed_lines(run->stdout_text)) {
        if (starts_with(line, "Rule Name:")) {
            if (current) rules.push_back(std::move(*current));
            current.emplace();
            current->name = rest(line, "Rule Name:");
            continue;
        }
        // Lines before the first rule name belong to no rule.
        if (!current) continue;
        if (starts_with(line, "Enabled:"))
            current->enabled = line.find("Yes") != std::string_view::npos;
        else if (starts_with(line, "Direction:"))
            current->direction = rest(line, "Direction:");
        else if (starts_with(line, "Action:"))
            current->action = rest(line, "Action:");
        else if (starts_with(line, "Protocol:"))
            current->protocol = rest(line, "Protocol:");
        else if (starts_with(line, "LocalPort:"))
            current->local_port = rest(line, "LocalPort:");
        else if (starts_with(line, "Profiles:"))
            current->profile = rest(line, "Profiles:");
        else if (starts_with(line, "Program:")) {
            auto program = rest(line, "Program:");
            // "Any" means the rule is not tied to a program, so the field keeps its default.
            if (!program.empty() && program != "Any") current->program = std::move(program);
        }
    }
    // No further "Rule Name:" line follows the last rule, so it has to be stored here.
    if (current) rules.push_back(std::move(*current));
    return rules;
}

// Success means that none of the names was refused, whether its rule was deleted or was not there.
// Several refusals come back as one text joined by "; ".
Status delete_firewall_rules(const std::string& base_name, const std::string& protocol) {
    return change_each_rule(base_name, protocol, {"advfirewall", "firewall", "delete", "rule"}, {},
                            "Failed to delete firewall rule ", "Failed to delete rule ");
}

Status set_firewall_rules_enabled(const std::string& base_name, bool enabled, const std::string& protocol) {
    return change_each_rule(base_name, protocol, {"advfirewall", "firewall", "set", "rule"},
                            {"new", enabled ? "enable=yes" : "enable=no"},
                            "Failed to set firewall rule state ", "Failed to set rule state ");
}

// Builds the list in the order game port, the port above it, RCON port. An enabled Port of 8000
// with no RCONPort in the ini file gives "8000,8001,27020".
Result<std::string> detect_server_ports(const std::string& install_path) {
    VAM_TRY(auto config, load_cmdline_config(install_path));
    std::vector<std::string> ports;
    const CommandLineArgument* game = nullptr;
    // The first enabled Port argument wins; a disabled one is passed over as if absent. The
    // pointer refers into config, which lives until the function returns.
    for (const auto& a : config.arguments)
        if (a.name == "Port" && a.enabled) {
            game = &a;
            break;
        }
    if (!game) {
        // Without an enabled Port argument the pair 7777 and 7778 is assumed.
        ports = {"7777", "7778"};
    } else if (auto n = game->value ? read_port_number(*game->value) : std::nullopt) {
        ports.push_back(std::to_string(*n));
        // 65535 has no port above it.
        if (*n < 65535) ports.push_back(std::to_string(*n + 1));
    }
    std::uint16_t rcon = kDefaultRconPort;
    auto value = read_ini_key_value(utils::staging_configs_dir(install_path) / "GameUserSettings.ini",
                                    "ServerSettings", "RCONPort");
    // The default stands when the file cannot be read, is not UTF-8, lacks the key or holds
    // something that is no port number; none of these makes the detection fail.
    if (value.ok() && *value)
        if (auto n = read_port_number(**value)) rcon = *n;
    // Added in every case, so the returned list is never empty.
    ports.push_back(std::to_string(rcon));
    return join(ports, ",");
}

Result<std::optional<std::string>> read_ini_key_value(const std::filesystem::path& path,
                                                      const std::string& section, const std::string& key) {
    auto bytes = utils::read_file_bytes(path);
    // A file that cannot be read counts as having no value, the same as a missing key; only text
    // that is not UTF-8 is an error.
    if (!bytes.ok()) return std::optional<std::string>{};
    if (!utils::is_valid_utf8(*bytes))
        return err("Failed to read " + path.string() + ": stream did not contain valid UTF-8");
    bool inside = false;
    for (auto line : trimmed_lines(*bytes)) {
        if (line.empty()) continue;
        // One character cannot be both brackets, so a line that passes has at least two and the
        // length below cannot wrap around.
        if (line.front() == '[' && line.back() == ']') {
            // Section names must match exactly, case included. Any other header ends the section,
            // and a later header of the same name opens it again.
            inside = line.substr(1, line.size() - 2) == section;
            continue;
        }
        if (!inside) continue;
        const auto eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        // The first match is returned. Only the first "=" separates, so "Key=a=b" gives "a=b", and
        // "Key=" gives an empty text rather than null.
        if (utils::trim_ws(line.substr(0, eq)) == key)
            return std::optional<std::string>(std::string(utils::trim_ws(line.substr(eq + 1))));
    }
    return std::optional<std::string>{};
}

}  // namespace vam::commands::firewall_commands
