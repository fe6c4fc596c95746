#pragma once
// The config scheduler's edits of a server's files and the values it records before them: the
// staging INI files, DynamicConfig.txt of an installation or of a global group, the installed
// profiles, and the stored map of original values.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "database/sqlite.hpp"
#include "model/config_scheduler.hpp"
#include "runtime/result.hpp"

namespace vam::config_files {

// Target key -> entry key -> the value before the change (none: the key was not set).
using OriginalValuesMap = std::map<std::string, std::map<std::string, std::optional<std::string>>>;

// The change's list of entries, or its own key as the one entry.
std::vector<ConfigEntry> effective_config_entries(const ConfigScheduledChange& change);

// The staging Game.ini for "game_ini", else the staging GameUserSettings.ini.
std::filesystem::path staging_ini_path(const std::string& install_path, const std::string& config_type);

// Sets one key (or, with `is_multikey`, the lines the pairs name) in the server's staging INI file
// under the file's lock. Fails with "Failed to acquire file lock: ", "Failed to create directory: ",
// "Failed to read INI file: ", "Failed to parse multikey pairs: " or "Failed to write INI file: "
// and the cause; the file is unchanged on each.
Status apply_ini_change(const std::string& install_path, const std::string& config_type,
                        const std::string& section, const std::string& key, const std::string& value,
                        bool is_multikey);

// Sets the key in a DynamicConfig.txt under the file's lock (created with its folders when
// missing). Fails with "Failed to acquire file lock: ", "Failed to create directory: ",
// "Failed to read <what>: " or "Failed to write <what>: " and the cause.
Status write_dynamic_config_value(const std::filesystem::path& path, const std::string& key,
                                  const std::string& value, const std::string& what);

// Takes every line of the key in the section out of the staging INI file; a missing file is left
// missing. Fails with "Failed to acquire file lock: ", "Failed to read INI file: " or
// "Failed to write INI file: " and the cause.
Status remove_ini_key(const std::string& install_path, const std::string& config_type,
                      const std::optional<std::string>& section, const std::string& key);
// Takes every line of the key out of a DynamicConfig.txt under its lock, which may leave it empty;
// false, touching nothing, when the file does not exist. Fails as write_dynamic_config_value does.
Result<bool> remove_dynamic_config_value(const std::filesystem::path& path, const std::string& key,
                                         const std::string& what);

// The value an entry has on a profile's installation now; none when it is not set or the file
// cannot be read. A multi-key entry records its own pair list.
std::optional<std::string> capture_value(const std::string& install_path, const std::string& config_type,
                                         const ConfigEntry& entry);
// The key's value in a DynamicConfig.txt, none when the file or the key is missing.
std::optional<std::string> read_dynamic_config_value(const std::filesystem::path& path,
                                                     const std::string& key);

// The uuids of the profiles whose installation holds the server executable, in query order.
Result<std::vector<std::string>> list_installed_profiles(database::Connection& conn);
// The installation folder of an installed profile: "Profile not found", "Profile <uuid> has no
// install path" or "Server not installed at <path>" otherwise.
Result<std::string> resolve_profile_install_path(database::Connection& conn, const std::string& uuid);

// The stored map, in its nested form or the older flat one (filed under the change's key); an
// empty map for any other text.
OriginalValuesMap resolve_legacy_original_values(const ConfigScheduledChange& change);
// Compact JSON of the nested form.
std::string serialize_original_values(const OriginalValuesMap& map);

}  // namespace vam::config_files
