#pragma once
// A server's player list files and cosmetic whitelist as the pages read them, and the global
// groups that share such files between servers.
#include <cstdint>
#include <string>
#include <vector>

#include "model/alert_discord_player_backup_requests.hpp"
#include "model/record.hpp"

namespace vam {

// The three ID lists of a server and whether each file was found.
struct WhitelistData {
    std::vector<std::string> allowed_cheaters;
    std::vector<std::string> players_no_check_win64;
    std::vector<std::string> players_exclusive_join_win64;
    bool allowed_cheaters_exists = false;
    bool players_no_check_win64_exists = false;
    bool players_exclusive_join_win64_exists = false;
    bool operator==(const WhitelistData&) const = default;
};

// The official entries that the current whitelist lacks, and the counts behind them.
struct CosmeticImportPreview {
    std::vector<CosmeticEntry> entries_to_add;
    std::uint64_t official_total = 0;
    std::uint64_t current_total = 0;
    std::uint64_t skipped_count = 0;
    bool operator==(const CosmeticImportPreview&) const = default;
};

// One global group: its name and its folder's relative path.
struct GlobalGroupInfo {
    std::string name;
    std::string path;
    bool operator==(const GlobalGroupInfo&) const = default;
};

}  // namespace vam

VAM_RECORD(vam::WhitelistData, "WhitelistData", VAM_FIELD(allowed_cheaters),
           VAM_FIELD(players_no_check_win64), VAM_FIELD(players_exclusive_join_win64),
           VAM_FIELD(allowed_cheaters_exists), VAM_FIELD(players_no_check_win64_exists),
           VAM_FIELD(players_exclusive_join_win64_exists));
VAM_RECORD(vam::CosmeticImportPreview, "CosmeticImportPreview", VAM_FIELD(entries_to_add),
           VAM_FIELD(official_total), VAM_FIELD(current_total), VAM_FIELD(skipped_count));
VAM_RECORD(vam::GlobalGroupInfo, "GlobalGroupInfo", VAM_FIELD(name), VAM_FIELD(path));

// The records of this file; their codecs are compiled once, in list_files.cpp.
// clang-format off
#define VAM_LIST_FILE_RECORDS(X) \
    X(vam::WhitelistData) \
    X(vam::CosmeticImportPreview) \
    X(vam::GlobalGroupInfo)
// clang-format on
VAM_LIST_FILE_RECORDS(VAM_RECORD_EXTERN)
