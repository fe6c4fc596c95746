/*
 * Serves the RCON manager pages: commands to several servers, command history, presets, server
 * groups, connectivity tests and player views. Handlers that need just the database pass a
 * callback to on_db, which runs it with the connection and gives back its reply. Handlers that
 * contact servers first load the profiles, then do the slow exchanges through blocking() without
 * holding that connection. Replies are mostly wrapped by envelope(), and failed statements go
 * through database_error(), which logs them. A failure on one server is recorded in that server's
 * entry and does not end the whole request.
 */
#include "commands/rcon_manager_commands.hpp"

#include <algorithm>
#include <filesystem>
#include <unordered_map>

#include "commands/rcon_commands/support.hpp"
#include "commands/rcon_manager_commands/replies.hpp"
#include "database/config_scheduler.hpp"
#include "database/player_management.hpp"
#include "database/profiles.hpp"
#include "database/rcon_manager.hpp"
#include "logging/log.hpp"
#include "platform/local_time.hpp"
#include "services/rcon_pool.hpp"
#include "utils/time.hpp"

namespace vam::commands {

namespace {

using rcon_manager_detail::envelope;
using rcon_manager_detail::kRconManagerCommandsRepliesLog;
using rcon_manager_detail::log_lock_error;
using rcon_manager_detail::on_db;
using rcon_manager_detail::optional_text;
using rcon_manager_detail::sorted;

// Stands in as the maximum where no real one was read: for a profile without a cache entry and
// after a live count, which yields just the current number.
constexpr std::uint32_t kShownMaxPlayers = 70;

using ipc::RconManagerResponse;

// "Database error: " before a statement's failure, which is logged after `what`.
Err database_error(const std::string& what, const std::string& cause) {
    VAM_LOG_ERROR(kRconManagerCommandsRepliesLog, "[RCON-MANAGER] {}: {}", what, cause);
    return err("Database error: " + cause);
}

// The profile list on the locked connection; its failure passed on unchanged.
Result<std::vector<Profile>> list_profiles(database::Connection& c) {
    auto all = database::get_all_profiles(c);
    if (!all.ok())
        VAM_LOG_ERROR(kRconManagerCommandsRepliesLog, "[RCON-MANAGER] Failed to list profiles: {}",
                      all.error());
    return all;
}

// Hands back the profiles as a value, so the caller can go on to slow work on servers after the
// connection has served its purpose. Handlers that need the connection for more than the list use
// on_db instead.
[[nodiscard]] awaitable<Result<std::vector<Profile>>> load_profiles(std::shared_ptr<DbConn> db) {
    co_return co_await with_db(std::move(db), list_profiles, log_lock_error);
}

// Log text for an optional number: 20 becomes Some(20), an empty one None, so an absent limit can
// be told from a limit of 0.
template <class T>
std::string optional_number(const std::optional<T>& v) {
    return v ? "Some(" + std::to_string(*v) + ")" : std::string("None");
}

// Formats Unix seconds in the time zone of this machine, so the same history row can read
// differently on two machines; 0 under UTC gives 1970-01-01 00:00:00.
std::string local_time_text(std::int64_t unix_seconds) {
    auto tm =
        platform::to_local_tm(std::chrono::system_clock::time_point(std::chrono::seconds(unix_seconds)));
    return platform::format_tm(tm, "%Y-%m-%d %H:%M:%S");
}

// Builds the one entry shape that the cached and the live player views share, so a page can read
// both alike. A missing error is written as null and the key stays present. Change the keys here
// and both views change together.
Json server_entry(const Profile& p, std::vector<Json> players, std::uint32_t current, std::uint32_t max,
                  bool success, std::optional<std::string> error) {
    return json_sorted(Json{{"profile_uuid", p.uuid},
                            {"profile_name", p.name},
                            {"players", std::move(players)},
                            {"current_count", current},
                            {"max_count", max},
                            {"success", success},
                            {"error", error ? Json(*error) : Json(nullptr)}});
}

}  // namespace

// Joins the cached players with the profile list and yields one entry per profile, in the order of
// that list. No server is contacted. A cached server whose profile no longer exists is left out,
// because the loop runs over the profiles and not over the cache.
[[nodiscard]] awaitable<Result<RconManagerResponse<>>> get_detailed_player_info_from_cache(
    std::shared_ptr<DbConn> db, std::shared_ptr<PlayerManagementService> players,
    std::shared_ptr<ServerStatusService> status) {
    VAM_LOG_DEBUG(kRconManagerCommandsRepliesLog,
                  "[RCON-MANAGER] Getting detailed player information from centralized cache");
    std::unordered_map<std::string, CachedServerPlayers> cached;
    // Indexed by UUID so that each profile finds its entry without a search through the list; if a
    // UUID came twice, the later entry would win. The copy is made before the await below, so
    // cache changes during the profile load do not show in this reply.
    for (auto& c : players->get_all_cached_players()) cached.insert_or_assign(c.profile_uuid, std::move(c));
    VAM_CO_TRY(auto profiles, co_await load_profiles(db));
    VAM_LOG_DEBUG(kRconManagerCommandsRepliesLog,
                  "[RCON-MANAGER] Building player info from cache ({} cached servers, {} total profiles)",
                  cached.size(), profiles.size());
    Json data = Json::array();
    for (const auto& p : profiles) {
        // A cached entry is used whatever its success flag says, so a failed poll shows its own
        // error message and counts instead of one of the general reasons below.
        if (auto it = cached.find(p.uuid); it != cached.end()) {
            const auto& c = it->second;
            std::vector<Json> list;
            for (const auto& o : c.players)
                list.push_back(
                    json_sorted(Json{{"name", o.name},
                                     {"account_name", o.account_name ? Json(*o.account_name) : Json()},
                                     {"eosid", o.eosid},
                                     {"index", o.index}}));
            data.push_back(
                server_entry(p, std::move(list), c.player_count, c.max_players, c.success, c.error_message));
            continue;
        }
        // The overload with an error code keeps exists() from throwing. A path that cannot be
        // examined yields false and is reported as not installed.
        std::error_code ec;
        std::string reason;
        if (!std::filesystem::exists(p.install_path, ec))
            reason = "Server not installed";
        else if (status && status->get_status(p.tracking_id) == ServerStatus::Online)
            reason = "No cached data available yet";
        else
            reason = "Server is not online";
        data.push_back(server_entry(p, {}, 0, kShownMaxPlayers, false, reason));
    }
    VAM_LOG_DEBUG(kRconManagerCommandsRepliesLog,
                  "[RCON-MANAGER] Retrieved detailed player information for {} servers (from cache)",
                  data.size());
    co_return envelope("Detailed player information retrieved successfully", std::move(data));
}

// Gives code that holds just the app handle the same reply as get_all_detailed_player_info. The
// three services are looked up on each call, and a missing one ends the call with an error naming
// it.
awaitable<Result<RconManagerResponse<>>> CachedOnlinePlayers::detailed_players() {
    auto db = app_.state->try_get<DbConn>();
    if (!db) co_return err("Failed to get database state");
    auto players = app_.state->try_get<PlayerManagementService>();
    if (!players) co_return err("Failed to get player management service state");
    auto status = app_.state->try_get<ServerStatusService>();
    // The status service is required here even though the function below accepts a null one;
    // without this check every uncached server that is installed would be reported as not online.
    if (!status) co_return err("Failed to get server status service state");
    co_return co_await get_detailed_player_info_from_cache(db, players, status);
}

namespace rcon_manager_commands {

// ---- Commands on servers.

[[nodiscard]] awaitable<Result<Json>> execute_rcon_manager_command(ExecuteCommandRequest request,
                                                                   AppHandle app, State<DbConn> db) {
    // The strings and the list of the request are moved out, so the request must not be read after
    // this call. The save flag goes along unchanged, which leaves the saving and the sending to
    // the called function.
    VAM_CO_TRY(auto result,
               co_await execute_rcon_command_on_servers(
                   std::move(app), std::move(request.command), std::move(request.profile_uuids),
                   std::move(request.execution_type), request.save_world_before_execute, db.ptr));
    // The call can succeed as a Result while success is false: what happened on the servers stands
    // in the results, and an error Result means that the run as a whole failed.
    co_return Json{{"success", result.success}, {"results", to_json(result.results)}};
}

// ---- Command history.

[[nodiscard]] awaitable<Result<RconManagerResponse<SortedList<CommandHistoryEntry>>>>
get_rcon_command_history(std::optional<std::string> profile_uuid, std::optional<std::uint32_t> limit,
                         std::optional<std::uint32_t> offset, State<DbConn> db) {
    VAM_LOG_DEBUG(kRconManagerCommandsRepliesLog,
                  "[RCON-MANAGER] Getting command history: profile={}, limit={}, offset={}",
                  optional_text(profile_uuid), optional_number(limit), optional_number(offset));
    // A listing without a limit is one page of the newest, never the whole table.
    const std::uint32_t page = limit.value_or(database::kHistoryDefaultLimit);
    // The callback captures by value, so it owns the profile filter, the page size and the offset
    // it works with.
    co_return co_await on_db(
        db, [=](database::Connection& c) -> Result<RconManagerResponse<SortedList<CommandHistoryEntry>>> {
            // An offset counts only together with a limit. Limit 20 and offset 40 are passed on as
            // they are; offset 40 without a limit is dropped, and the reply is the first page of
            // the default size.
            auto rows = database::get_command_history(c, profile_uuid, page, limit ? offset : std::nullopt);
            if (!rows.ok()) return database_error("Failed to retrieve command history", rows.error());
            VAM_LOG_DEBUG(kRconManagerCommandsRepliesLog,
                          "[RCON-MANAGER] Retrieved {} command history entries", rows->size());
            // The size is logged before this line because the rows are moved away here.
            return envelope("Command history retrieved successfully", sorted(std::move(*rows)));
        });
}

// Unlike the listing, this reads the history without a page limit and turns each row into a
// self-contained record with a readable time and a server name, so the exported file needs no
// further lookup.
[[nodiscard]] awaitable<Result<RconManagerResponse<>>> get_rcon_command_history_for_export(
    std::optional<std::string> profile_uuid, State<DbConn> db) {
    VAM_LOG_INFO(kRconManagerCommandsRepliesLog,
                 "[RCON-MANAGER] Getting command history for export: profile={}",
                 optional_text(profile_uuid));
    co_return co_await on_db(db, [=](database::Connection& c) -> Result<RconManagerResponse<>> {
        auto rows = database::get_command_history(c, profile_uuid, std::nullopt, std::nullopt);
        if (!rows.ok()) return database_error("Failed to retrieve command history for export", rows.error());
        VAM_LOG_DEBUG(kRconManagerCommandsRepliesLog,
                      "[RCON-MANAGER] Retrieved {} command history entries for export", rows->size());
        // The profiles are loaded once, on the connection already in hand, and searched in memory
        // for each row. Calling load_profiles from inside this callback would ask for the
        // connection a second time.
        VAM_TRY(auto profiles, list_profiles(c));
        Json data = Json::array();
        for (const auto& e : *rows) {
            // A row without a profile UUID is labelled Broadcast. A row whose profile is no longer
            // in the list stays in the export as Unknown Server, so removing a profile does not
            // drop its history.
            std::string server = "Broadcast";
            if (e.profile_uuid) {
                auto it = std::find_if(profiles.begin(), profiles.end(),
                                       [&](const Profile& p) { return p.uuid == *e.profile_uuid; });
                server = it != profiles.end() ? it->name : "Unknown Server";
            }
            // The raw seconds stay beside the formatted time, so a reader can still sort or
            // convert them without knowing the time zone of this machine.
            data.push_back(
                json_sorted(Json{{"id", e.id},
                                 {"command", e.command},
                                 {"response", e.response},
                                 {"success", e.success},
                                 {"timestamp", e.timestamp},
                                 {"formatted_timestamp", local_time_text(e.timestamp)},
                                 {"execution_type", e.execution_type},
                                 {"server_name", server},
                                 {"profile_uuid", e.profile_uuid ? Json(*e.profile_uuid) : Json()}}));
        }
        VAM_LOG_INFO(kRconManagerCommandsRepliesLog,
                     "[RCON-MANAGER] Prepared {} command history entries for export", data.size());
        return envelope("Command history data retrieved for export", std::move(data));
    });
}

// Takes no profile filter: the history of every server goes at once. The number of removed entries
// appears in the log and not in the reply.
[[nodiscard]] awaitable<Result<RconManagerResponse<NoData>>> clear_rcon_command_history(State<DbConn> db) {
    VAM_LOG_INFO(kRconManagerCommandsRepliesLog, "[RCON-MANAGER] Clearing all command history");
    co_return co_await on_db(db, [](database::Connection& c) -> Result<RconManagerResponse<NoData>> {
        auto n = database::clear_command_history(c);
        if (!n.ok()) return database_error("Failed to clear command history", n.error());
        VAM_LOG_INFO(kRconManagerCommandsRepliesLog, "[RCON-MANAGER] Cleared {} command history entries", *n);
        return envelope("Command history cleared successfully");
    });
}

// ---- Preset commands.

[[nodiscard]] awaitable<Result<RconManagerResponse<SortedList<PresetCommand>>>> get_rcon_preset_commands(
    bool include_system, State<DbConn> db) {
    VAM_LOG_DEBUG(kRconManagerCommandsRepliesLog, "[RCON-MANAGER] Getting preset commands: include_system={}",
                  include_system);
    // Whether system presets are included is decided in the query, so the reply needs no filtering
    // afterwards.
    co_return co_await on_db(
        db, [=](database::Connection& c) -> Result<RconManagerResponse<SortedList<PresetCommand>>> {
            auto presets = database::get_preset_commands(c, include_system);
            if (!presets.ok()) return database_error("Failed to retrieve preset commands", presets.error());
            VAM_LOG_DEBUG(kRconManagerCommandsRepliesLog, "[RCON-MANAGER] Retrieved {} preset commands",
                          presets->size());
            return envelope("Preset commands retrieved successfully", sorted(std::move(*presets)));
        });
}

// Stores the preset and returns its new id as the data of the reply; a page needs that id to
// update or delete the preset later.
[[nodiscard]] awaitable<Result<RconManagerResponse<std::int64_t>>> create_rcon_preset_command(
    CreatePresetRequest request, State<DbConn> db) {
    VAM_LOG_INFO(kRconManagerCommandsRepliesLog, "[RCON-MANAGER] Creating preset command: name='{}'",
                 request.name);
    // The request is copied into the callback, which uses its name again for the log and for the
    // error text after the insert.
    co_return co_await on_db(
        db, [request](database::Connection& c) -> Result<RconManagerResponse<std::int64_t>> {
            auto id = database::create_preset_command(c, request.name, request.command, request.description);
            if (!id.ok())
                return database_error("Failed to create preset command '" + request.name + "'", id.error());
            VAM_LOG_INFO(kRconManagerCommandsRepliesLog,
                         "[RCON-MANAGER] Created preset command '{}' with ID: {}", request.name, *id);
            return envelope("Preset command created successfully", *id);
        });
}

// Shares the request type of the creation, so the id comes as a separate argument.
[[nodiscard]] awaitable<Result<RconManagerResponse<NoData>>> update_rcon_preset_command(
    CreatePresetRequest request, std::int64_t id, State<DbConn> db) {
    VAM_LOG_INFO(kRconManagerCommandsRepliesLog, "[RCON-MANAGER] Updating preset command: id={}, name='{}'",
                 id, request.name);
    co_return co_await on_db(
        db, [request, id](database::Connection& c) -> Result<RconManagerResponse<NoData>> {
            // Name, command and description are written together. A caller that changes one of
            // them must send the other two as well, or their stored values are replaced by what
            // the request holds.
            auto done =
                database::update_preset_command(c, id, request.name, request.command, request.description);
            if (!done.ok())
                return database_error("Failed to update preset command " + std::to_string(id), done.error());
            VAM_LOG_INFO(kRconManagerCommandsRepliesLog,
                         "[RCON-MANAGER] Successfully updated preset command: id={}", id);
            return envelope("Preset command updated successfully");
        });
}

// The id is the one that create_rcon_preset_command returned or the preset list showed.
[[nodiscard]] awaitable<Result<RconManagerResponse<NoData>>> delete_rcon_preset_command(std::int64_t id,
                                                                                        State<DbConn> db) {
    VAM_LOG_INFO(kRconManagerCommandsRepliesLog, "[RCON-MANAGER] Deleting preset command: id={}", id);
    co_return co_await on_db(db, [id](database::Connection& c) -> Result<RconManagerResponse<NoData>> {
        auto done = database::delete_preset_command(c, id);
        if (!done.ok())
            return database_error("Failed to delete preset command " + std::to_string(id), done.error());
        VAM_LOG_INFO(kRconManagerCommandsRepliesLog,
                     "[RCON-MANAGER] Successfully deleted preset command: id={}", id);
        return envelope("Preset command deleted successfully");
    });
}

// ---- Server groups.

[[nodiscard]] awaitable<Result<RconManagerResponse<SortedList<ServerGroup>>>> get_server_groups(
    State<DbConn> db) {
    VAM_LOG_DEBUG(kRconManagerCommandsRepliesLog, "[RCON-MANAGER] Getting all server groups");
    co_return co_await on_db(
        db, [](database::Connection& c) -> Result<RconManagerResponse<SortedList<ServerGroup>>> {
            auto groups = database::get_server_groups(c);
            if (!groups.ok()) return database_error("Failed to retrieve server groups", groups.error());
            VAM_LOG_DEBUG(kRconManagerCommandsRepliesLog, "[RCON-MANAGER] Retrieved {} server groups",
                          groups->size());
            // sorted() takes over the rows, so the count has to be logged before this line.
            return envelope("Server groups retrieved successfully", sorted(std::move(*groups)));
        });
}

// Creates the group row and then its memberships on the same connection, and returns the new id.
// An empty member list is valid and gives a group without members.
[[nodiscard]] awaitable<Result<RconManagerResponse<std::int64_t>>> create_rcon_server_group(
    CreateServerGroupRequest request, State<DbConn> db) {
    VAM_LOG_INFO(kRconManagerCommandsRepliesLog,
                 "[RCON-MANAGER] Creating server group: name='{}', members={}", request.name,
                 request.member_uuids.size());
    co_return co_await on_db(
        db, [request](database::Connection& c) -> Result<RconManagerResponse<std::int64_t>> {
            // The group comes first because the membership rows below need its id.
            auto id = database::insert_server_group(c, request.name, request.description, request.color);
            if (!id.ok())
                return database_error("Failed to create server group '" + request.name + "'", id.error());
            VAM_LOG_DEBUG(kRconManagerCommandsRepliesLog,
                          "[RCON-MANAGER] Created server group '{}' with ID: {}", request.name, *id);
            for (const auto& uuid : request.member_uuids)
                if (auto added = database::add_group_member(c, *id, uuid); !added.ok())
                    return database_error(
                        "Failed to add profile " + uuid + " to group " + std::to_string(*id), added.error());
            VAM_LOG_INFO(kRconManagerCommandsRepliesLog,
                         "[RCON-MANAGER] Successfully created server group '{}' with {} members",
                         request.name, request.member_uuids.size());
            return envelope("Server group created successfully", *id);
        });
}

// Writes the group's own fields, then brings its members in line with the requested list by
// applying the difference. With current {A, B} and wanted {B, C}, A is removed, C is added and B
// is left untouched. The list is the complete membership, not a set of additions, so an empty one
// removes everybody.
[[nodiscard]] awaitable<Result<RconManagerResponse<NoData>>> update_rcon_server_group(
    UpdateServerGroupRequest request, State<DbConn> db) {
    VAM_LOG_INFO(kRconManagerCommandsRepliesLog, "[RCON-MANAGER] Updating server group: id={}, name='{}'",
                 request.id, request.name);
    co_return co_await on_db(db, [request](database::Connection& c) -> Result<RconManagerResponse<NoData>> {
        const auto id = request.id;
        const auto group = std::to_string(id);
        if (auto done =
                database::update_server_group(c, id, request.name, request.description, request.color);
            !done.ok())
            return database_error("Failed to update server group " + group, done.error());
        // Read once, before any membership changes, so both loops below compare with the same
        // starting state.
        auto current = database::get_group_member_uuids(c, id);
        if (!current.ok())
            return database_error("Failed to get current members for group " + group, current.error());
        VAM_LOG_DEBUG(kRconManagerCommandsRepliesLog,
                      "[RCON-MANAGER] Syncing members for group {}: current={}, new={}", id, current->size(),
                      request.member_uuids.size());
        const auto& wanted = request.member_uuids;
        for (const auto& uuid : *current) {
            // Still wanted, so the existing membership row stays as it is.
            if (std::find(wanted.begin(), wanted.end(), uuid) != wanted.end()) continue;
            if (auto gone = database::remove_group_member(c, id, uuid); !gone.ok())
                return database_error("Failed to remove profile " + uuid + " from group " + group,
                                      gone.error());
            VAM_LOG_DEBUG(kRconManagerCommandsRepliesLog, "[RCON-MANAGER] Removed profile {} from group {}",
                          uuid, id);
        }
        for (const auto& uuid : wanted) {
            // Already a member before this update, so adding it again is skipped.
            if (std::find(current->begin(), current->end(), uuid) != current->end()) continue;
            if (auto added = database::add_group_member(c, id, uuid); !added.ok())
                return database_error("Failed to add profile " + uuid + " to group " + group, added.error());
            VAM_LOG_DEBUG(kRconManagerCommandsRepliesLog, "[RCON-MANAGER] Added profile {} to group {}", uuid,
                          id);
        }
        VAM_LOG_INFO(kRconManagerCommandsRepliesLog, "[RCON-MANAGER] Successfully updated server group {}",
                     id);
        return envelope("Server group updated successfully");
    });
}

// Runs the disabling of scheduled changes and the deletion in one transaction, so that neither
// takes effect without the other. The reply mentions how many changes were disabled, since the
// user did not ask for that directly.
[[nodiscard]] awaitable<Result<RconManagerResponse<NoData>>> delete_rcon_server_group(std::int64_t id,
                                                                                      State<DbConn> db) {
    VAM_LOG_INFO(kRconManagerCommandsRepliesLog, "[RCON-MANAGER] Deleting server group: id={}", id);
    co_return co_await on_db(db, [id](database::Connection& c) -> Result<RconManagerResponse<NoData>> {
        const std::string group = std::to_string(id);
        auto tx = database::Transaction::begin(c);
        if (!tx.ok()) return database_error("Failed to delete server group " + group, tx.error());
        // Deleting the group clears the group of the scheduled config changes aimed at it, which
        // would then reach every server: they are disabled in the same step.
        auto disabled = database::deactivate_config_changes_of_group(c, id, unix_seconds_now());
        // Returning here leaves the transaction uncommitted, so the group is not deleted while
        // changes aimed at it are still active.
        if (!disabled.ok())
            return database_error("Failed to disable the scheduled config changes of group " + group,
                                  disabled.error());
        // This must stay after the disabling step, which finds the changes by their group id; once
        // the group is deleted, that link is cleared and they could no longer be found.
        if (auto done = database::delete_server_group(c, id); !done.ok())
            return database_error("Failed to delete server group " + group, done.error());
        // Commit is reached after both statements have succeeded, and its own failure counts as a
        // failed deletion.
        if (auto done = tx->commit(); !done.ok())
            return database_error("Failed to delete server group " + group, done.error());
        // With nothing disabled the reply stays short; otherwise the count is appended to it.
        if (*disabled == 0) {
            VAM_LOG_INFO(kRconManagerCommandsRepliesLog,
                         "[RCON-MANAGER] Successfully deleted server group: id={}", id);
            return envelope("Server group deleted successfully");
        }
        // Picks the singular or plural wording: 1 gives "1 scheduled config change aimed at it was
        // disabled", 3 gives "3 scheduled config changes aimed at it were disabled".
        const std::string count = *disabled == 1 ? "1 scheduled config change aimed at it was disabled"
                                                 : std::to_string(*disabled) +
                                                       " scheduled config changes aimed at it were disabled";
        VAM_LOG_INFO(kRconManagerCommandsRepliesLog,
                     "[RCON-MANAGER] Successfully deleted server group: id={}; {}", id, count);
        return envelope("Server group deleted successfully; " + count);
    });
}

// ---- RCON connectivity test.

[[nodiscard]] awaitable<Result<RconManagerResponse<>>> test_all_rcon_connectivity(State<DbConn> db) {
    VAM_LOG_INFO(kRconManagerCommandsRepliesLog, "[RCON-MANAGER] Testing RCON connectivity for all servers");
    // Loading the list up front frees the connection before the logins start, which can each take
    // a while on a server that does not answer.
    VAM_CO_TRY(auto profiles, co_await load_profiles(db.ptr));
    VAM_LOG_DEBUG(kRconManagerCommandsRepliesLog, "[RCON-MANAGER] Testing connectivity for {} servers",
                  profiles.size());
    // Keyed by profile UUID, so a page can find the outcome of a server directly; the name is
    // stored inside the entry for display.
    Json data = Json::object();
    std::size_t successes = 0;
    for (const auto& p : profiles) {
        // One server after another; the client is dropped (closed) as soon as it has logged in.
        auto result = co_await blocking([db = db.ptr, uuid = p.uuid]() -> std::pair<bool, std::string> {
            // Uses the plain reader, which does not log the steps of finding the endpoint. A
            // profile without a usable endpoint becomes a failed entry, and the loop goes on to
            // the next server.
            auto config = get_rcon_config_for_profile(uuid, *db);
            if (!config.ok()) return {false, "RCON config error: " + config.error()};
            // A login only: no exchange is kept, so a pool of the test's own does.
            if (auto login = RconPool().try_login(*config); !login.ok())
                return {false, "RCON connection failed: " + login.error()};
            return {true, "RCON connection successful"};
        });
        if (result.first) ++successes;
        data[p.uuid] = Json{{"success", result.first}, {"message", result.second}, {"profile_name", p.name}};
    }
    VAM_LOG_INFO(kRconManagerCommandsRepliesLog,
                 "[RCON-MANAGER] RCON connectivity test completed: {}/{} successful", successes, data.size());
    // The reply reports success once the test has run, even if no login worked; the entries tell
    // which servers failed and why.
    co_return envelope("RCON connectivity test completed", json_sorted(data));
}

// ---- Player views.

[[nodiscard]] awaitable<Result<RconManagerResponse<>>> get_all_player_info(State<DbConn> db) {
    VAM_LOG_INFO(kRconManagerCommandsRepliesLog,
                 "[RCON-MANAGER] Getting player information from all servers");
    // A failure to read the profiles ends the request here, because without them there are no
    // servers to ask.
    VAM_CO_TRY(auto profiles, co_await load_profiles(db.ptr));
    VAM_LOG_DEBUG(kRconManagerCommandsRepliesLog, "[RCON-MANAGER] Querying player info from {} servers",
                  profiles.size());
    Json data = Json::array();
    for (const auto& p : profiles) {
        // Asks the server live, in contrast to the cached view, and one server at a time, so the
        // total time is the sum of the exchanges. The lookup goes by install path, which is copied
        // into the callback for use during the blocking call.
        auto count =
            co_await blocking([install = p.install_path] { return get_player_count_via_rcon(install); });
        // A live count knows how many players there are but not who they are, so the player list
        // stays empty even on success. Success gives the count with a maximum of 70; failure gives
        // 0 of 0 with the cause.
        if (count.ok())
            data.push_back(server_entry(p, {}, *count, kShownMaxPlayers, true, std::nullopt));
        else
            data.push_back(server_entry(p, {}, 0, 0, false, count.error()));
    }
    VAM_LOG_INFO(kRconManagerCommandsRepliesLog,
                 "[RCON-MANAGER] Retrieved player information from {} servers", data.size());
    co_return envelope("Player information retrieved successfully", std::move(data));
}

// Passes the shared pointers of the injected states to the function that CachedOnlinePlayers also
// uses, so both entry points give the same data.
[[nodiscard]] awaitable<Result<RconManagerResponse<>>> get_all_detailed_player_info(
    State<DbConn> db, State<PlayerManagementService> players, State<ServerStatusService> status) {
    co_return co_await get_detailed_player_info_from_cache(db.ptr, players.ptr, status.ptr);
}

// ---- Server list and player sync.

[[nodiscard]] awaitable<Result<RconManagerResponse<std::vector<RconServerProfile>>>> get_rcon_server_profiles(
    State<DbConn> db) {
    VAM_LOG_DEBUG(kRconManagerCommandsRepliesLog, "[RCON-MANAGER] Getting server profiles for RCON manager");
    co_return co_await on_db(
        db, [](database::Connection& c) -> Result<RconManagerResponse<std::vector<RconServerProfile>>> {
            // Passes on the error of the helper, which has already logged it, so no second log
            // line is written here.
            VAM_TRY(auto profiles, list_profiles(c));
            std::vector<RconServerProfile> data;
            // Reduces a profile to its UUID, name and install path, filled by position in that
            // order. All three are handed to push_back as one aggregate, so a new field in
            // RconServerProfile has to be added here too.
            for (const auto& p : profiles) data.push_back({p.uuid, p.name, p.install_path});
            VAM_LOG_DEBUG(kRconManagerCommandsRepliesLog, "[RCON-MANAGER] Retrieved {} server profiles",
                          data.size());
            return envelope("Server profiles retrieved successfully", std::move(data));
        });
}

[[nodiscard]] awaitable<Result<RconManagerResponse<std::uint32_t>>> save_rcon_players_to_database(
    std::vector<PlayerSyncData> players, State<DbConn> db) {
    VAM_LOG_INFO(kRconManagerCommandsRepliesLog, "[RCON-MANAGER] Syncing {} players to database",
                 players.size());
    // The list can be long, so it is moved into the callback instead of copied; its size is logged
    // above, before the move empties it.
    co_return co_await on_db(
        db,
        [players =
             std::move(players)](database::Connection& c) -> Result<RconManagerResponse<std::uint32_t>> {
            auto count = database::sync_players_to_storage(c, players);
            if (!count.ok()) return database_error("Failed to sync players to database", count.error());
            VAM_LOG_INFO(kRconManagerCommandsRepliesLog,
                         "[RCON-MANAGER] Successfully synced {} players to database", *count);
            // The count is the one the storage step reports, not the number of players received,
            // and it is given both in the message and as the data.
            return envelope("Successfully synced " + std::to_string(*count) + " players to database", *count);
        });
}

}  // namespace rcon_manager_commands

}  // namespace vam::commands
