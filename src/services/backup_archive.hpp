#pragma once
// One server backup: a ZIP archive of an installation's configuration files, the saves of its
// current map and its SaveGames folder (each by a scope flag), and "backup_metadata.json" last.
// Archives lie in the backups directory's folder named after the profile UUID, named
// "backup_" + local "%Y-%m-%d_%H-%M-%S" + ".zip".
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ipc/command.hpp"
#include "model/alert_discord_player_backup_requests.hpp"
#include "model/backup_files.hpp"
#include "services/long_work.hpp"
#include "services/server_control.hpp"

namespace vam::backups {

using vam::BackupInfo;
using vam::BackupScopeSettings;

// The backups made by hand and the automated ones log under the backup commands' target.
inline constexpr const char* kLogTarget = "commands::backup_commands";

// "0 B" ... "1023 B", then one decimal and KB, MB, GB or TB (base 1024, nothing above TB).
std::string format_file_size(std::uint64_t bytes);

// "[PROFILE: name (uuid)]", or "[PROFILE: unknown (uuid)]" for an empty name.
std::string profile_tag(const CreateBackupRequest& request);

// The profile's backup folder, not made. A UUID that is not one plain path component is refused,
// and so is a folder that is a link (it would lead deletes and listings out of the backups
// directory).
Result<std::filesystem::path> profile_backup_dir(const std::string& backups_directory,
                                                 const std::string& profile_uuid);
// The profile's backup folder, made with any missing parents. A UUID that is not one plain path
// component is refused, so it can never name a folder outside the backups directory.
Result<std::filesystem::path> ensure_profile_backup_dir(const std::string& backups_directory,
                                                        const std::string& profile_uuid);

// Writes one archive and describes it; on failure no file of this backup is left behind. Two
// backups of one profile within a second take successive seconds' names. The current map's saves
// are found by the map of the installation's launch options. With its piece of long work, the
// archive takes its name only when the end has not cut it (finishing the piece then), and a cut
// stops the backup at its next read, failing with the piece's ended text.
[[nodiscard]] awaitable<Result<BackupInfo>> create_backup(CreateBackupRequest request,
                                                          std::string backups_directory,
                                                          bool compression_enabled, BackupScopeSettings scope,
                                                          std::shared_ptr<LaunchOptionsFile> launch_options,
                                                          const LongWorkRegistry::Guard* work = nullptr);

// Removes what backups cut short by a kill or a power loss left in a profile's backup folder (the
// claim's ".partial" marker, the writer's file beside the archive), each said in the log; those of
// the backups this process is writing stay.
void remove_backup_leftovers(const std::filesystem::path& folder);

// ---- The SavedArks filter.
// Whether a SavedArks folder is walked for the current map (case-insensitive; TheIsland matches
// TheIsland_WP).
bool saved_arks_folder_matches(std::string_view folder, std::string_view map);
// Whether a SavedArks file is backed up: archives, the game's dated automatic copies of .ark files
// and temporary or cache files are left out.
bool saved_arks_file_is_kept(std::string_view name);

}  // namespace vam::backups
