#pragma once
// Records of the two JSON files the application reads and writes inside a server installation:
// the command-line configuration `CommandLineArgs.json` (current layout, and the older layout that
// is only read) and the companion plugin's `config.json`. Both files are written indented.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/record.hpp"

namespace vam {

enum class CustomArgumentKind { Dash, Question };

struct CustomArguments {
    std::vector<std::string> question_mark_commands;
    std::vector<std::string> dash_commands;
    bool operator==(const CustomArguments&) const = default;
};

// The current layout. `arguments` holds each switched-on argument by name: true for a bare switch,
// a string for one with a value; any other value is kept as read.
struct UserCommandLineConfig {
    std::optional<std::string> map_argument;
    std::map<std::string, Json> arguments;
    CustomArguments custom_arguments;
    bool operator==(const UserCommandLineConfig&) const = default;
};

struct LegacyCommandLineArgument {
    std::string name;
    bool enabled = false;
    std::optional<std::string> value;
    std::optional<std::string> description;
    std::optional<CustomArgumentKind> arg_type;
    std::optional<bool> needs_quotes;
    bool operator==(const LegacyCommandLineArgument&) const = default;
};

// The older layout: `arguments` is a list of records.
struct LegacyCommandLineConfig {
    std::optional<std::string> map_argument;
    std::vector<LegacyCommandLineArgument> arguments;
    CustomArguments custom_arguments;
    bool operator==(const LegacyCommandLineConfig&) const = default;
};

// The plugin's config.json. `token` is the secret every pipe request carries.
struct PluginConfig {
    std::string server_uuid;
    std::string token;
    std::optional<std::string> log_level;  // left out of the file when absent
    bool operator==(const PluginConfig&) const = default;
};

Result<UserCommandLineConfig> parse_user_command_line_config(std::string_view text);
std::string write_user_command_line_config(const UserCommandLineConfig& c);  // indented
Result<LegacyCommandLineConfig> parse_legacy_command_line_config(std::string_view text);
Result<PluginConfig> parse_plugin_config(std::string_view text);
std::string write_plugin_config(const PluginConfig& c);  // indented, as config.json holds it

}  // namespace vam

VAM_ENUM(vam::CustomArgumentKind, "dash", "question");
VAM_RECORD(vam::CustomArguments, "CustomArguments", VAM_FIELD(question_mark_commands),
           VAM_FIELD(dash_commands));
VAM_RECORD(vam::UserCommandLineConfig, "UserCommandLineConfig", VAM_FIELD(map_argument), VAM_FIELD(arguments),
           VAM_FIELD(custom_arguments));
VAM_RECORD(vam::LegacyCommandLineArgument, "LegacyCommandLineArgument", VAM_FIELD(name), VAM_FIELD(enabled),
           VAM_FIELD(value), VAM_FIELD(description, vam::kDefault), VAM_FIELD(arg_type, vam::kDefault),
           VAM_FIELD(needs_quotes, vam::kDefault));
VAM_RECORD(vam::LegacyCommandLineConfig, "LegacyCommandLineConfig", VAM_FIELD(map_argument),
           VAM_FIELD(arguments), VAM_FIELD(custom_arguments));
VAM_RECORD(vam::PluginConfig, "PluginConfig", VAM_FIELD(server_uuid), VAM_FIELD(token),
           VAM_FIELD(log_level, vam::kSkipIfNone));

// The records of this file; their codecs are compiled once, in server_files.cpp.
#define VAM_SERVER_FILE_RECORDS(X)    \
    X(vam::CustomArguments)           \
    X(vam::UserCommandLineConfig)     \
    X(vam::LegacyCommandLineArgument) \
    X(vam::LegacyCommandLineConfig)   \
    X(vam::PluginConfig)
VAM_SERVER_FILE_RECORDS(VAM_RECORD_EXTERN)
#define VAM_SERVER_FILE_ENUMS(X) X(vam::CustomArgumentKind)
VAM_SERVER_FILE_ENUMS(VAM_ENUM_EXTERN)
