// The edits of single launch options: each is one locked read-change-write of CommandLineArgs.json.
#include <algorithm>
#include <functional>

#include "commands/cmdline_commands.hpp"
#include "commands/run_cmd_commands/support.hpp"
#include "logging/log.hpp"
#include "model/quoted_list.hpp"
#include "utils/atomic_write.hpp"
#include "utils/ini_text.hpp"

namespace vam::commands {

namespace {

// The log texts of one edit. The first three are prefixes, and the error text is appended
// directly, so they end in ": "; success is a complete line.
struct EditLogLines {
    std::string read;
    std::string parse;
    std::string save;
    std::string success;
};

// The change returns an error to end the edit without writing.
using ConfigChange = std::function<Status(UserCommandLineConfig&)>;

// With the file's lock held: the file as it stands (restored or created when missing), a failed read
// or parse logged with its line.
Result<UserCommandLineConfig> read_for_edit(const std::string& install_path, const std::string& read_line,
                                            const std::string& parse_line) {
    // Must come before the read, which expects a file. It can write, one more reason why the
    // caller holds the lock first.
    VAM_TRY_VOID(ensure_cmdline_config_exists(install_path));
    auto text = utils::read_with_retry(cmdline_config_path(install_path));
    if (!text.ok()) {
        VAM_LOG_ERROR("commands::cmdline_commands", "{}{}", read_line, text.error());
        return err(text.take_error());
    }
    // Only the current layout is accepted here. Migration and recovery belong to
    // load_installed_config; any other text ends the edit with an error and is not written over.
    auto config = parse_user_command_line_config(*text);
    if (!config.ok()) {
        VAM_LOG_ERROR("commands::cmdline_commands", "{}{}", parse_line, config.error());
        return err("Failed to parse config: " + config.error());
    }
    return config;
}

// With the file's lock held; a failed write is logged with save_line when there is one.
Status save_edit(const std::filesystem::path& path, const UserCommandLineConfig& config,
                 const std::string& save_line = "") {
    auto written = write_user_command_line_config(config);
    if (!written.ok()) return err("Failed to serialize config: " + written.error());
    auto saved = write_cmdline_config(path, *written);
    if (!saved.ok() && !save_line.empty())
        VAM_LOG_ERROR("commands::cmdline_commands", "{}{}", save_line, saved.error());
    // The outcome is returned whether or not it was logged. The mod list edits pass no save_line,
    // so for them a failed write is reported through the result alone.
    return saved;
}

// The frame shared by the single-option edits: lock, read, change, save, log. An error at any step
// returns before the next one, so a change that refuses leaves the stored options as they were
// read.
Status run_edit(const std::string& install_path, const EditLogLines& lines, const ConfigChange& change) {
    const auto path = cmdline_config_path(install_path);
    // Taken before the read and held to the end. If it covered the write alone, two edits could
    // start from the same text and the later one would undo the earlier.
    VAM_TRY(auto lock, utils::acquire_file_lock(path));
    VAM_TRY(auto config, read_for_edit(install_path, lines.read, lines.parse));
    VAM_TRY_VOID(change(config));
    VAM_TRY_VOID(save_edit(path, config, lines.save));
    VAM_LOG_INFO("commands::cmdline_commands", "{}", lines.success);
    return {};
}

// The ids of a `mods` value: split at ",", trimmed, blanks dropped. Anything but a text has none.
std::vector<std::string> listed_mod_ids(const Json& arguments) {
    std::vector<std::string> out;
    auto it = arguments.find("mods");
    if (it == arguments.end() || !it->is_string()) return out;
    const std::string& text = it->get_ref<const std::string&>();
    // The "<=" gives the piece after the last comma its turn, and min turns "no comma found" into
    // the end of the text. For "12, 34," the commas are at 2 and 6, giving "12" and "34"; the
    // third round starts at 7, the text's length, finds an empty piece, drops it and ends the
    // loop.
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const auto piece = utils::trim_ws(std::string_view(text).substr(start, comma - start));
        if (!piece.empty()) out.emplace_back(piece);
        start = comma + 1;
    }
    return out;
}

std::string joined(const std::vector<std::string>& ids) {
    std::string out;
    // The comma goes in front of an id, and only once there is text before it: "12" and "34" give
    // "12,34", and an empty list gives an empty text.
    for (const auto& id : ids) out += (out.empty() ? "" : ",") + id;
    return out;
}

// The log form of an optional text: None, or Some("text").
std::string debug_option(const std::optional<std::string>& v) {
    if (!v) return "None";
    std::string out = "Some(\"";
    // Quotes, backslashes, line breaks and tabs are escaped, so a value holding a line feed still
    // takes one line in the log.
    for (char c : *v) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out.push_back(c);
        }
    }
    return out + "\")";
}

