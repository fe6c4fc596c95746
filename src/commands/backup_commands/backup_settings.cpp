// The backup settings commands: compression, scope and the profiles that automated backups skip.
#include "commands/backup_commands.hpp"
#include "commands/backup_commands/support.hpp"
#include "database/profiles.hpp"
#include "logging/log.hpp"

namespace vam::commands::backup_commands {

using detail::flag_text;
using detail::on_db;

// Stores the flag as the integer 1 or 0. A failure is logged with the plain database error and
// returned with a prefix that names the action.
[[nodiscard]] awaitable<Status> set_compression_enabled(Db db, bool enabled) {
    VAM_LOG_INFO(kLogTarget, "[BACKUP] Command: set_compression_enabled (enabled: {})", flag_text(enabled));
    co_return co_await on_db(db, "set_compression_enabled", [enabled](database::Connection& c) -> Status {
        auto done = database::write_backup_settings_column(c, "compression_enabled", enabled ? 1 : 0);
        if (!done.ok()) {
            VAM_LOG_ERROR(kLogTarget, "[BACKUP] Failed to set compression enabled: {}", done.error());
            return err("Failed to set compression enabled: " + done.error());
        }
        return {};
    });
}

// Passes on the flag as the database layer reads it; a failed read is an error and is not replaced
// by a default.
[[nodiscard]] awaitable<Result<bool>> get_compression_enabled(Db db) {
    VAM_LOG_DEBUG(kLogTarget, "[BACKUP] Command: get_compression_enabled");
    co_return co_await on_db(db, "get_compression_enabled", [](database::Connection& c) -> Result<bool> {
        auto v = database::read_compression_enabled(c);
        if (!v.ok()) {
            VAM_LOG_ERROR(kLogTarget, "[BACKUP] Failed to get compression enabled: {}", v.error());
            return err("Failed to get compression enabled: " + v.error());
        }
        return *v;
    });
}

// Stores the three parts of a backup as separate columns. get_backup_scope_settings reads the same
// three column names, so a renamed or added part must be changed in both.
[[nodiscard]] awaitable<Status> set_backup_scope_settings(Db db, bool config_files, bool saved_arks,
                                                          bool save_games) {
    VAM_LOG_INFO(
        kLogTarget,
        "[BACKUP] Command: set_backup_scope_settings (config_files: {}, saved_arks: {}, save_games: {})",
        flag_text(config_files), flag_text(saved_arks), flag_text(save_games));
    // At least one part must be on, since a backup with all three off would have nothing to hold.
    // The check comes before any database work, so the old scope stays in force.
    if (!config_files && !saved_arks && !save_games)
        co_return err("At least one backup scope must be enabled");
    co_return co_await on_db(db, "set_backup_scope_settings", [=](database::Connection& c) -> Status {
        // Pairing each column with its value lets one loop do the writes and name the column in
        // any error.
        const std::pair<const char*, bool> columns[] = {{"backup_config_files", config_files},
                                                        {"backup_saved_arks", saved_arks},
                                                        {"backup_save_games", save_games}};
        for (const auto& [column, value] : columns) {
            auto done = database::write_backup_settings_column(c, column, value ? 1 : 0);
            // The first failure ends the loop, and its message carries the column, such as "Failed
            // to set backup_saved_arks: " followed by the database's error.
            if (!done.ok()) return err(std::string("Failed to set ") + column + ": " + done.error());
        }
        return {};
    });
}

// Either all three flags are read or an error is returned; a partly filled record is not handed
// out.
[[nodiscard]] awaitable<Result<BackupScopeSettings>> get_backup_scope_settings(Db db) {
    VAM_LOG_DEBUG(kLogTarget, "[BACKUP] Command: get_backup_scope_settings");
    co_return co_await on_db(
        db, "get_backup_scope_settings", [](database::Connection& c) -> Result<BackupScopeSettings> {
            BackupScopeSettings out;
            // The pointers lead into out, so the loop below fills the record directly. They are
            // used only while this lambda runs.
            const std::pair<const char*, bool*> columns[] = {{"backup_config_files", &out.config_files},
                                                             {"backup_saved_arks", &out.saved_arks},
                                                             {"backup_save_games", &out.save_games}};
            for (const auto& [column, target] : columns) {
                auto v = database::read_backup_settings_flag(c, column);
                // The column name is part of the message, which tells the maintainer which of the
                // three reads failed.
                if (!v.ok()) return err(std::string("Failed to get ") + column + ": " + v.error());
                *target = *v;
            }
            return out;
        });
}

// Returns the whole settings record in one read, where the getters for compression and scope fetch
// only their own flags.
[[nodiscard]] awaitable<Result<database::BackupSettings>> get_backup_settings_all(Db db) {
    VAM_LOG_DEBUG(kLogTarget, "[BACKUP] Command: get_backup_settings_all");
    co_return co_await on_db(db, "get_backup_settings_all", [](database::Connection& c) {
        auto row = database::read_backup_settings(c);
        if (!row.ok()) VAM_LOG_ERROR(kLogTarget, "[BACKUP] Failed to get backup settings: {}", row.error());
        return row;
    });
}

// The reply is the stored list itself; the UUIDs are not checked against existing profiles here.
[[nodiscard]] awaitable<Result<std::vector<std::string>>> get_excluded_profile_uuids(Db db) {
    VAM_LOG_DEBUG(kLogTarget, "[BACKUP] Command: get_excluded_profile_uuids");
    co_return co_await on_db(db, "get_excluded_profile_uuids", [](database::Connection& c) {
        auto list = database::read_excluded_profile_uuids(c);
        if (!list.ok())
            VAM_LOG_ERROR(kLogTarget, "[BACKUP] Failed to get excluded profile UUIDs: {}", list.error());
        return list;
    });
}

// Takes the complete new list, not a change to the old one: to exclude one more profile, the
// caller sends the earlier UUIDs as well. Only the number of entries is logged.
[[nodiscard]] awaitable<Status> set_excluded_profile_uuids(Db db, std::vector<std::string> excluded_uuids) {
    VAM_LOG_INFO(kLogTarget, "[BACKUP] Command: set_excluded_profile_uuids (count: {})",
                 excluded_uuids.size());
    // The list is moved into the lambda, which then owns it for as long as the database work needs
    // it. The size above has to be logged before this move.
    co_return co_await on_db(
        db, "set_excluded_profile_uuids",
        [list = std::move(excluded_uuids)](database::Connection& c) -> Status {
            auto done = database::write_excluded_profile_uuids(c, list);
            if (!done.ok())
                VAM_LOG_ERROR(kLogTarget, "[BACKUP] Failed to set excluded profile UUIDs: {}", done.error());
            return done;
        });
}

// Answers for a single profile by reading the full exclusion list and searching it. An empty list
// gives false, and a failed read gives an error, not false.
[[nodiscard]] awaitable<Result<bool>> is_profile_excluded_from_backup(Db db, std::string profile_uuid) {
    co_return co_await on_db(
        db, "is_profile_excluded_from_backup",
        [uuid = std::move(profile_uuid)](database::Connection& c) -> Result<bool> {
            // The name only makes the log lines readable; the answer depends on the UUID alone.
            const std::string name = database::get_profile_name(c, uuid);
            VAM_LOG_DEBUG(kLogTarget, "[BACKUP] [{} ({})] Checking if excluded from backup", name, uuid);
            auto list = database::read_excluded_profile_uuids(c);
            if (!list.ok()) {
                VAM_LOG_ERROR(kLogTarget, "[BACKUP] [{} ({})] Failed to check if excluded: {}", name, uuid,
                              list.error());
                return err(list.take_error());
            }
            // An exact text comparison, so a UUID that differs from the stored one only in letter
            // case does not count as excluded.
            return std::find(list->begin(), list->end(), uuid) != list->end();
        });
}

}  // namespace vam::commands::backup_commands
