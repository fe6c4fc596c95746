#pragma once
// The pages' commands on a server's staged Game.ini and GameUserSettings.ini (the read also for many
// servers at once).
#include <map>
#include <string>
#include <vector>

#include "ipc/command.hpp"
#include "utils/ini_file.hpp"

namespace vam::commands::ini_commands {

using utils::IniFile;

Result<std::string> backup_ini_file(std::string install_path, std::string file_type);
Result<std::vector<std::string>> clean_gameusersettings_ini(std::string install_path);
Result<void> copy_staging_configs_to_active(std::string install_path);
Result<void> delete_ini_section(std::string install_path, std::string file_type, std::string section);
Result<Json> read_ini_files_raw(std::string install_path);
Result<std::map<std::string, Json>> read_ini_files_raw_batch(std::vector<std::string> install_paths);
Result<IniFile> read_single_ini_raw(std::string install_path, std::string file_type);
Result<void> shell_open(std::string path);
Result<void> update_ini_setting(std::string install_path, std::string file_type, std::string section,
                                std::string key, std::string value);
Result<void> update_ini_with_duplicate_keys(std::string install_path, std::string file_type,
                                            std::string section, std::vector<utils::KeyValueUpdate> updates);
Result<void> update_multiple_ini_settings(std::string install_path,
                                          std::vector<std::vector<std::string>> updates);

}  // namespace vam::commands::ini_commands
