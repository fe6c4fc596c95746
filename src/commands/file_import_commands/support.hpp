#pragma once
// Replacing a server's staged INI file as a whole, from a file picked anywhere on disk (converted
// to UTF-8) or from another server's staged file; and reading a JSON file for a page.
#include <optional>
#include <string>
#include <vector>

#include "ipc/command.hpp"
#include "model/file_import.hpp"

namespace vam::commands::file_import_commands {

using vam::IniSyncResult;
using vam::IniSyncTargetResult;
using vam::JsonFileReadResult;

// The text to store for the bytes of an imported file: UTF-8 as it is, anything else decoded
// (byte order mark, else windows-1252); leading byte order marks removed.
struct ImportedText {
    std::string text;
    bool converted = false;
    bool malformed = false;
    bool stripped_bom = false;
};
ImportedText imported_ini_text(std::string_view bytes);

}  // namespace vam::commands::file_import_commands
