/*
 * Runs each settings command as one operation on the shared connection and hands its result back
 * to the caller. A command logs the request, then passes `run` a failure prefix and an operation;
 * `run` takes the DbConn lock through `with_db`, and `logged` writes the error line if the
 * operation fails. The one-column backup setters share `set_backup_column`, while the full
 * settings list goes through a memo kept in the application state. Operations capture their
 * arguments by value, since they run inside an awaited call. The install folder and the default
 * shutdown settings need no connection and are plain functions.
 */
#include "commands/settings_commands.hpp"

#include "database/settings_memo.hpp"
#include "logging/log.hpp"
#include "platform/process.hpp"
#include "platform/utf8.hpp"
#include "runtime/first_use.hpp"

namespace vam::commands::settings_commands {

namespace {

constexpr const char* kSettingsCommandsLog = "commands::settings_commands";

using database::Connection;

// Given to `with_db` for errors raised outside the operation. Those never pass through `logged`,
// so without this callback they would reach the caller with no line from here.
void log_lock_error(const std::string& error) {
    VAM_LOG_ERROR(kSettingsCommandsLog, "[SETTINGS] {}", error);
}

// `op` with its failure logged after `failure_line` and returned unchanged.
template <class Op>
auto logged(std::string failure_line, Op op) {
    // `mutable` lets `op` be called even if its own call operator is not const. The return type
    // follows `op`, so the same wrapper serves operations giving a Status and those giving a
    // Result.
    return [failure_line = std::move(failure_line), op = std::move(op)](Connection& c) mutable {
        auto r = op(c);
        // The two parts are joined with nothing between them, so `failure_line` must end in its
        // own ": ". Deleting the key "theme" logs "[SETTINGS] Failed to delete setting 'theme': "
        // followed by the error.
        if (!r.ok()) VAM_LOG_ERROR(kSettingsCommandsLog, "{}{}", failure_line, r.error());
        return r;
    };
}

// Runs op under the DbConn lock, its failure logged.
template <class Op>
[[nodiscard]] auto run(const Db& db, std::string failure_line, Op op) {
    // Not a coroutine itself: it returns what `with_db` gives, and the commands await that in the
    // same expression, while their own `db` parameter still lives in the coroutine frame. Storing
    // the result and awaiting it later would lose that guarantee.
    return with_db(db.ptr, logged(std::move(failure_line), std::move(op)), log_lock_error);
}

// Lets a database call that returns the written row serve a command that replies with a bare
// Status. The row is dropped and the error is moved on unchanged.
template <class R>
Status discard_value(Result<R> r) {
    if (!r.ok()) return err(r.take_error());
    return {};
}

// One column of row 1 of backup_settings. A missing row stores nothing, so it is reported as the
// no-row error instead of a success.
template <class V>
[[nodiscard]] awaitable<Status> set_backup_column(const Db& db, const char* column, V value,
                                                  std::string failure_line) {
    // `column` is captured as a bare pointer, so it must outlive the operation. The setters below
    // pass string literals, which do; a pointer into a temporary string would not.
    return run(db, std::move(failure_line), [column, value](Connection& c) -> Status {
        VAM_TRY(int changed, database::write_backup_settings_column(c, column, value));
        // Returned from inside the operation, so `logged` reports a missing row under the setter's
        // own failure line, like any other database error.
        if (changed == 0) return err(database::kNoRows);
        return {};
    });
}

const char* bool_text(bool b) {
    return b ? "true" : "false";
}

// The settings list the last list read kept, one per application, made at the first read; none
// for a handle without state. Taken under the connection's lock, after it.
using SettingsListMemo = Locked<database::SettingsListMemo>;
// The shared pointer lets an operation hold the memo by itself, without keeping the handle. Null
// is a normal answer, and `settings_list_reply` copes with it.
std::shared_ptr<SettingsListMemo> settings_list_memo(const ipc::AppHandle& app) {
    if (!app.state) return nullptr;
    return registered_or_made<SettingsListMemo>(*app.state);
}

// Runs with the connection already locked and takes the memo's lock second. Code that took the two
// in the opposite order could deadlock with this.
Result<ipc::RawJson> settings_list_reply(Connection& c, const std::shared_ptr<SettingsListMemo>& memo) {
    if (memo)
        if (auto kept = memo->lock(); kept.ok()) {
            // `kept` is a result around the lock guard, hence the double dereference. The guard
            // stays held while the text is produced. A failure of `list_text` returns at once;
            // only a null memo or a failed lock leads to the direct read below.
            VAM_TRY(auto text, (*kept)->list_text(c));
            return ipc::RawJson{std::move(text)};
        }
    // No application state, or the kept list's lock is broken: a read of this call's own.
    VAM_TRY(auto rows, database::list_settings(c));
    // Serialized here so that both paths reply with finished JSON text and the caller cannot tell
    // which one ran.
    return ipc::RawJson{json_write_typed(rows)};
}

}  // namespace

// ---- Generic settings

[[nodiscard]] awaitable<Result<ipc::RawJson>> get_all_app_settings(Db db, ipc::AppHandle app) {
    VAM_LOG_DEBUG(kSettingsCommandsLog, "[SETTINGS] Retrieving all application settings");
    // The memo is fetched in the capture, before `run` is entered and so before the connection is
    // locked. Only the memo's own lock is taken inside the operation.
    co_return co_await run(
        db, "[SETTINGS] Failed to retrieve all settings: ", [memo = settings_list_memo(app)](Connection& c) {
            return settings_list_reply(c, memo);
        });
}

[[nodiscard]] awaitable<Result<std::optional<database::Setting>>> get_app_setting_by_key(Db db,
                                                                                         std::string key) {
    VAM_LOG_DEBUG(kSettingsCommandsLog, "[SETTINGS] Retrieving setting by key: {}", key);
    // `key` is copied into both the failure line and the operation. Moving it into one of them
    // would make the outcome depend on the order in which arguments are evaluated, which C++
    // leaves open. The same holds for the other commands that name their key or path in the
    // failure line.
    co_return co_await run(db, "[SETTINGS] Failed to retrieve setting '" + key + "': ", [key](Connection& c) {
        return database::read_setting(c, key);
    });
}

[[nodiscard]] awaitable<Result<database::Setting>> create_app_setting(Db db, CreateSettingRequest setting) {
    // Logs the key and not the value: the CurseForge API key is an ordinary setting too and can be
    // written through this command.
    VAM_LOG_INFO(kSettingsCommandsLog, "[SETTINGS] Creating new setting: {}", setting.key);
    co_return co_await run(
        db, "[SETTINGS] Failed to create setting '" + setting.key + "': ", [setting](Connection& c) {
            return database::insert_setting(c, setting.key, setting.value);
        });
}

// Uses the same `update_setting` as the cache directory and API key setters, so a change in how
// that call treats a key reaches all three commands.
[[nodiscard]] awaitable<Result<database::Setting>> update_app_setting(Db db, std::string key,
                                                                      UpdateSettingRequest update) {
    VAM_LOG_INFO(kSettingsCommandsLog, "[SETTINGS] Updating setting: {}", key);
    co_return co_await run(
        db, "[SETTINGS] Failed to update setting '" + key + "': ", [key, update](Connection& c) {
            return database::update_setting(c, key, update.value);
        });
}

// No key is held back. Once the row "curseforge_api_key" is gone, for example,
// `get_app_curseforge_api_key` replies with an empty string.
[[nodiscard]] awaitable<Status> delete_app_setting(Db db, std::string key) {
    VAM_LOG_INFO(kSettingsCommandsLog, "[SETTINGS] Deleting setting: {}", key);
    co_return co_await run(db, "[SETTINGS] Failed to delete setting '" + key + "': ", [key](Connection& c) {
        return database::delete_setting(c, key);
    });
}

// ---- Folders and the mod-service key

[[nodiscard]] awaitable<Result<std::string>> get_app_cache_directory(Db db) {
    VAM_LOG_DEBUG(kSettingsCommandsLog, "[SETTINGS] Retrieving cache directory");
    // The database function already takes a Connection& and returns a Result, so it is passed as
    // the operation directly, with no lambda around it.
    co_return co_await run(db,
                           "[SETTINGS] Failed to retrieve cache directory: ", database::read_cache_directory);
}

// Stores the path as the text it was given; this command neither looks at the folder nor creates
// it.
[[nodiscard]] awaitable<Status> set_app_cache_directory(Db db, std::string path) {
    VAM_LOG_INFO(kSettingsCommandsLog, "[SETTINGS] Setting cache directory to: {}", path);
    co_return co_await run(
        db, "[SETTINGS] Failed to set cache directory to '" + path + "': ", [path](Connection& c) {
            return discard_value(database::update_setting(c, "cache_directory", path));
        });
}

[[nodiscard]] awaitable<Result<std::string>> get_app_backups_directory(Db db) {
    VAM_LOG_DEBUG(kSettingsCommandsLog, "[SETTINGS] Retrieving backups directory");
    co_return co_await run(
        db, "[SETTINGS] Failed to retrieve backups directory: ", database::read_backups_directory);
}

[[nodiscard]] awaitable<Status> set_app_backups_directory(Db db, std::string path) {
    VAM_LOG_INFO(kSettingsCommandsLog, "[SETTINGS] Setting backups directory to: {}", path);
    co_return co_await run(
        db, "[SETTINGS] Failed to set backups directory to '" + path + "': ", [path](Connection& c) {
            // The backups folder is written through the backup settings, not under a generic key
            // like the cache folder. Only this one field of the update is filled in.
            database::BackupSettingsUpdate u;
            u.backups_directory = path;
            return discard_value(database::update_backup_settings(c, u));
        });
}

[[nodiscard]] awaitable<Result<std::string>> get_app_curseforge_api_key(Db db) {
    VAM_LOG_DEBUG(kSettingsCommandsLog, "[SETTINGS] Retrieving CurseForge API key");
    co_return co_await run(
        db, "[SETTINGS] Failed to retrieve CurseForge API key: ", [](Connection& c) -> Result<std::string> {
            VAM_TRY(auto row, database::read_setting(c, "curseforge_api_key"));
            // No row is not an error: the reply is then an empty string, the same as for a row
            // whose value is empty.
            return row ? row->value : std::string();
        });
}

[[nodiscard]] awaitable<Status> set_app_curseforge_api_key(Db db, std::string api_key) {
    // The failure line below must leave the value out as well, because `logged` writes that line
    // as it stands.
    VAM_LOG_INFO(kSettingsCommandsLog, "[SETTINGS] Setting CurseForge API key");
    co_return co_await run(db, "[SETTINGS] Failed to set CurseForge API key: ", [api_key](Connection& c) {
        return discard_value(database::update_setting(c, "curseforge_api_key", api_key));
    });
}

// Works without the database and so without `run`, which is why it logs its own failures before
// returning them.
Result<std::string> get_app_install_directory() {
    VAM_LOG_DEBUG(kSettingsCommandsLog, "[SETTINGS] Retrieving app install directory");
    auto exe = platform::current_exe_path();
    if (!exe.ok()) {
        VAM_LOG_ERROR(kSettingsCommandsLog, "[SETTINGS] Failed to get current executable path: {}",
                      exe.error());
        return err("Failed to get current executable path: " + exe.error());
    }
    const auto folder = exe->parent_path();
    // A bare file name has an empty parent, and a root path is its own parent; neither names a
    // folder holding the program. A path such as "/opt/app/tool" passes both tests and gives
    // "/opt/app".
    if (folder.empty() || folder == *exe) {
        VAM_LOG_ERROR(kSettingsCommandsLog, "[SETTINGS] Failed to get parent directory of executable");
        return err("Failed to get parent directory of executable");
    }
    // The path's bytes need not be valid UTF-8, but the reply is text. The lossy decoding avoids
    // failing the command over such bytes, at the price that the text may then differ from the
    // real path.
    return platform::decode_utf8_lossy(folder.string());
}

// ---- Server shutdown settings

Result<database::ServerShutdownSettings> get_default_server_shutdown_settings() {
    VAM_LOG_DEBUG(kSettingsCommandsLog, "[SETTINGS] Retrieving default server shutdown settings");
    // Gives the defaults, not what is stored; `get_app_server_shutdown_settings` reads the stored
    // values.
    return database::default_server_shutdown_settings();
}

[[nodiscard]] awaitable<Result<database::ServerShutdownSettings>> get_app_server_shutdown_settings(Db db) {
    VAM_LOG_DEBUG(kSettingsCommandsLog, "[SETTINGS] Retrieving server shutdown settings");
    co_return co_await run(db, "[SETTINGS] Failed to retrieve server shutdown settings: ",
                           database::read_server_shutdown_settings);
}

[[nodiscard]] awaitable<Status> set_app_server_shutdown_settings(Db db,
                                                                 database::ServerShutdownSettings settings) {
    VAM_LOG_INFO(kSettingsCommandsLog, "[SETTINGS] Updating server shutdown settings");
    co_return co_await run(
        db, "[SETTINGS] Failed to update server shutdown settings: ", [settings](Connection& c) {
            // The struct is handed on whole, with no merge against the stored values here, so the
            // caller has to send the fields it did not change as well.
            return database::write_server_shutdown_settings(c, settings);
        });
}

// ---- Player profile backup settings

[[nodiscard]] awaitable<Status> set_player_profile_backup_enabled(Db db, bool enabled) {
    VAM_LOG_INFO(kSettingsCommandsLog, "[SETTINGS] Setting player profile backups enabled: {}",
                 bool_text(enabled));
    // The column name is plain text that the compiler cannot check against the table. Renaming a
    // column means changing the literal in its setter too.
    co_return co_await set_backup_column(db, "player_profile_backups_enabled", enabled,
                                         "[SETTINGS] Failed to set player profile backups enabled: ");
}

[[nodiscard]] awaitable<Status> set_player_profile_backup_on_connect(Db db, bool enabled) {
    VAM_LOG_INFO(kSettingsCommandsLog, "[SETTINGS] Setting backup on connect: {}", bool_text(enabled));
    co_return co_await set_backup_column(db, "player_profile_backup_on_connect", enabled,
                                         "[SETTINGS] Failed to set backup on connect: ");
}

[[nodiscard]] awaitable<Status> set_player_profile_backup_on_disconnect(Db db, bool enabled) {
    VAM_LOG_INFO(kSettingsCommandsLog, "[SETTINGS] Setting backup on disconnect: {}", bool_text(enabled));
    co_return co_await set_backup_column(db, "player_profile_backup_on_disconnect", enabled,
                                         "[SETTINGS] Failed to set backup on disconnect: ");
}

[[nodiscard]] awaitable<Status> set_player_profile_backup_periodic(Db db, bool enabled) {
    VAM_LOG_INFO(kSettingsCommandsLog, "[SETTINGS] Setting periodic backup: {}", bool_text(enabled));
    co_return co_await set_backup_column(db, "player_profile_backup_periodic", enabled,
                                         "[SETTINGS] Failed to set periodic backup: ");
}

[[nodiscard]] awaitable<Status> set_player_profile_backup_interval(Db db, std::uint64_t minutes) {
    VAM_LOG_INFO(kSettingsCommandsLog, "[SETTINGS] Setting backup interval: {} minutes", minutes);
    // The value type is deduced as a 64-bit unsigned integer here and a 32-bit one for the
    // retention days and the maximum. No range is applied in these setters, so 0 is passed on as
    // 0.
    co_return co_await set_backup_column(db, "player_profile_backup_interval_minutes", minutes,
                                         "[SETTINGS] Failed to set backup interval: ");
}

[[nodiscard]] awaitable<Status> set_player_profile_retention_days(Db db, std::uint32_t days) {
    VAM_LOG_INFO(kSettingsCommandsLog, "[SETTINGS] Setting retention days: {}", days);
    co_return co_await set_backup_column(db, "player_profile_retention_days", days,
                                         "[SETTINGS] Failed to set retention days: ");
}

[[nodiscard]] awaitable<Status> set_player_profile_max_backups_per_player(Db db, std::uint32_t max) {
    VAM_LOG_INFO(kSettingsCommandsLog, "[SETTINGS] Setting max backups per player: {}", max);
    co_return co_await set_backup_column(db, "player_profile_max_backups_per_player", max,
                                         "[SETTINGS] Failed to set max backups per player: ");
}

[[nodiscard]] awaitable<Status> set_player_profile_cleanup_enabled(Db db, bool enabled) {
    VAM_LOG_INFO(kSettingsCommandsLog, "[SETTINGS] Setting player profile cleanup enabled: {}",
                 bool_text(enabled));
    co_return co_await set_backup_column(db, "player_profile_cleanup_enabled", enabled,
                                         "[SETTINGS] Failed to set player profile cleanup enabled: ");
}

[[nodiscard]] awaitable<Result<database::BackupSettings>> get_player_profile_backup_settings(Db db) {
    VAM_LOG_DEBUG(kSettingsCommandsLog, "[SETTINGS] Retrieving player profile backup settings");
    co_return co_await run(
        db, "[SETTINGS] Failed to retrieve player profile backup settings: ", database::read_backup_settings);
}

// This flag and the connect and disconnect flags have getters of their own. The periodic,
// interval, retention, maximum and cleanup columns have only setters here.
[[nodiscard]] awaitable<Result<bool>> get_player_profile_backup_enabled(Db db) {
    VAM_LOG_DEBUG(kSettingsCommandsLog, "[SETTINGS] Checking if player profile backups are enabled");
    co_return co_await run(db, "[SETTINGS] Failed to check player profile backups enabled: ",
                           database::read_player_profile_backups_enabled);
}

[[nodiscard]] awaitable<Result<bool>> get_player_profile_backup_on_connect_setting(Db db) {
    VAM_LOG_DEBUG(kSettingsCommandsLog, "[SETTINGS] Checking if backup on connect is enabled");
    co_return co_await run(db, "[SETTINGS] Failed to check backup on connect setting: ",
                           database::read_player_profile_backup_on_connect);
}

[[nodiscard]] awaitable<Result<bool>> get_player_profile_backup_on_disconnect_setting(Db db) {
    VAM_LOG_DEBUG(kSettingsCommandsLog, "[SETTINGS] Checking if backup on disconnect is enabled");
    co_return co_await run(db, "[SETTINGS] Failed to check backup on disconnect setting: ",
                           database::read_player_profile_backup_on_disconnect);
}

}  // namespace vam::commands::settings_commands
