/*
 * Creates the database file when it is missing, brings its tables up to date and hands out
 * configured connections. init_database builds a missing file under a temporary name through
 * create_database, then opens the file in place, applies the connection settings and goes through
 * the table steps. Those steps therefore run twice on a new file and again at each later call, so
 * a step has to accept tables, columns and rows that already exist. open_initialised_database
 * skips the steps and expects init_database to have run on the file before.
 */
#include "database/schema.hpp"

#include <algorithm>
#include <filesystem>

#include "database/alerts.hpp"
#include "database/auto_update.hpp"
#include "database/automated_restarts.hpp"
#include "database/automated_shutdowns.hpp"
#include "database/backup_settings.hpp"
#include "database/ban_management.hpp"
#include "database/change_stamps.hpp"
#include "database/config_scheduler.hpp"
#include "database/crash_detection.hpp"
#include "database/discord.hpp"
#include "database/event_scheduler.hpp"
#include "database/firewall.hpp"
#include "database/interrupted_work.hpp"
#include "database/map_database.hpp"
#include "database/mods.hpp"
#include "database/player_management.hpp"
#include "database/player_profile_backups.hpp"
#include "database/rcon_manager.hpp"
#include "database/server_wipe.hpp"
#include "database/startup_settings.hpp"
#include "platform/synced_file.hpp"

