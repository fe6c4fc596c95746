/*
 * Builds the text report of a wipe by appending finished blocks to one string. Nothing is
 * reordered or checked, so the report reads in the order of the calls: header first, then backup
 * and folder blocks, database entries between their heading and end, and the summary last. Blocks
 * end with a blank line of their own, which is why database entries need the separate closing
 * call. Sizes pass through format_byte_size, so they look alike throughout.
 */
#include "services/server_wipe_scheduler_service/wipe_log.hpp"

#include <fmt/format.h>

#include <cstdio>

namespace vam::wipe_operations {

namespace {
constexpr std::string_view kRule = "=====================================";

std::string category(std::string_view name, const FileTally& t) {
    return fmt::format("  {}: {} files, {}\n", name, t.files, format_byte_size(t.bytes));
}
}  // namespace

std::string format_byte_size(std::uint64_t bytes) {
    static constexpr const char* kUnits[] = {"B", "KB", "MB", "GB", "TB"};
    double n = static_cast<double>(bytes);
    std::size_t unit = 0;
    // The second condition stops at the last unit, so larger sizes stay in TB with a growing
    // number: 2048 TB prints as "2048.00 TB". 1536 bytes are divided once and print as "1.50 KB",
    // while 1023 stays "1023.00 B".
    while (n >= 1024.0 && unit + 1 < std::size(kUnits)) {
        n /= 1024.0;
        ++unit;
    }
    // printf rounds the exact binary value, so an exact tie such as 1.125 goes to the even digit.
    char number[64];
    // Even the largest 64-bit size is only 16777216.00 in TB, so the buffer has ample room.
    std::snprintf(number, sizeof number, "%.2f", n);
    return std::string(number) + " " + kUnits[unit];
}

void WipeLog::header(std::string_view start_time, std::string_view profile_uuid, std::string_view server_name,
                     std::string_view schedule, std::int64_t session_id, std::string_view wipe_id) {
    text_ += fmt::format(
        "[{}] SERVER WIPE STARTED\nProfile: {}\nServer Name: {}\nSchedule: {}\nSession ID: {}\nWipe ID: "
        "{}\n{}\n\n",
        start_time, profile_uuid, server_name, schedule, session_id, wipe_id, kRule);
}

void WipeLog::backup_disabled() {
    text_ += "BACKUP INFORMATION\n  Backup Enabled: No\n\n";
}

void WipeLog::backup_enabled(std::string_view backup_folder) {
    text_ +=
        fmt::format("BACKUP INFORMATION\n  Backup Enabled: Yes\n  Backup Location: {}\n\n", backup_folder);
}

void WipeLog::folder_not_found(std::string_view title, std::string_view path) {
    text_ += fmt::format("{}\n  Path: {}\n  Status: Not found\n\n", title, path);
}

void WipeLog::cluster_not_configured() {
    text_ += "CLUSTER FOLDER\n  Status: ClusterDirOverride not configured\n\n";
}

// "Deleted: Yes" is fixed text, so making this call is itself the statement that the folder was
// removed. An empty destination prints as "N/A".
void WipeLog::folder_found(std::string_view title, std::string_view path, const FileTally& tally,
                           const std::optional<std::string>& destination) {
    text_ +=
        fmt::format("{}\n  Path: {}\n  Files Deleted: {}\n  Size: {}\n  Backup: {}\n  Deleted: Yes\n\n",
                    title, path, tally.files, format_byte_size(tally.bytes), destination.value_or("N/A"));
}

void WipeLog::saved_arks_found(std::string_view path, const DirectoryStats& s,
                               const std::optional<std::string>& destination) {
    // The totals come from the whole directory's statistics, and the lines after BREAKDOWN split
    // them by kind of file.
    text_ += fmt::format("SAVED ARKS FOLDER\n  Path: {}\n  Total Files Deleted: {}\n  Size: {}\nBREAKDOWN:\n",
                         path, s.file_count(), format_byte_size(s.total_bytes));
    text_ += category("Player Profiles (.arkprofile)", s.player_profiles);
    text_ += category("Profile Backups (.profilebak)", s.profile_backups);
    text_ += category("World Saves (.ark)", s.world_saves);
    text_ += category("Tribe Files (.arktribe)", s.tribe_files);
    text_ += category("Tribe Backups (.tribebak)", s.tribe_backups);
    text_ += category("Other Files", s.other_files);
    text_ += fmt::format("  Backup: {}\n  Deleted: Yes\n\n", destination.value_or("N/A"));
}

void WipeLog::databases_heading() {
    text_ += "DATABASE WIPES\n";
}

// The result is appended as it stands, so it must bring its own indentation and final line break;
// without one, the next entry would run on in the same line.
void WipeLog::database_succeeded(std::size_t i, std::string_view label, std::string_view result) {
    text_ += fmt::format("  Database {}: {}\n{}", i, label, result);
}

// Unlike a success, the error is wrapped in a status line here, so it should be plain text without
// a line break.
void WipeLog::database_failed(std::size_t i, std::string_view label, std::string_view error) {
    text_ += fmt::format("  Database {}: {}\n    Status: Failed - {}\n", i, label, error);
}

// Adds the blank line that parts the database entries from the block after them.
void WipeLog::databases_end() {
    text_ += "\n";
}

// with_errors changes only the status line; the totals are printed as given in both cases.
void WipeLog::summary(std::uint64_t files, std::uint64_t bytes, bool with_errors, std::string_view end_time) {
    text_ += fmt::format(
        "{}\nWIPE SUMMARY\nTotal Files Deleted: {}\nTotal Size Wiped: {}\nStatus: {}\nTimestamp: {}\n", kRule,
        files, format_byte_size(bytes), with_errors ? "Completed with errors" : "Completed Successfully",
        end_time);
}

}  // namespace vam::wipe_operations