// Logs and returns in one expression, so a refusal can be written as "return logged(...)" in
// functions and in the change callbacks alike. The log call comes first because the text is moved
// away afterwards.
Err logged(std::string text) {
    VAM_LOG_ERROR("commands::cmdline_commands", "[CMDLINE] {}", text);
    return err(std::move(text));
}

// An argument as the start line of run.cmd will carry it, refused here when run.cmd could not:
// stored, it would make every later regeneration fail and leave the old file in use.
Status check_carried(const std::string& carried) {
    if (auto ok = check_run_cmd_arguments(carried); !ok.ok()) return logged(ok.error());
    return {};
}

}  // namespace

Status set_cmdline_argument(const std::string& install_path, const std::string& name,
                            const std::optional<std::string>& value, bool enabled) {
    VAM_LOG_INFO("commands::cmdline_commands",
                 "[CMDLINE] Updating argument '{}' (enabled={}, value={}) for: {}", name, enabled,
                 debug_option(value), install_path);
    // Looked up before run_edit, so an unknown name is refused without taking the lock or creating
    // a file.
    const KnownArgument* row = find_predefined_argument(name);
    if (!row) return logged("Argument '" + name + "' not found in predefined arguments");
    // Stored under the table's own spelling: the view finds members only by it.
    const std::string member = row->name;
    // Only a text value needs this check. Switching off stores nothing, and switching on without a
    // value stores just the table's own name.
    if (enabled && value && !value->empty()) {
        // The quotes are added for the check alone. With needs_quotes, the value My Server is
        // checked as "My Server" in quotes but stored without them.
        const std::string shown = row->needs_quotes ? "\"" + *value + "\"" : *value;
        VAM_TRY_VOID(check_carried(member + "=" + shown));
    }
    return run_edit(install_path,
                    {"[CMDLINE] Failed to read config for argument update '" + name + "': ",
                     "[CMDLINE] Failed to parse config for argument update '" + name + "': ",
                     "[CMDLINE] Failed to save config after argument update '" + name + "': ",
                     "[CMDLINE] Successfully updated argument '" + name + "'"},
                    [&](UserCommandLineConfig& c) -> Status {
                        // The steps below address members by name, which the JSON type permits
                        // only on an object (or, for assignment, on null).
                        if (!c.arguments.is_object()) c.arguments = Json::object();
                        if (!enabled) {
                            // Off is stored as no entry at all, so a value passed along with
                            // enabled=false is not kept. Erasing a name that is not there changes
                            // nothing and is no error.
                            c.arguments.erase(member);
                        } else if (value && !value->empty()) {
                            c.arguments[member] = *value;
                        } else {
                            // An empty value is treated like none: the argument is on, without
                            // text.
                            c.arguments[member] = true;
                        }
                        return {};
                    });
}