namespace vam::database {

namespace {

// Declared ahead because create_database needs it, while its definition names the init functions
// below. Both unnamed namespaces of this source are the same one, so this is that function.
Status run_table_steps(Connection& conn);

// A new file is built beside its place without a single durable write (journal in memory, no
// syncs), switched to write-ahead logging, forced to the disk once and renamed into place: a crash
// on the way leaves no file, never half of one, and the start costs two syncs instead of one per
// statement. An existing file is brought up to date step by step instead, so a failing step keeps
// what the steps before it did.
Status create_database(const std::string& path) {
    // The temporary file lies in the same directory as the final one, so the rename stays within
    // one file system and does not turn into a copy.
    const std::string building = path + ".new";
    // Covers the side files SQLite may leave next to the main file. Errors are dropped because a
    // file that is not there is the usual case.
    auto remove_building = [&building] {
        std::error_code ec;
        for (const char* suffix : {"", "-journal", "-wal", "-shm"})
            std::filesystem::remove(building + suffix, ec);
    };
    // Leftovers of an interrupted run have to go first, or the open below would carry on with a
    // half-built file.
    remove_building();
    // The lambda's scope closes the connection before the file is synced and renamed. Inside it
    // the transaction is declared after the connection, so it is destroyed first.
    Status built = [&]() -> Status {
        VAM_TRY(Connection conn, Connection::open(building));
        // These settings come before the transaction because SQLite ignores a change of
        // foreign_keys inside one and refuses a change of synchronous there.
        VAM_TRY_VOID(conn.execute_batch(
            "PRAGMA journal_mode = MEMORY; PRAGMA synchronous = OFF; PRAGMA foreign_keys = ON;"));
        VAM_TRY(Transaction tx, Transaction::begin(conn));
        VAM_TRY_VOID(run_table_steps(conn));
        VAM_TRY_VOID(tx.commit());
        // Has to follow the commit, since SQLite cannot switch to write-ahead logging inside a
        // transaction. The mode is stored in the file, so later connections find it there.
        return conn.execute_batch("PRAGMA journal_mode = WAL");
    }();
    // With synchronous off nothing has been forced to the disk yet. Syncing before the rename
    // keeps the final name from pointing at contents that a power loss could still take away.
    if (built.ok()) built = platform::sync_file(building);
    if (built.ok()) {
        std::error_code ec;
        std::filesystem::rename(building, path, ec);
        if (ec) built = err(ec.message());
    }
    if (!built.ok()) {
        remove_building();
        return built;
    }
    (void)platform::sync_directory(std::filesystem::path(path).parent_path());
    return {};
}

bool contains(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The column list is read once, before the first ALTER, and all three checks use that copy. A
// column added in a later version of the table needs the same check, because SQLite fails on
// adding a name that exists.
Status init_profiles_table(Connection& conn) {
    VAM_TRY_VOID(
        conn.execute_batch("CREATE TABLE IF NOT EXISTS profiles (uuid TEXT PRIMARY KEY, name TEXT NOT NULL, "
                           "install_path TEXT NOT NULL)"));
    // The three later columns are always added here, also on a new file, so every database ends with
    // the same six columns in the same order.
    VAM_TRY(auto columns, table_columns(conn, "profiles"));
    if (!contains(columns, "tracking_id")) {
        VAM_TRY_VOID(conn.execute_batch("ALTER TABLE profiles ADD COLUMN tracking_id TEXT"));
        // Fills the rows that were there before the column. randomblob is evaluated per row, so
        // they get different ids, each of 16 random bytes written as 32 lowercase hex digits.
        VAM_TRY_VOID(conn.execute_batch(
            "UPDATE profiles SET tracking_id = lower(hex(randomblob(16))) WHERE tracking_id IS NULL"));
    }
    if (!contains(columns, "cpu_affinity_cores"))
        VAM_TRY_VOID(conn.execute_batch("ALTER TABLE profiles ADD COLUMN cpu_affinity_cores TEXT"));
    if (!contains(columns, "process_priority"))
        VAM_TRY_VOID(conn.execute_batch("ALTER TABLE profiles ADD COLUMN process_priority TEXT"));
    // Processes, statuses and Discord buttons name a server by its tracking id.
    VAM_TRY_VOID(
        conn.execute_batch("CREATE INDEX IF NOT EXISTS idx_profiles_tracking_id ON profiles(tracking_id)"));
    return init_change_stamp(conn, "profiles");
}

Status init_settings_table(Connection& conn) {
    VAM_TRY_VOID(
        conn.execute_batch("CREATE TABLE IF NOT EXISTS settings (id INTEGER PRIMARY KEY AUTOINCREMENT, key "
                           "TEXT NOT NULL UNIQUE, "
                           "value TEXT NOT NULL)"));
    VAM_TRY_VOID(init_change_stamp(conn, "settings"));
    VAM_TRY(Statement present, conn.prepare("SELECT 1 FROM settings WHERE key = ?1"));
    // OR IGNORE still matters after the check in the loop: another connection may add the key
    // between the check and this insert.
    VAM_TRY(Statement st, conn.prepare("INSERT OR IGNORE INTO settings (key, value) VALUES (?1, ?2)"));
    // A stored value wins over the seed: if automated_backups_interval_minutes was changed to 15,
    // the seed of 60 is skipped. A new seed for an existing key therefore reaches new databases
    // only.
    for (const auto& [key, value] : seeded_settings()) {
        present.bind_all(key);
        VAM_TRY(bool kept, yields_row(present));
        if (kept) continue;  // see yields_row: the ignored insert would still move the id counter
        // SQLite refuses to bind to a statement that has been stepped and not reset, so the reset
        // comes before the bind.
        st.reset();
        st.bind_all(key, value);
        VAM_TRY_VOID(st.run());
    }
    return {};
}

}  // namespace

// Apart from the journal mode, these settings belong to the connection and not to the file, so a
// newly opened connection needs them again.
Status apply_connection_settings(Connection& conn) {
    return conn.execute_batch(kConnectionSettings);
}

const std::vector<std::pair<std::string_view, std::string_view>>& seeded_settings() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The views point at string literals; a seed made from a temporary string would dangle.
    // Numbers and flags are text here because the value column is text.
    static const std::vector<std::pair<std::string_view, std::string_view>> seeds = {
        {"cache_directory", ""},
        {"backups_directory", ""},
        {"curseforge_api_key", ""},
        {"automated_backups_enabled", "false"},
        {"automated_backups_interval_minutes", "60"},
        {"backup_cleanup_enabled", "false"},
        {"backup_cleanup_retention_days", "30"},
        {"log_cleanup_enabled", "false"},
        {"log_cleanup_retention_days", "30"},
        {"ui_minimize_to_tray", "false"},
        {"ui_close_to_tray_option", "false"},
        {"ui_auto_start_servers_enabled", "false"},
        {"ui_auto_start_excluded_profiles", "[]"},
        {"ui_launch_on_windows_startup_enabled", "false"},
        {"ui_opt_in_beta_updates", "false"},
        {"ui_show_admin_badge", "true"},
        {"ui_show_eos_badge", "true"},
        {"ui_show_steamcmd_badge", "true"},
        {"ui_show_plugin_update_badge", "true"},
        {"ui_show_player_count_badge", "false"},
        {"shutdown_check_players_online", "true"},
        {"shutdown_timer_minutes", "10"},
        {"shutdown_warning_message",
         "Server shutdown required. Server will shutdown in {time}. Please logout before shutdown to prevent "
         "character corruption.\n\n{reason}"},
        {"shutdown_final_minute_message",
         "Server shutdown required. Server will shutdown in 1 minute. Please logout before shutdown to "
         "prevent "
         "character corruption."},
        {"shutdown_now_message", "Server shutdown required. Server is shutting down now."},
        {"shutdown_world_save_message",
         "Server shutdown required. Server is about to shutdown, performing a world save."},
        {"shutdown_cancel_message", "Server shutdown has been cancelled.\n\n{reason}"},
        {"shutdown_time_label_minute", "minute"},
        {"shutdown_time_label_minutes", "minutes"},
        {"shutdown_time_label_second", "second"},
        {"shutdown_time_label_seconds", "seconds"},
        {"shutdown_reason_label", "Reason: "},
        {"admin_list_server_enabled", "false"},
        {"admin_list_server_port", "8080"},
    };
    return seeds;
}

Result<Connection> init_database(const std::string& path) {
    std::error_code ec;
    // exists also returns false when the check itself fails, and ec tells the two apart. In that
    // case nothing is built, and the open below decides what happens.
    if (!std::filesystem::exists(path, ec) && !ec) VAM_TRY_VOID(create_database(path));
    VAM_TRY(Connection conn, Connection::open(path));
    VAM_TRY_VOID(apply_connection_settings(conn));
    VAM_TRY_VOID(run_table_steps(conn));
    return conn;
}

Result<Connection> open_initialised_database(const std::string& path) {
    std::error_code ec;
    // Unlike init_database this does not look at ec: a failed check goes to init_database as well,
    // which makes the distinction itself.
    if (!std::filesystem::exists(path, ec)) return init_database(path);
    VAM_TRY(Connection conn, Connection::open(path));
    VAM_TRY_VOID(apply_connection_settings(conn));
    return conn;
}

namespace {

Status run_table_steps(Connection& conn) {
    VAM_TRY_VOID(init_profiles_table(conn));
    VAM_TRY_VOID(init_settings_table(conn));
    VAM_TRY_VOID(init_backup_settings_table(conn));

    using Step = Status (*)(Connection&);
    // Run from top to bottom after the three steps above, so a step that relies on another's table
    // must stand below it.
    static constexpr Step kTableSteps[] = {
        init_automated_restarts_table,
        init_mod_storage_table,
        init_auto_update_tables,
        init_alert_tables,
        init_arkapi_settings_table,
        init_discord_settings_table,
        init_discord_button_permissions_table,
        init_rcon_manager_tables,
        init_player_tables,
        init_player_profile_backups_table,
        init_firewall_settings_table,
        init_crash_detection_tables,
        init_ban_tables,
        init_server_wipe_tables,
        init_config_scheduler_tables,
        init_startup_settings_table,
        init_automated_shutdowns_table,
        init_map_database,
        init_event_scheduler_tables,
        seed_preset_events,
        init_interrupted_work_table,
    };
    // The first failing step ends the run. Inside create_database that discards the whole new
    // file; on an existing file the earlier steps stay done.
    for (Step step : kTableSteps) VAM_TRY_VOID(step(conn));
    return {};
}

}  // namespace

}  // namespace vam::database
