/*
 * Reads, saves and deletes a profile's startup settings, and refuses to switch on "update before
 * start" there when the profile's automated restart already has it on. Saving runs in steps, each
 * its own `with_db` call: profile name for the log tag, conflict test, existing row, then the
 * upsert. `check_update_before_start_conflict` offers the same test to either side without storing
 * anything. Removing the mod cache folder is separate work on the file system and uses no
 * connection.
 */
#include "commands/startup_settings_commands.hpp"

#include "database/automated_restarts.hpp"
#include "database/profiles.hpp"
#include "database/time_text.hpp"
#include "logging/log.hpp"
#include "platform/os_error.hpp"

namespace vam::commands::startup_settings_commands {

namespace {

constexpr const char* kStartupSettingsCommandsLog = "commands::startup_settings_commands";

using database::Connection;

// Returned as an error when a save is refused. The two texts below are successful replies of
// `check_update_before_start_conflict` instead.
constexpr const char* kSaveConflict =
    "Cannot enable 'Update Before Start' in startup settings while it is already enabled in automated "
    "restarts "
    "for this profile. Please disable it in automated restarts first.";
constexpr const char* kEnabledInRestarts =
    "'Update Before Start' is already enabled in Automated Restarts for this profile. Please disable it "
    "there first.";
constexpr const char* kEnabledInStartup =
    "'Update Before Start' is already enabled in Startup Settings for this profile. Please disable it there "
    "first.";

// Ends in a space so that the message can follow directly: name "Island" and uuid "ab12" give
// "[STARTUP_SETTINGS] [Island (ab12)] ".
std::string prefix(const std::string& name, const std::string& uuid) {
    return "[STARTUP_SETTINGS] [" + name + " (" + uuid + ")] ";
}

void log_lock_error(const std::string& error) {
    VAM_LOG_ERROR(kStartupSettingsCommandsLog, "[STARTUP_SETTINGS] {}", error);
}

// Whether the profile's automated restart has its own "update before start" on. A failed lookup
// counts as no automated restart.
bool restart_updates_before_start(Connection& c, const std::string& uuid) {
    // The order matters: the result must be ok before the optional is tested, and the optional
    // must hold a row before its field is read.
    auto row = database::automated_restarts_table().find(c, uuid);
    return row.ok() && *row && (*row)->update_before_start;
}

// The opposite test, with a failed read again counting as false. The row's `enabled` switch is not
// consulted, so a disabled row with `update_before_start` set still counts as a conflict.
bool startup_updates_before_start(Connection& c, const std::string& uuid) {
    auto row = database::read_startup_settings(c, uuid);
    return row.ok() && *row && (*row)->update_before_start;
}

const char* bool_text(bool b) {
    return b ? "true" : "false";
}

}  // namespace

[[nodiscard]] awaitable<Result<std::optional<database::StartupSettings>>> get_startup_settings(
    Db db, std::string profile_uuid) {
    co_return co_await with_db(
        db.ptr,
        [profile_uuid](Connection& c) {
            // Needed for the log tag only; the reply is looked up by uuid alone.
            const std::string name = database::get_profile_name(c, profile_uuid);
            VAM_LOG_DEBUG(kStartupSettingsCommandsLog, "{}Getting startup settings",
                          prefix(name, profile_uuid));
            return database::read_startup_settings(c, profile_uuid);
        },
        log_lock_error);
}

[[nodiscard]] awaitable<Status> update_startup_settings(Db db, std::string profile_uuid,
                                                        UpdateStartupSettingsRequest request) {
    // No lock-error callback is passed, as the tag it would log under depends on the name being
    // fetched. An error here goes straight to the caller.
    auto name = co_await with_db(db.ptr, [profile_uuid](Connection& c) -> Result<std::string> {
        return database::get_profile_name(c, profile_uuid);
    });
    if (!name.ok()) co_return Status(err(name.take_error()));
    const std::string tag = prefix(*name, profile_uuid);
    VAM_LOG_INFO(kStartupSettingsCommandsLog,
                 "{}Updating - enabled: {}, delete_mods: {}, update_before_start: {}", tag,
                 bool_text(request.enabled), bool_text(request.delete_mods_before_start),
                 bool_text(request.update_before_start));

    // Tested only when the flag is being switched on; saving it as off cannot collide with
    // automated restarts.
    if (request.update_before_start) {
        auto conflict = co_await with_db(db.ptr, [profile_uuid](Connection& c) -> Result<bool> {
            return restart_updates_before_start(c, profile_uuid);
        });
        // The operation itself always returns a value, so an error at this point comes from
        // `with_db` and not from the lookup.
        if (!conflict.ok()) co_return Status(err(conflict.take_error()));
        if (*conflict) co_return Status(err(kSaveConflict));
    }

    // Taken once, so a new row gets the same creation and update time.
    const std::string now = database::rfc3339_utc_now();
    auto log_tagged_lock_error = [tag](const std::string& e) {
        VAM_LOG_ERROR(kStartupSettingsCommandsLog, "{}{}", tag, e);
    };
    auto existing = co_await with_db(
        db.ptr, [profile_uuid](Connection& c) { return database::read_startup_settings(c, profile_uuid); },
        log_tagged_lock_error);
    // A failed read must stop the save. Treating it as "no row" would give an existing profile a
    // new creation time.
    if (!existing.ok()) co_return Status(err(existing.take_error()));

    database::StartupSettings row;
    row.profile_uuid = profile_uuid;
    row.enabled = request.enabled;
    row.delete_mods_before_start = request.delete_mods_before_start;
    row.update_before_start = request.update_before_start;
    // A first save at T1 stores T1 in both fields; a later one at T2 keeps T1 here and stores T2
    // as the update time.
    row.created_at = *existing ? (*existing)->created_at : now;
    row.updated_at = now;
    auto saved = co_await with_db(
        db.ptr, [row](Connection& c) { return database::upsert_startup_settings(c, row); },
        log_tagged_lock_error);
    if (!saved.ok()) co_return saved;
    VAM_LOG_INFO(kStartupSettingsCommandsLog, "{}Successfully updated startup settings", tag);
    co_return Status{};
}

[[nodiscard]] awaitable<Status> delete_startup_settings(Db db, std::string profile_uuid) {
    co_return co_await with_db(
        db.ptr,
        [profile_uuid](Connection& c) -> Status {
            const std::string tag = prefix(database::get_profile_name(c, profile_uuid), profile_uuid);
            VAM_LOG_INFO(kStartupSettingsCommandsLog, "{}Deleting startup settings", tag);
            // On failure this returns the error at once, so the success line is logged only after
            // the removal went through.
            VAM_TRY_VOID(database::remove_startup_settings(c, profile_uuid));
            VAM_LOG_INFO(kStartupSettingsCommandsLog, "{}Successfully deleted startup settings", tag);
            return {};
        },
        log_lock_error);
}

// An empty optional means no conflict, a text is the message to show, and an error means that
// `source` was neither of the two known names.
[[nodiscard]] awaitable<Result<std::optional<std::string>>> check_update_before_start_conflict(
    Db db, std::string profile_uuid, std::string source) {
    using Out = std::optional<std::string>;
    co_return co_await with_db(db.ptr, [profile_uuid, source](Connection& c) -> Result<Out> {
        // `source` names the side that is asking, so the other side's row is read and the message
        // points there.
        if (source == "startup_settings")
            return restart_updates_before_start(c, profile_uuid) ? Out(kEnabledInRestarts) : Out();
        if (source == "automated_restarts")
            return startup_updates_before_start(c, profile_uuid) ? Out(kEnabledInStartup) : Out();
        return err("Invalid source: " + source);
    });
}

// Returns true when the folder was removed and false when there was nothing to remove, so false is
// not a failure.
Result<bool> delete_mod_cache_folder(const std::filesystem::path& install_path) {
    const auto folder = install_path / "ShooterGame" / "Binaries" / "Win64" / "ShooterGame";
    VAM_LOG_INFO(kStartupSettingsCommandsLog, "[STARTUP_SETTINGS] Checking mod cache folder: {}",
                 folder.string());
    std::error_code ec;
    // Looks at the entry itself without following a symbolic link. A link to a folder is therefore
    // not taken for a folder, and its target is not emptied.
    const auto status = std::filesystem::symlink_status(folder, ec);
    if (!std::filesystem::exists(status)) {
        VAM_LOG_INFO(kStartupSettingsCommandsLog,
                     "[STARTUP_SETTINGS] Mod cache folder does not exist, nothing to delete");
        return false;
    }
    VAM_LOG_INFO(kStartupSettingsCommandsLog, "[STARTUP_SETTINGS] Deleting mod cache folder: {}",
                 folder.string());
    // Only a folder is removed; a file of that name is left alone and reported.
    if (!std::filesystem::is_directory(status))
        ec = std::make_error_code(std::errc::not_a_directory);
    else
        std::filesystem::remove_all(folder, ec);
    // Both branches leave their outcome in `ec`. When `remove_all` fails, part of the folder may
    // already be gone.
    if (ec) {
        const std::string cause = platform::os_error_text(ec);
        VAM_LOG_ERROR(kStartupSettingsCommandsLog, "[STARTUP_SETTINGS] Failed to delete mod cache folder: {}",
                      cause);
        return err("Failed to delete mod cache folder: " + cause);
    }
    VAM_LOG_INFO(kStartupSettingsCommandsLog, "[STARTUP_SETTINGS] Successfully deleted mod cache folder");
    return true;
}

}  // namespace vam::commands::startup_settings_commands
