/*
 * Each request runs as one callback handed to with_db, so the log prefix lookup and the table
 * calls of a request share one connection. A callback does its row work and returns a Result, and
 * on failure the error text gains the command's own words and is logged before it goes back to the
 * caller. Creation handles its error by hand, since its failure line carries no profile. Reads log
 * nothing on success, while create, update and delete announce themselves before they touch the
 * table.
 */
#include "commands/arkapi_settings_commands.hpp"

#include "database/mods.hpp"
#include "database/profiles.hpp"
#include "logging/log.hpp"

namespace vam::commands::arkapi_settings_commands {

namespace {

constexpr const char* kArkapiSettingsCommandsLog = "commands::arkapi_settings_commands";

// "[ARKAPI][SETTINGS] [<name> (<uuid>)] "; the name only serves the log.
std::string context(database::Connection& c, const std::string& uuid) {
    return "[ARKAPI][SETTINGS] [" + database::get_profile_name(c, uuid) + " (" + uuid + ")] ";
}

// The error with its command's prefix, logged with the profile's context.
template <class T>
Result<T> logged(Result<T> r, const std::string& pre, const char* what) {
    // A success passes through untouched, so a callback can wrap its database call right in the
    // return statement. On failure the caller gets `what` plus the cause, while the profile prefix
    // goes to the log alone.
    if (!r.ok()) {
        VAM_LOG_ERROR(kArkapiSettingsCommandsLog, "{}{}{}", pre, what, r.error());
        return err(what + r.error());
    }
    return r;
}

}  // namespace

[[nodiscard]] awaitable<Result<ArkApiSettings>> create_arkapi_settings(CreateArkApiSettingsRequest request,
                                                                       State<DbConn> db) {
    co_return co_await with_db(db.ptr, [request](database::Connection& c) -> Result<ArkApiSettings> {
        VAM_LOG_INFO(kArkapiSettingsCommandsLog, "{}Creating ArkAPI settings",
                     context(c, request.profile_uuid));
        auto row = database::insert_arkapi_settings(c, request);
        if (!row.ok()) {
            VAM_LOG_ERROR(kArkapiSettingsCommandsLog,
                          "[ARKAPI][SETTINGS] Failed to create ArkAPI settings: {}", row.error());
            return err("Failed to create ArkAPI settings: " + row.error());
        }
        return row;
    });
}

[[nodiscard]] awaitable<Result<std::optional<ArkApiSettings>>> get_arkapi_settings(std::string profile_uuid,
                                                                                   State<DbConn> db) {
    co_return co_await with_db(db.ptr, [profile_uuid](database::Connection& c) {
        const auto pre = context(c, profile_uuid);
        return logged(database::get_arkapi_settings_by_profile(c, profile_uuid), pre,
                      "Failed to get ArkAPI settings: ");
    });
}

[[nodiscard]] awaitable<Result<ArkApiSettings>> get_or_create_arkapi_settings(std::string profile_uuid,
                                                                              State<DbConn> db) {
    co_return co_await with_db(db.ptr, [profile_uuid](database::Connection& c) {
        const auto pre = context(c, profile_uuid);
        // The inner lambda gives VAM_TRY a function to return from: a failed read and a failed
        // insert both end up in `row`, and the one call below logs either of them.
        auto row = [&]() -> Result<ArkApiSettings> {
            VAM_TRY(auto existing, database::get_arkapi_settings_by_profile(c, profile_uuid));
            if (existing) return std::move(*existing);
            // Reached only when the read succeeded and found no row. A read error has left the
            // lambda before this, so it is not answered with an insert.
            return database::insert_arkapi_settings(c, CreateArkApiSettingsRequest{profile_uuid, false});
        }();
        return logged(std::move(row), pre, "Failed to get or create ArkAPI settings: ");
    });
}

[[nodiscard]] awaitable<Result<ArkApiSettings>> update_arkapi_settings(std::string profile_uuid,
                                                                       UpdateArkApiSettingsRequest request,
                                                                       State<DbConn> db) {
    co_return co_await with_db(db.ptr, [profile_uuid, request](database::Connection& c) {
        const auto pre = context(c, profile_uuid);
        VAM_LOG_INFO(kArkapiSettingsCommandsLog, "{}Updating ArkAPI settings", pre);
        auto row = [&]() -> Result<ArkApiSettings> {
            // The write comes before the read, so the caller gets the row as stored and not an
            // echo of the request.
            VAM_TRY_VOID(
                database::update_arkapi_settings_flag(c, profile_uuid, request.use_broadcast_command));
            VAM_TRY(auto updated, database::get_arkapi_settings_by_profile(c, profile_uuid));
            // A profile without a row ends here at the latest: the read finds nothing, and the
            // caller gets the no-rows text behind the command's words.
            if (!updated) return err(database::kNoRows);
            return std::move(*updated);
        }();
        return logged(std::move(row), pre, "Failed to update ArkAPI settings: ");
    });
}

[[nodiscard]] awaitable<Status> delete_arkapi_settings(std::string profile_uuid, State<DbConn> db) {
    co_return co_await with_db(db.ptr, [profile_uuid](database::Connection& c) {
        const auto pre = context(c, profile_uuid);
        VAM_LOG_INFO(kArkapiSettingsCommandsLog, "{}Deleting ArkAPI settings", pre);
        return logged(database::delete_arkapi_settings_row(c, profile_uuid), pre,
                      "Failed to delete ArkAPI settings: ");
    });
}

}  // namespace vam::commands::arkapi_settings_commands
