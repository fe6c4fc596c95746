/*
 * Converts between JSON text and the records of the installation's files. No function here opens a
 * file or keeps state: the text comes in as an argument and goes back as a string.
 */
#include "model/server_files.hpp"

namespace vam {

Result<UserCommandLineConfig> parse_user_command_line_config(std::string_view text) {
    return json_read_text<UserCommandLineConfig>(text);
}

std::string write_user_command_line_config(const UserCommandLineConfig& c) {
    return json_write_pretty(to_json(c));
}

// Nothing here tells the two layouts apart, so the caller picks the parser.
Result<LegacyCommandLineConfig> parse_legacy_command_line_config(std::string_view text) {
    return json_read_text<LegacyCommandLineConfig>(text);
}

Result<PluginConfig> parse_plugin_config(std::string_view text) {
    return json_read_text<PluginConfig>(text);
}

std::string write_plugin_config(const PluginConfig& c) {
    return json_write_pretty(to_json(c));
}

}  // namespace vam

// The codecs of the records declared in server_files.hpp, compiled here only.
VAM_SERVER_FILE_RECORDS(VAM_RECORD_INSTANTIATE)
VAM_SERVER_FILE_ENUMS(VAM_ENUM_INSTANTIATE)