Status set_map_argument(const std::string& install_path, const std::string& map_name) {
    VAM_LOG_INFO("commands::cmdline_commands", "[CMDLINE] Updating map argument to '{}' for: {}", map_name,
                 install_path);
    return run_edit(install_path,
                    {"[CMDLINE] Failed to read config for map update: ",
                     "[CMDLINE] Failed to parse config for map update: ",
                     "[CMDLINE] Failed to save config after map update: ",
                     "[CMDLINE] Successfully updated map argument to: " + map_name},
                    [&](UserCommandLineConfig& c) -> Status {
                        // The name is stored exactly as given, and an empty one is stored as an
                        // empty text rather than as null.
                        c.map_argument = map_name;
                        return {};
                    });
}

Status cmdline_commands::add_custom_cmdline_argument(const std::string& install_path,
                                                     const std::string& custom_arg, CustomArgumentKind kind) {
    const char* kind_name = kind_log_name(kind);
    VAM_LOG_INFO("commands::cmdline_commands", "[CMDLINE] Adding custom {} argument '{}' for: {}", kind_name,
                 custom_arg, install_path);
    std::string normalized(utils::trim_ws(custom_arg));
    if (normalized.empty()) return logged("Custom argument cannot be empty");
    // One leading marker of either sort is removed, because the stored lists hold bare arguments;
    // the list is chosen by kind, not by the marker typed. " -foo=1 " is trimmed to "-foo=1" and
    // stored as "foo=1".
    if (normalized.front() == '?' || normalized.front() == '-') normalized.erase(0, 1);
    // A marker alone would add a bare "?" or "-" to the command line.
    if (normalized.empty()) return logged("Custom argument cannot be empty");
    // The name up to "=", so "foo=1" is looked up as "foo". Without "=" the whole text is the
    // name.
    const std::string base = normalized.substr(0, normalized.find('='));
    if (find_predefined_argument(base))
        return logged("Argument '" + base + "' is already available in the predefined arguments list");
    // The marker is put back for the check, since that is the form the start line carries.
    VAM_TRY_VOID(check_carried((kind == CustomArgumentKind::Question ? "?" : "-") + normalized));
    return run_edit(
        install_path,
        {"[CMDLINE] Failed to read config for custom argument addition: ",
         "[CMDLINE] Failed to parse config for custom argument addition: ",
         "[CMDLINE] Failed to save config after custom argument addition: ",
         "[CMDLINE] Successfully added custom " + std::string(kind_name) + " argument: " + normalized},
        [&](UserCommandLineConfig& c) -> Status {
            auto& list = kind == CustomArgumentKind::Question ? c.custom_arguments.question_mark_commands
                                                              : c.custom_arguments.dash_commands;
            for (const auto& existing : list)
                if (existing == normalized)
                    return logged(kind == CustomArgumentKind::Question ? "Custom ? argument already exists"
                                                                       : "Custom - argument already exists");
            list.push_back(normalized);
            return {};
        });
}

Status cmdline_commands::remove_custom_cmdline_argument(const std::string& install_path,
                                                        const std::string& custom_arg,
                                                        CustomArgumentKind kind) {
    const char* kind_name = kind_log_name(kind);
    VAM_LOG_INFO("commands::cmdline_commands", "[CMDLINE] Removing custom {} argument '{}' for: {}",
                 kind_name, custom_arg, install_path);
    return run_edit(
        install_path,
        {"[CMDLINE] Failed to read config for custom argument removal: ",
         "[CMDLINE] Failed to parse config for custom argument removal: ",
         "[CMDLINE] Failed to save config after custom argument removal: ",
         "[CMDLINE] Successfully removed custom " + std::string(kind_name) + " argument: " + custom_arg},
        [&](UserCommandLineConfig& c) -> Status {
            auto& list = kind == CustomArgumentKind::Question ? c.custom_arguments.question_mark_commands
                                                              : c.custom_arguments.dash_commands;
            const auto before = list.size();
            // Compared as given, with no trimming and no marker removed, so the caller passes the
            // text in its stored form, such as "foo=1".
            std::erase(list, custom_arg);
            if (list.size() == before) {
                VAM_LOG_ERROR("commands::cmdline_commands", "[CMDLINE] Custom {} argument '{}' not found",
                              kind_name, custom_arg);
                // An unchanged size means that nothing matched. The error ends run_edit before its
                // save, so the file is not rewritten.
                return err("Custom argument not found");
            }
            return {};
        });
}

