#pragma once
// Replacing a server's staged INI file as a whole, from a file picked anywhere on disk (converted
// to UTF-8) or from another server's staged file; and reading a JSON file for a page.
#include <optional>
#include <string>
#include <vector>

#include "ipc/command.hpp"
#include "model/record.hpp"

namespace vam::commands::file_import_commands {

struct IniSyncTargetResult {
    std::string install_path;
    bool success = false;
    std::optional<std::string> error;
    std::optional<std::string> backup_created;
};

struct IniSyncResult {
    std::uint64_t success_count = 0;
    std::uint64_t failure_count = 0;
    std::vector<IniSyncTargetResult> results;
};

struct JsonFileReadResult {
    bool success = false;
    Json content;  // null on failure
    std::optional<std::string> error;
};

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

VAM_RECORD(vam::commands::file_import_commands::IniSyncTargetResult, "IniSyncTargetResult",
           VAM_FIELD(install_path), VAM_FIELD(success), VAM_FIELD(error), VAM_FIELD(backup_created));
VAM_RECORD(vam::commands::file_import_commands::IniSyncResult, "IniSyncResult", VAM_FIELD(success_count),
           VAM_FIELD(failure_count), VAM_FIELD(results));
VAM_RECORD(vam::commands::file_import_commands::JsonFileReadResult, "JsonFileReadResult", VAM_FIELD(success),
           VAM_FIELD(content), VAM_FIELD(error));
