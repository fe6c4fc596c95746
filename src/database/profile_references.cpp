/*
 * Removes one profile's uuid from the settings, bans and schedules that refer to it. The entry
 * point at the end runs one cleaning step per area and collects their errors, so a failing step
 * does not stop the next. The steps share helpers that take the uuid out of JSON lists and maps
 * and report whether anything changed, which decides if a row is written at all. In the ban and
 * schedule tables, a row whose JSON cannot be parsed is logged and that column left as it was,
 * whereas a database error ends the step. No transaction is opened here, so writes made before an
 * error stay unless the caller wraps the call in one.
 */
#include "database/profile_references.hpp"

#include <algorithm>

#include "database/auto_update.hpp"
#include "database/backup_settings.hpp"
#include "database/firewall.hpp"
#include "database/startup_settings.hpp"
#include "logging/log.hpp"
#include "model/json.hpp"
#include "model/requests.hpp"

namespace vam::database {

namespace {

constexpr const char* kProfileReferencesLog = "database::profile_cleanup";

// Erases every exact occurrence: taking a from [a, b, a] leaves [b] and returns true. The result
// lets callers skip a needless write. The uuid must not refer to an element of the list, because
// std::remove moves elements while still comparing against it.
bool remove_all(std::vector<std::string>& list, const std::string& uuid) {
    const auto before = list.size();
    list.erase(std::remove(list.begin(), list.end(), uuid), list.end());
    return list.size() != before;
}

// Both callers handle an empty list before they get here, so "[]" is not stored through this path.
std::string compact_list(const std::vector<std::string>& list) {
    Json a = Json::array();
    for (const auto& s : list) a.push_back(s);
    return json_write(a);
}

// The two exclusion lists are independent, and each is written back only if the uuid was in it. An
// error on the first returns before the second is read.
Status clean_backup_settings(Connection& conn, const std::string& uuid) {
    VAM_TRY(auto excluded, read_excluded_profile_uuids(conn));
    if (remove_all(excluded, uuid)) VAM_TRY_VOID(write_excluded_profile_uuids(conn, excluded));
    VAM_TRY(auto player_excluded, read_player_profile_excluded_uuids(conn));
    if (remove_all(player_excluded, uuid))
        VAM_TRY_VOID(write_player_profile_excluded_uuids(conn, player_excluded));
    return {};
}

// The whole settings object is loaded and handed back with one list changed, so a change made
// elsewhere between load and save could be overwritten; the connection should stay with this
// caller throughout.
Status clean_auto_update_settings(Connection& conn, const std::string& uuid) {
    auto settings = load_auto_update_settings(conn);
    if (!settings.ok()) return err("Failed to read auto update settings: " + settings.error());
    if (!remove_all(settings->excluded_profile_uuids, uuid)) return {};
    if (auto saved = save_auto_update_settings(conn, *settings); !saved.ok())
        return err("Failed to update auto update settings: " + saved.error());
    return {};
}

Status clean_bans(Connection& conn, const std::string& uuid) {
    if (auto r = conn.execute("DELETE FROM ban_queue WHERE server_uuid = ?1", uuid); !r.ok())
        return err("Failed to delete ban_queue entries: " + r.error());
    // The LIKE pattern only narrows the scan. The quotes around the uuid keep ab from matching
    // inside "abc", but LIKE ignores ASCII case, so the exact comparison after parsing makes the
    // decision. Rows holding the plain word all are not JSON lists and name no single server, so
    // they are left out.
    auto st = conn.prepare(
        "SELECT id, server_uuids FROM banned_players WHERE server_uuids != 'all' AND server_uuids LIKE ?1");
    if (!st.ok()) return err("Failed to query banned_players: " + st.error());
    st->bind_all("%\"" + uuid + "\"%");
    while (true) {
        auto row = st->step();
        if (!row.ok()) return err("Failed to read banned_players: " + row.error());
        if (!*row) return {};
        // Both values are copied into locals before the row is rewritten or deleted below, while
        // the SELECT is still open.
        VAM_TRY(std::int64_t id, st->get_i64(0));
        VAM_TRY(std::string text, st->get_text(1));
        auto list = json_parse_vec_string(text);
        if (!list.ok()) {
            VAM_LOG_WARN(kProfileReferencesLog,
                         "[PROFILE_CLEANUP] Invalid banned_players.server_uuids JSON for id {}: {}", id,
                         list.error());
            // One unreadable list must not keep the remaining bans from being cleaned.
            continue;
        }
        if (!remove_all(*list, uuid)) continue;
        const std::string id_text = std::to_string(id);
        // A ban with no server left has nothing to apply to, so its row goes: ["a"] without a is
        // deleted, while ["a","b"] becomes ["b"].
        if (list->empty()) {
            if (auto r = conn.execute("DELETE FROM banned_players WHERE id = ?1", id); !r.ok())
                return err("Failed to delete banned_players id " + id_text + ": " + r.error());
        } else if (auto r = conn.execute("UPDATE banned_players SET server_uuids = ?1 WHERE id = ?2",
                                         compact_list(*list), id);
                   !r.ok()) {
            return err("Failed to update banned_players id " + id_text + ": " + r.error());
        }
    }
}

// The new value of a scheduled row's profile list: unchanged (nullopt), or the value to store
// (an inner nullopt is NULL). `delete_row` is set when the row has no target left at all.
struct ListChange {
    bool changed = false;
    // Set together with `changed`, so callers must test this one first; otherwise they would store
    // NULL in a row meant to go.
    bool delete_row = false;
    std::optional<std::string> value;
};

// Works out the change without touching the database. Removing a from ["a","b"] gives ["b"]; from
// ["a"] it gives NULL when the row also has a server group, which remains as its target, and a
// deletion when it has none. A NULL list or one that does not parse counts as unchanged.
ListChange change_profile_list(const std::optional<std::string>& stored, bool has_group,
                               const std::string& uuid, const char* column_label, std::int64_t id) {
    ListChange out;
    if (!stored) return out;
    auto parsed = parse_json_string_list(*stored, uuid);
    if (!parsed.ok()) {
        VAM_LOG_WARN(kProfileReferencesLog, "[PROFILE_CLEANUP] Invalid {} JSON for id {}: {}", column_label,
                     id, parsed.error());
        return out;
    }
    // Tested before emptiness, so a row that already held [] is not deleted for a uuid it never
    // had.
    if (!parsed->removed) return out;
    out.changed = true;
    if (parsed->list.empty()) {
        out.delete_row = !has_group;
        return out;
    }
    out.value = compact_list(parsed->list);
    return out;
}

// A JSON map column without the uuid's key: whether it changed, and its new value.
bool change_map_column(std::optional<std::string>& value, const std::string& uuid, const char* column_label,
                       std::int64_t id) {
    // On every false return the value is still what was read, so the caller can write it back
    // along with columns that did change.
    if (!value) return false;
    auto r = remove_key_from_json_map(*value, uuid);
    if (!r.ok()) {
        VAM_LOG_WARN(kProfileReferencesLog, "[PROFILE_CLEANUP] Invalid {} JSON for id {}: {}", column_label,
                     id, r.error());
        return false;
    }
    if (!r->removed) return false;
    value = std::move(r->text);
    return true;
}

Status clean_rcon_scheduled_commands(Connection& conn, const std::string& uuid) {
    // There is no WHERE clause because the uuid may sit in any of three columns, so each row is
    // read and checked.
    auto st = conn.prepare(
        "SELECT id, profile_uuids, server_group_id, startup_tracking, shutdown_tracking FROM "
        "rcon_scheduled_commands");
    if (!st.ok()) return err("Failed to query rcon_scheduled_commands: " + st.error());
    while (true) {
        auto row = st->step();
        if (!row.ok()) return err("Failed to read rcon_scheduled_commands: " + row.error());
        if (!*row) return {};
        VAM_TRY(std::int64_t id, st->get_i64(0));
        VAM_TRY(std::optional<std::string> profiles, st->get_opt_text(1));
        VAM_TRY(std::optional<std::int64_t> group, st->get_opt_i64(2));
        VAM_TRY(std::optional<std::string> startup, st->get_opt_text(3));
        VAM_TRY(std::optional<std::string> shutdown, st->get_opt_text(4));
        const std::string id_text = std::to_string(id);

        auto list = change_profile_list(profiles, group.has_value(), uuid,
                                        "rcon_scheduled_commands.profile_uuids", id);
        // Handled before the tracking maps, since a row about to be deleted needs no rewriting;
        // the continue keeps it from reaching the UPDATE.
        if (list.delete_row) {
            if (auto r = conn.execute("DELETE FROM rcon_scheduled_commands WHERE id = ?1", id); !r.ok())
                return err("Failed to delete rcon_scheduled_commands id " + id_text + ": " + r.error());
            continue;
        }
        if (list.changed) profiles = list.value;
        // Each result gets its own variable so that both calls run; joined with || in one
        // expression, a change in the first map would skip the second.
        const bool startup_changed =
            change_map_column(startup, uuid, "rcon_scheduled_commands.startup_tracking", id);
        const bool shutdown_changed =
            change_map_column(shutdown, uuid, "rcon_scheduled_commands.shutdown_tracking", id);
        if (!list.changed && !startup_changed && !shutdown_changed) continue;
        // One statement writes all three columns, and those that did not change get back the value
        // just read.
        if (auto r =
                conn.execute("UPDATE rcon_scheduled_commands SET profile_uuids = ?1, startup_tracking = ?2, "
                             "shutdown_tracking = ?3 WHERE id = ?4",
                             profiles, startup, shutdown, id);
            !r.ok())
            return err("Failed to update rcon_scheduled_commands id " + id_text + ": " + r.error());
    }
}

// Cleans the scheduled changes first and then the history. An error in the first part returns
// before the history is touched.
Status clean_config_scheduler(Connection& conn, const std::string& uuid) {
    {
        auto st = conn.prepare(
            "SELECT id, profile_uuids, server_group_id, original_values FROM config_scheduled_changes");
        if (!st.ok()) return err("Failed to query config_scheduled_changes: " + st.error());
        while (true) {
            auto row = st->step();
            if (!row.ok()) return err("Failed to read config_scheduled_changes: " + row.error());
            // Breaks rather than returns, because the history still has to be deleted. Leaving the
            // block also destroys the SELECT statement before that DELETE runs.
            if (!*row) break;
            VAM_TRY(std::int64_t id, st->get_i64(0));
            VAM_TRY(std::optional<std::string> profiles, st->get_opt_text(1));
            VAM_TRY(std::optional<std::int64_t> group, st->get_opt_i64(2));
            VAM_TRY(std::optional<std::string> originals, st->get_opt_text(3));
            const std::string id_text = std::to_string(id);

            auto list = change_profile_list(profiles, group.has_value(), uuid,
                                            "config_scheduled_changes.profile_uuids", id);
            if (list.delete_row) {
                if (auto r = conn.execute("DELETE FROM config_scheduled_changes WHERE id = ?1", id); !r.ok())
                    return err("Failed to delete config_scheduled_changes id " + id_text + ": " + r.error());
                continue;
            }
            if (list.changed) profiles = list.value;
            const bool originals_changed =
                change_map_column(originals, uuid, "config_scheduled_changes.original_values", id);
            if (!list.changed && !originals_changed) continue;
            if (auto r = conn.execute("UPDATE config_scheduled_changes SET profile_uuids = ?1, "
                                      "original_values = ?2 WHERE id = ?3",
                                      profiles, originals, id);
                !r.ok())
                return err("Failed to update config_scheduled_changes id " + id_text + ": " + r.error());
        }
    }
    // History rows carry a single profile uuid, so they are deleted outright with no JSON to edit.
    if (auto r = conn.execute("DELETE FROM config_scheduler_history WHERE profile_uuid = ?1", uuid); !r.ok())
        return err("Failed to delete config_scheduler_history: " + r.error());
    return {};
}

}  // namespace

// The list is filled even when the uuid was absent, so `removed`, not the list's size, tells
// whether there is something to store.
Result<StringListRemoval> parse_json_string_list(std::string_view text, const std::string& uuid) {
    auto list = json_parse_vec_string(text);
    if (!list.ok()) return err("Failed to parse JSON list: " + list.error());
    StringListRemoval out;
    out.list = std::move(list).value();
    out.removed = remove_all(out.list, uuid);
    return out;
}

// Looks at the top-level keys only; a uuid inside a value is not found. Valid JSON that is not an
// object, such as [1], is an error just like text that does not parse.
Result<MapKeyRemoval> remove_key_from_json_map(std::string_view text, const std::string& uuid) {
    auto parsed = json_parse_value(text);
    if (!parsed.ok()) return err("Failed to parse JSON map: " + parsed.error());
    if (!parsed->is_object())
        return err("Failed to parse JSON map: " + json_invalid_type(*parsed, "a map").text);
    MapKeyRemoval out;
    if (parsed->find(uuid) == parsed->end()) {
        // Without the key the text is returned exactly as given, so its spacing and key order are
        // not rewritten for nothing.
        out.text = std::string(text);
        return out;
    }
    out.removed = true;
    parsed->erase(uuid);
    // An emptied map is not written as "{}": the text keeps its initial value, and
    // change_map_column passes that on to the column.
    if (!parsed->empty()) out.text = json_write(*parsed);
    return out;
}

// Succeeds only if every step did. Otherwise the error joins the failures in step order, for
// example "ban_management: X | config_scheduler: Y", and the steps not named there have done their
// work.
Status cleanup_profile_references(Connection& conn, const std::string& uuid) {
    std::vector<std::string> failures;
    // Each step runs while the arguments of this call are evaluated, so it has finished by the
    // time its status is looked at here.
    auto record = [&failures](const char* step, Status s) {
        if (!s.ok()) failures.push_back(std::string(step) + ": " + s.error());
    };
    record("backup_settings", clean_backup_settings(conn, uuid));
    record("auto_update_settings", clean_auto_update_settings(conn, uuid));
    record("firewall_settings", delete_firewall_settings(conn, uuid));
    record("startup_settings", remove_startup_settings(conn, uuid));
    record("ban_management", clean_bans(conn, uuid));
    record("rcon_scheduled_commands", clean_rcon_scheduled_commands(conn, uuid));
    record("config_scheduler", clean_config_scheduler(conn, uuid));
    if (failures.empty()) return {};
    std::string joined;
    for (const auto& f : failures) {
        if (!joined.empty()) joined += " | ";
        joined += f;
    }
    return err(joined);
}

}  // namespace vam::database
