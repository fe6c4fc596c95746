#pragma once
// The pages' commands on one installation's list files (allowed cheaters, join lists, cosmetic
// whitelist, dynamic configuration) and the import of the official cosmetic whitelist. The formats
// and file helpers are in commands/whitelist_commands/support.hpp.
#include "commands/whitelist_commands/support.hpp"

namespace vam::commands::whitelist_commands {

Result<WhitelistData> read_whitelist_data(std::string install_path);
// Stops at the first file that fails; the files before it hold their new lists.
Status save_whitelist_data(std::string install_path, WhitelistSaveRequest data);
Result<ipc::FileContentResult> read_cosmetic_whitelist(std::string install_path);
Status save_cosmetic_whitelist(std::string install_path, std::string content);
Result<ipc::FileContentResult> read_dynamic_config(std::string install_path);
Status save_dynamic_config(std::string install_path, std::string content);
// `source` "pve" or "pvp"; downloads that variant with a client of its own (30 s limit).
[[nodiscard]] awaitable<Result<CosmeticImportPreview>> fetch_official_cosmetic_whitelist(
    std::string source, std::string current_content, ipc::State<DbConn> db);
// The current entries in canonical form, then each new entry whose mod ID the current text lacks.
Result<std::string> merge_official_cosmetic_whitelist(std::vector<CosmeticEntry> entries_to_add,
                                                      std::string current_content);

}  // namespace vam::commands::whitelist_commands
