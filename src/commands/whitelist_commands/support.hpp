#pragma once
// The formats of a server's list files, shared by the per-server commands, the global groups and
// the file server that hands the files to game servers.
//
// ID list file: UTF-8, one player ID per line. Read: split at LF, each line trimmed of Unicode white
// space (CR included), empty lines dropped, a repeat of an earlier ID dropped. Written: the same
// cleaning, IDs joined by LF with one final LF; no ID leaves zero bytes. Written in place (created
// or truncated), never through the crash-safe writer: the game server reads these files as is.
//
// Cosmetic whitelist text: entries separated by ","; an entry is a mod ID, optionally followed by
// "|" and the dynamic-download flag and by "|" and the non-data-only flag, a flag on when "1". A
// missing flag counts as on. Line breaks separate nothing.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/db_conn.hpp"
#include "ipc/command.hpp"
#include "model/alert_discord_player_backup_requests.hpp"
#include "model/list_files.hpp"
#include "model/result_bodies.hpp"
#include "runtime/result.hpp"

namespace vam::commands::whitelist_commands {

using vam::CosmeticImportPreview;
using vam::WhitelistData;

inline constexpr std::string_view kAllowedCheatersFile = "AllowedCheaterAccountIDs.txt";
inline constexpr std::string_view kPlayersJoinNoCheckFile = "PlayersJoinNoCheckList.txt";
inline constexpr std::string_view kPlayersExclusiveJoinFile = "PlayersExclusiveJoinList.txt";
inline constexpr std::string_view kCosmeticWhitelistFile = "CosmeticWhitelist.txt";
inline constexpr std::string_view kDynamicConfigFile = "DynamicConfig.txt";

// CosmeticWhitelist.txt in the Saved folder below the installation's ShooterGame folder.
std::filesystem::path cosmetic_whitelist_path(const std::filesystem::path& install_path);

// The next ID of `rest` (the next line, trimmed; empty lines skipped), consuming it; none at the
// end. Repeats are the caller's concern.
std::optional<std::string_view> next_whitelist_line(std::string_view& rest);
// The IDs of a list file's text, repeats dropped (the first one stays), in file order.
std::vector<std::string> parse_id_list(std::string_view text);
// The IDs as a list file holds them: trimmed, empty ones and repeats dropped, each followed by LF.
std::string id_list_text(const std::vector<std::string>& ids);

struct ListFile {
    std::vector<std::string> ids;
    bool exists = false;
};

// Whether a list file's steps are logged under the per-server tag; the global groups log their own.
enum class ListFileLog { Whitelist, Quiet };

// A file whose lookup fails for any reason reads as missing: no IDs, exists false. Failure:
// "Failed to read file '<path>': <cause>", invalid UTF-8 included.
Result<ListFile> read_list_file(const std::filesystem::path& path, ListFileLog log = ListFileLog::Whitelist);
// Creates the missing parent folders, then replaces the file's content in place. Failures:
// "Failed to create directory '<folder>': ...", "Failed to create file '<path>': ...",
// "Failed to write file '<path>': ...", "Failed to finish write '<path>': ...".
Status write_list_file(const std::filesystem::path& path, const std::vector<std::string>& ids,
                       ListFileLog log = ListFileLog::Whitelist);

// The next non-empty piece of `rest` turned into an entry, consuming it; none at the end.
std::optional<CosmeticEntry> next_whitelist_entry(std::string_view& rest);
// Every entry of the text in order; equal mod IDs are not merged. Never fails.
std::vector<CosmeticEntry> parse_cosmetic_whitelist(std::string_view text);
// The canonical form: "mod|1|0" entries joined by ",", no blanks; no entries give "".
std::string cosmetic_whitelist_text(const std::vector<CosmeticEntry>& entries);

// The setting that names the official content host ("https://host"), read at each fetch.
inline constexpr const char* kOfficialCosmeticWhitelistBaseUrlKey = "official_cosmetic_whitelist_base_url";

}  // namespace vam::commands::whitelist_commands
