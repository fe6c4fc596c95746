/*
 * Handles what follows a wipe: switching the server to another map, with the mod list adjusted to
 * it, and starting the server again. The mod list is treated as an ordered list of ids: it is
 * split from the comma-separated argument, loses the old map's ids, gains the new map's and is
 * written back only if it changed. A map change must adjust the mods before it sets the map,
 * because the old map is read from the launch options. Failures of the map change and of the
 * server start are logged and do not undo or fail the finished wipe.
 */
#include <algorithm>

#include "database/map_entries.hpp"
#include "database/server_wipe.hpp"
#include "logging/log.hpp"
#include "services/server_control.hpp"
#include "services/server_wipe_scheduler_service/run.hpp"

namespace vam::wipe_run {

namespace {

std::string trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(first, last - first + 1));
}

std::string joined(const std::vector<std::string>& ids) {
    std::string out;
    for (const auto& id : ids) out += (out.empty() ? "" : ",") + id;
    return out;
}

bool contains(const std::vector<std::string>& list, const std::string& id) {
    return std::find(list.begin(), list.end(), id) != list.end();
}

// A failed lookup and an unknown map both give none, so the caller then has no ids to remove for
// that map.
std::optional<std::string> mod_text_of(database::Connection& conn, std::string_view map_id) {
    auto entry = database::find_map_entry(conn, map_id);
    if (!entry.ok() || !*entry) return std::nullopt;
    return (*entry)->mod_id;
}

}  // namespace

