// The edits of single launch options: each is one locked read-change-write of CommandLineArgs.json.
#include <functional>

#include "commands/cmdline_commands.hpp"
#include "logging/log.hpp"
#include "utils/atomic_write.hpp"
#include "utils/ini_text.hpp"

namespace vam::commands {

namespace {

struct EditLogLines {
    std::string read;
    std::string parse;
    std::string save;
    std::string success;
};

// The change returns an error to end the edit without writing.
using ConfigChange = std::function<Status(UserCommandLineConfig&)>;

Status run_edit(const std::string& install_path, const EditLogLines& lines, const ConfigChange& change) {
    const auto path = cmdline_config_path(install_path);
    VAM_TRY(auto lock, utils::acquire_file_lock(path));
    VAM_TRY_VOID(ensure_cmdline_config_exists(install_path));
    auto text = utils::read_with_retry(path);
    if (!text.ok()) {
        VAM_LOG_ERROR("commands::cmdline_commands", "{}{}", lines.read, text.error());
        return err(text.take_error());
    }
    auto config = parse_user_command_line_config(*text);
    if (!config.ok()) {
        VAM_LOG_ERROR("commands::cmdline_commands", "{}{}", lines.parse, config.error());
        return err("Failed to parse config: " + config.error());
    }
    VAM_TRY_VOID(change(config.value()));
    auto written = write_user_command_line_config(*config);
    if (!written.ok()) return err("Failed to serialize config: " + written.error());
    if (auto saved = write_cmdline_config(path, *written); !saved.ok()) {
        VAM_LOG_ERROR("commands::cmdline_commands", "{}{}", lines.save, saved.error());
        return saved;
    }
    VAM_LOG_INFO("commands::cmdline_commands", "{}", lines.success);
    return {};
}

// The log form of an optional text: None, or Some("text").
std::string debug_option(const std::optional<std::string>& v) {
    if (!v) return "None";
    std::string out = "Some(\"";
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

Err logged(std::string text) {
    VAM_LOG_ERROR("commands::cmdline_commands", "[CMDLINE] {}", text);
    return err(std::move(text));
}

}  // namespace

Status set_cmdline_argument(const std::string& install_path, const std::string& name,
                            const std::optional<std::string>& value, bool enabled) {
    VAM_LOG_INFO("commands::cmdline_commands",
                 "[CMDLINE] Updating argument '{}' (enabled={}, value={}) for: {}", name, enabled,
                 debug_option(value), install_path);
    const KnownArgument* row = find_predefined_argument(name);
    if (!row) return logged("Argument '" + name + "' not found in predefined arguments");
    // Stored under the table's own spelling: the view finds members only by it.
    const std::string member = row->name;
    return run_edit(install_path,
                    {"[CMDLINE] Failed to read config for argument update '" + name + "': ",
                     "[CMDLINE] Failed to parse config for argument update '" + name + "': ",
                     "[CMDLINE] Failed to save config after argument update '" + name + "': ",
                     "[CMDLINE] Successfully updated argument '" + name + "'"},
                    [&](UserCommandLineConfig& c) -> Status {
                        if (!c.arguments.is_object()) c.arguments = Json::object();
                        if (!enabled) {
                            c.arguments.erase(member);
                        } else if (value && !value->empty()) {
                            c.arguments[member] = *value;
                        } else {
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
    if (normalized.front() == '?' || normalized.front() == '-') normalized.erase(0, 1);
    // A marker alone would add a bare "?" or "-" to the command line.
    if (normalized.empty()) return logged("Custom argument cannot be empty");
    const std::string base = normalized.substr(0, normalized.find('='));
    if (find_predefined_argument(base))
        return logged("Argument '" + base + "' is already available in the predefined arguments list");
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
            std::erase(list, custom_arg);
            if (list.size() == before) {
                VAM_LOG_ERROR("commands::cmdline_commands", "[CMDLINE] Custom {} argument '{}' not found",
                              kind_name, custom_arg);
                return err("Custom argument not found");
            }
            return {};
        });
}

}  // namespace vam::commands