// Does the locked read and save itself instead of using run_edit, because "nothing to add" has to
// end without a write and still count as success.
Status add_mod_ids_to_cmdline(const std::string& install_path, const std::vector<std::string>& mod_ids) {
    const auto path = cmdline_config_path(install_path);
    VAM_TRY(auto lock, utils::acquire_file_lock(path));
    VAM_TRY(auto config, read_for_edit(install_path, "[CMDLINE] Failed to read config for mod add: ",
                                       "[CMDLINE] Failed to parse config for mod add: "));
    if (!config.arguments.is_object()) config.arguments = Json::object();
    auto current = listed_mod_ids(config.arguments);
    std::vector<std::string> added;
    for (const auto& given : mod_ids) {
        const std::string id(utils::trim_ws(given));
        if (id.empty() || std::find(current.begin(), current.end(), id) != current.end()) continue;
        // The id also joins current, so a repeat within the request is skipped. With "12" stored
        // and " 34", "34", "12" given, added holds just "34" and the new text is "12,34".
        current.push_back(id);
        added.push_back(id);
    }
    if (added.empty()) {
        VAM_LOG_INFO("commands::cmdline_commands",
                     "[CMDLINE] All mod IDs already present, no changes needed");
        return {};
    }
    // The rebuilt text replaces whatever the entry held, including a plain true, and having a text
    // switches the argument on.
    config.arguments["mods"] = joined(current);
    VAM_TRY_VOID(save_edit(path, config));
    VAM_LOG_INFO("commands::cmdline_commands", "[CMDLINE] Added mod IDs {} to {}", log_quoted_list(added),
                 install_path);
    return {};
}

Status remove_mod_ids_from_cmdline(const std::string& install_path, const std::vector<std::string>& mod_ids) {
    const auto path = cmdline_config_path(install_path);
    VAM_TRY(auto lock, utils::acquire_file_lock(path));
    VAM_TRY(auto config, read_for_edit(install_path, "[CMDLINE] Failed to read config for mod remove: ",
                                       "[CMDLINE] Failed to parse config for mod remove: "));
    if (!config.arguments.is_object()) config.arguments = Json::object();
    auto mods = config.arguments.find("mods");
    // No entry, an entry that is not a text and an empty text all mean there is no list to
    // shorten. That is success without a write, not an error.
    if (mods == config.arguments.end() || !mods->is_string() || mods->get_ref<const std::string&>().empty()) {
        VAM_LOG_INFO("commands::cmdline_commands", "[CMDLINE] No mods present, nothing to remove");
        return {};
    }
    std::vector<std::string> removed;
    // Trimmed like the stored ids, so " 12" in the request matches "12" in the list. These are the
    // requested ids, so the closing log line also names any that were not in the list.
    for (const auto& given : mod_ids) removed.emplace_back(utils::trim_ws(given));
    auto remaining = listed_mod_ids(config.arguments);
    std::erase_if(remaining, [&](const std::string& id) {
        return std::find(removed.begin(), removed.end(), id) != removed.end();
    });
    // When the last id goes the entry goes with it, which reads as "off"; an empty text would read
    // as switched on. Removing "12" from "12,34" leaves "34", and removing both erases the entry.
    if (remaining.empty())
        config.arguments.erase("mods");
    else
        config.arguments["mods"] = joined(remaining);
    VAM_TRY_VOID(save_edit(path, config));
    VAM_LOG_INFO("commands::cmdline_commands", "[CMDLINE] Removed mod IDs {} from {}",
                 log_quoted_list(removed), install_path);
    return {};
}

}  // namespace vam::commands
