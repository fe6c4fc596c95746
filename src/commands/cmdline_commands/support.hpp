#pragma once
// A server's launch options: the file CommandLineArgs.json in the installation's Saved/Config
// folder, the table of server arguments the system knows, the edits of single options, the
// server's argument string and executable, and the machine's bindable IPv4 addresses.
//
// Every reader and writer of the file holds the file's lock (acquire_file_lock of its path)
// around its whole sequence and writes with use_lock off.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/json.hpp"
#include "model/launch_options.hpp"
#include "model/server_files.hpp"
#include "runtime/result.hpp"
#include "services/server_control.hpp"
#include "utils/install_paths.hpp"

namespace vam::commands {

// ---- Known server arguments.
using vam::CustomArgumentKind;
// "Dash" or "Question", as log lines name the kinds.
const char* kind_log_name(CustomArgumentKind kind);

struct KnownArgument {
    const char* name;
    const char* description;
    std::optional<const char*> default_value;  // absent and the empty text differ
    CustomArgumentKind arg_type;
    bool has_value;
    bool needs_quotes;
    bool default_enabled;
};
// PREDEFINED_ARGUMENTS: 67 rows in their fixed order.
const std::vector<KnownArgument>& predefined_arguments();
// The row whose name equals `name` with the letters A to Z compared without regard to case.
const KnownArgument* find_predefined_argument(std::string_view name);

// ---- The file.
using vam::CustomArguments;

// The stored layout. `arguments` maps argument names to true or a text; members the reader does
// not know are kept as they are.
struct UserCommandLineConfig {
    std::optional<std::string> map_argument;
    Json arguments = Json::object();
    CustomArguments custom_arguments;
};

// The view every reader of the launch options gets: one entry per known argument, table order.
using vam::CommandLineArgument;
using vam::CommandLineConfig;

std::filesystem::path cmdline_config_path(const std::string& install_path);
std::filesystem::path cmdline_config_path(const utils::InstallationPaths& paths);

Result<UserCommandLineConfig> parse_user_command_line_config(std::string_view text);
Result<std::string> write_user_command_line_config(const UserCommandLineConfig& config);
Result<UserCommandLineConfig> migrate_legacy_cmdline_config(std::string_view text);
UserCommandLineConfig default_user_command_line_config();
CommandLineConfig build_cmdline_view(const UserCommandLineConfig& config);

// Takes the file's lock itself.
Result<CommandLineConfig> load_cmdline_config(const std::string& install_path);
// One known argument (`name` as the table spells it) as load_cmdline_config's view holds it, read
// the same way but without building the rest of the view; none for a name the table lacks.
struct StoredArgument {
    bool enabled = false;
    std::optional<std::string> value;
};
Result<std::optional<StoredArgument>> load_cmdline_argument(const utils::InstallationPaths& paths,
                                                            std::string_view name);
// The same entry of the view that build_cmdline_view(config) makes.
std::optional<StoredArgument> cmdline_argument_of(const UserCommandLineConfig& config, std::string_view name);
// With the file's lock held: restores a missing file from its backup or temporary companion, or
// writes the default content.
Status ensure_cmdline_config_exists(const std::string& install_path);
// With the file's lock held: the crash-safe write with the file's options.
Status write_cmdline_config(const std::filesystem::path& path, std::string_view text);

// The launch options as the services read them (registered as their LaunchOptionsFile).
class CmdlineLaunchOptions : public LaunchOptionsFile {
  public:
    Result<std::vector<auto_update::ModListArgument>> mod_lists(const std::string& install_path) override;
    Result<std::optional<std::string>> map_name(const std::string& install_path) override;
    Status set_argument(const std::string& install_path, const std::string& name,
                        const std::optional<std::string>& value, bool enabled) override;
    Status set_map(const std::string& install_path, const std::string& map) override;
};

// ---- Edits (each takes the file's lock).
Status set_cmdline_argument(const std::string& install_path, const std::string& name,
                            const std::optional<std::string>& value, bool enabled);
Status set_map_argument(const std::string& install_path, const std::string& map_name);
// A scheduled event's mod ids in the `mods` argument, compared as whole trimmed texts, case and all.
// The add appends the ids not listed yet and writes nothing when none is new; the remove writes the
// list back without them (in its normal form even when none was there) and disables the argument
// once it is empty.
Status add_mod_ids_to_cmdline(const std::string& install_path, const std::vector<std::string>& mod_ids);
Status remove_mod_ids_from_cmdline(const std::string& install_path, const std::vector<std::string>& mod_ids);

// ---- The server's command line.
std::string compose_arguments_from(const CommandLineConfig& config);
Result<std::string> compose_server_arguments(const std::string& install_path);
// "AsaApiLoader.exe" when the loader and AsaApi.dll are both there, else "ArkAscendedServer.exe".
std::string server_executable_name(const std::string& install_path);
// Switches OldConsole on when the plugin framework is installed; whether it is.
bool configure_arkapi_console(const std::string& install_path);

// ---- Bindable addresses.
using vam::BindableIp;
struct AdapterAddresses {
    std::string label;                        // description (detailed) or permanent name (simple)
    std::vector<std::string> ipv4_addresses;  // dotted decimal, in the order reported
};
// "0.0.0.0" first, then each adapter's IPv4 addresses outside 127.0.0.0/8, each once.
std::vector<BindableIp> select_bindable_ips(const std::vector<AdapterAddresses>& adapters);

}  // namespace vam::commands