// Trims each piece and drops empty ones, so stray spaces and commas do no harm: "111, ,222," gives
// "111" and "222". Order and duplicates are kept.
std::vector<std::string> split_mod_ids(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // `start` may equal the size after a trailing comma; substr() then yields an empty piece and
    // the loop ends. It can never go beyond the size, where substr() would throw.
    while (start <= text.size()) {
        const auto comma = text.find(',', start);
        const auto piece =
            trimmed(text.substr(start, comma == std::string_view::npos ? text.npos : comma - start));
        if (!piece.empty()) out.push_back(piece);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return out;
}

// Removes each occurrence of the old ids, then appends the new ones that are not yet listed.
// Current 1,2,3 with old "2" and new "3,4" gives 1,3,4. An id that belongs to both maps is taken
// out and added again, so it moves to the end.
std::vector<std::string> swap_map_mods(const std::vector<std::string>& current,
                                       const std::optional<std::string>& old_map_mods,
                                       const std::optional<std::string>& new_map_mods) {
    std::vector<std::string> out = current;
    if (old_map_mods) {
        const auto old_ids = split_mod_ids(*old_map_mods);
        std::erase_if(out, [&](const std::string& id) { return contains(old_ids, id); });
    }
    if (new_map_mods)
        for (const auto& id : split_mod_ids(*new_map_mods))
            if (!contains(out, id)) out.push_back(id);
    return out;
}

// Returns nothing on purpose of its signature: each failure is logged and leaves the mod list as
// it is, and the caller goes on to set the map.
void apply_map_change(const ipc::AppHandle& app, const std::string& install_path, const std::string& new_map,
                      database::Connection& conn) {
    auto options = app.state ? app.state->try_get<LaunchOptionsFile>() : nullptr;
    auto new_entry = database::find_map_entry(conn, new_map);
    // Only a failed lookup stops here. A new map that has no entry passes, and the old map's ids
    // are still removed.
    if (!new_entry.ok()) {
        VAM_LOG_WARN(kLogModule, "[WIPE] Failed to look up new map '{}' in map database: {}", new_map,
                     new_entry.error());
        return;
    }
    if (!options) {
        VAM_LOG_WARN(kLogModule, "[WIPE] Failed to read cmdline config for mod ID management: {}",
                     "the launch options are not available");
        return;
    }
    auto arguments = options->mod_lists(install_path);
    if (!arguments.ok()) {
        VAM_LOG_WARN(kLogModule, "[WIPE] Failed to read cmdline config for mod ID management: {}",
                     arguments.error());
        return;
    }
    auto current_map = options->map_name(install_path);
    if (!current_map.ok()) {
        VAM_LOG_WARN(kLogModule, "[WIPE] Failed to read cmdline config for mod ID management: {}",
                     current_map.error());
        return;
    }
    // An unset current map counts as one without mods.
    const std::optional<std::string> old_mods =
        *current_map ? mod_text_of(conn, **current_map) : std::nullopt;
    const std::optional<std::string> new_mods = *new_entry ? (*new_entry)->mod_id : std::nullopt;
    if (!old_mods && !new_mods) return;

    std::vector<std::string> current;
    // If several arguments are named "mods" and have a value, the last one wins.
    for (const auto& a : *arguments)
        if (a.name == "mods" && a.value) current = split_mod_ids(*a.value);
    if (old_mods) VAM_LOG_INFO(kLogModule, "[WIPE] Removing old map mod IDs '{}' from mods list", *old_mods);
    // Only the removal is done by swap_map_mods(); the new ids are added below, one at a time, so
    // that each addition gets its own log line.
    auto updated = swap_map_mods(current, old_mods, std::nullopt);
    if (new_mods)
        for (const auto& id : split_mod_ids(*new_mods))
            if (!contains(updated, id)) {
                VAM_LOG_INFO(kLogModule, "[WIPE] Adding new map mod ID '{}' to mods list", id);
                updated.push_back(id);
            }
    // Compares the parsed ids, so a text that differs only in spaces or empty pieces is not
    // rewritten.
    if (updated == current) return;
    const std::string text = joined(updated);
    // When no id is left, the argument is passed with no value and `false`, not with an empty
    // text.
    auto stored = text.empty() ? options->set_argument(install_path, "mods", std::nullopt, false)
                               : options->set_argument(install_path, "mods", text, true);
    if (stored.ok())
        VAM_LOG_INFO(kLogModule, "[WIPE] Updated mods argument to: '{}'", text);
    else
        VAM_LOG_WARN(kLogModule, "[WIPE] Failed to update mods argument: {}", stored.error());
}

[[nodiscard]] awaitable<void> change_map_after_wipe(const ServerWipeSchedulerService& service,
                                                    const Profile& profile, const std::string& map,
                                                    database::Connection& conn) {
    VAM_LOG_INFO(kLogModule, "[WIPE] Changing map to '{}' after wipe for profile: {}", map, profile.name);
    // The lambda captures by reference, which holds because the coroutine waits here until it has
    // finished. The map is set last: done first, the lookup of the old map would already find the
    // new one and the old ids would stay in the list.
    auto set = co_await blocking([&]() -> Status {
        apply_map_change(service.app(), profile.install_path, map, conn);
        auto options = service.app().state ? service.app().state->try_get<LaunchOptionsFile>() : nullptr;
        if (!options) return err("the launch options are not available");
        return options->set_map(profile.install_path, map);
    });
    if (set.ok())
        VAM_LOG_INFO(kLogModule, "[WIPE] Map changed to '{}' successfully", map);
    else
        VAM_LOG_WARN(kLogModule, "[WIPE] Failed to change map after wipe: {}", set.error());
}

// Success means that the starter accepted the start, not that the server is known to be running.
[[nodiscard]] awaitable<Status> restart_server_after_wipe(const ServerWipeSchedulerService& service,
                                                          const Profile& profile) {
    VAM_LOG_INFO(kLogModule, "[WIPE] Starting server: {}", profile.name);
    auto starter = service.app().state ? service.app().state->try_get<ServerStarter>() : nullptr;
    if (!starter) co_return err("Failed to start server: the start path is not available");
    auto started = co_await starter->start_server(profile.uuid);
    if (!started.ok()) co_return err("Failed to start server: " + started.error());
    VAM_LOG_INFO(kLogModule, "[WIPE] Server start command sent successfully");
    co_return Status{};
}

// The two failures count differently. If the "restarting" stage cannot be recorded, the error is
// returned and no start is attempted; if the start itself fails, a warning is logged and the
// result is still a success.
[[nodiscard]] awaitable<Status> restart_after_wipe(const ServerWipeSchedulerService& service,
                                                   database::Connection& conn, std::int64_t session_id,
                                                   const Profile& profile, std::uint32_t progress,
                                                   bool push) {
    VAM_LOG_INFO(kLogModule, "[WIPE] Auto-restart enabled, starting server...");
    auto restarting = co_await record_progress(service, conn, session_id, database::wipe_stage::restarting,
                                               progress, "Wipe completed, restarting server...", push);
    if (!restarting.ok()) co_return err("Failed to update session progress: " + restarting.error());
    auto restarted = co_await restart_server_after_wipe(service, profile);
    if (!restarted.ok())
        VAM_LOG_WARN(kLogModule, "[WIPE] Failed to auto-restart server: {}", restarted.error());
    co_return Status{};
}

}  // namespace vam::wipe_run
