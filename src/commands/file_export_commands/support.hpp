#pragma once
// Writing what a page hands over to a file: a JSON value as JSON, CSV or plain text, a ready
// composed text, or a text into the user's Downloads folder.
#include <string>
#include <string_view>

#include "ipc/command.hpp"
#include "model/requests.hpp"
#include "model/result_bodies.hpp"

namespace vam::commands::file_export_commands {

// Removes carriage returns, turns line feeds into blanks and doubles double quotes.
std::string csv_escape_field(std::string_view text);
// The CSV text of an array: a header row, then one row per element; every cell quoted.
Result<std::string> csv_text(const Json& data, const std::optional<std::vector<std::string>>& headers,
                             const std::optional<std::vector<std::string>>& fields);
// Each element pretty-printed and followed by a line of 80 hyphens; any other value pretty-printed.
std::string txt_text(const Json& data);

}  // namespace vam::commands::file_export_commands
