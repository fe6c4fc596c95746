#pragma once
// Imports a game INI file into a server's staging folder, syncs one server's INI file to
// others (with a backup of each), and reads a JSON file the operator picked.
// The records and helpers that other modules use are in commands/file_import_commands/support.hpp.
#include "commands/file_import_commands/support.hpp"
#include "ipc/long_work.hpp"

namespace vam::commands::file_import_commands {

// The staged file's path.
[[nodiscard]] awaitable<Result<std::string>> import_ini_file(std::string install_path, std::string file_type,
                                                             std::string source_path);
[[nodiscard]] awaitable<Result<IniSyncResult>> sync_ini_to_servers(
    std::string source_install_path, std::string file_type, std::vector<std::string> target_install_paths,
    bool create_backup, ipc::HeldWork work);
// Never fails: every problem is reported inside the result.
[[nodiscard]] awaitable<Result<JsonFileReadResult>> read_json_file(std::string file_path);

}  // namespace vam::commands::file_import_commands
