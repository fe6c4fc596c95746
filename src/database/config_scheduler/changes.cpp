// The rows of config_scheduled_changes: how a row reads, the scheduler's writes and the change
// commands' writes.
#include <string>

#include "database/config_scheduler.hpp"
#include "database/rows.hpp"
#include "logging/log.hpp"
#include "model/json_text.hpp"
#include "model/json_values.hpp"

namespace vam::database {

namespace {

constexpr const char* kConfigSchedulerChangesLog = "database::config_scheduler";

// `rest` is glued straight onto the table name, so it has to start with a space. The column list
// is fixed here because config_change_from_row reads by position.
std::string select_changes(std::string_view rest) {
    return std::string("SELECT ") + kConfigChangeColumns + " FROM config_scheduled_changes" +
           std::string(rest);
}

// No list becomes NULL, while an empty list becomes a JSON text. The two differ in meaning: the
// profile query takes a NULL list as "every profile", whereas an empty one names none.
std::optional<std::string> optional_uuid_list_text(const std::optional<std::vector<std::string>>& uuids) {
    if (!uuids) return std::nullopt;
    return json_write(strings_to_json_values(*uuids));
}

// As with the uuid list, absent entries are stored as NULL and an empty list as a JSON text.
std::optional<std::string> entries_text(const std::optional<std::vector<ConfigEntry>>& entries) {
    if (!entries) return std::nullopt;
    return json_write(to_json(*entries));
}

// A LIKE pattern that matches `text` literally anywhere, with "\" as the escape character.
std::string like_containing(std::string_view text) {
    std::string out = "%";
    for (char c : text) {
        // The backslash needs escaping as well, or one in the text would be taken as the escape
        // for the character after it. For example `a_b` becomes `%a\_b%`, where the underscore no
        // longer stands for any character. The query has to carry ESCAPE '\' for this to hold.
        if (c == '%' || c == '_' || c == '\\') out += '\\';
        out += c;
    }
    return out + "%";
}

// The definition columns of a request with the stored defaults, bound from parameter 1 on.
void bind_definition(Statement& st, const CreateConfigScheduledChangeRequest& r) {
    // The INSERT and the UPDATE both number their definition columns ?1 to ?16 in this order, so a
    // column added or moved here must change in both statements. `key` and `value` are NOT NULL in
    // the table, which is why an absent one is stored as empty text; the absent flags are stored
    // as false.
    st.bind(1, r.name)
        .bind(2, optional_uuid_list_text(r.profile_uuids))
        .bind(3, r.server_group_id)
        .bind(4, r.global_group_name)
        .bind(5, r.config_type)
        .bind(6, r.section)
        .bind(7, r.key.value_or(""))
        .bind(8, r.value.value_or(""))
        .bind(9, r.is_multikey.value_or(false))
        .bind(10, entries_text(r.config_entries))
        .bind(11, r.schedule_type)
        .bind(12, r.schedule_value)
        .bind(13, r.apply_immediately.value_or(false))
        .bind(14, r.auto_revert.value_or(false))
        .bind(15, r.revert_schedule_type)
        .bind(16, r.revert_schedule_value);
}

// A revert schedule counts only when complete. With auto-revert on but the kind or the value
// absent, the request is treated as having none: nothing is evaluated and no error is raised,
// though bind_definition still stores the fields it was given.
bool has_revert_schedule(const CreateConfigScheduledChangeRequest& r) {
    return r.auto_revert.value_or(false) && r.revert_schedule_type && r.revert_schedule_value;
}

// The first apply time, after checking that the revert schedule has a time as well.
Result<std::int64_t> checked_schedules(const CreateConfigScheduledChangeRequest& r, std::int64_t now) {
    // Both callers run this before preparing their statement, so a schedule without a next time
    // leaves the database untouched.
    VAM_TRY(const std::int64_t next_apply,
            config_schedule::calculate_next_run(r.schedule_type, r.schedule_value, now));
    // Just the success of this evaluation matters and its time is dropped: the revert time belongs
    // to an applied change and is set when the change is marked applied, or by an update of one
    // that is.
    if (has_revert_schedule(r))
        VAM_TRY_VOID(
            config_schedule::calculate_next_run(*r.revert_schedule_type, *r.revert_schedule_value, now));
    return next_apply;
}

// False also covers a missing row and any query that failed, so callers can rely on true but must
// read false as "not known to be applied".
bool is_applied(Connection& conn, std::int64_t id) {
    auto st = conn.prepare("SELECT is_currently_applied FROM config_scheduled_changes WHERE id = ?1");
    if (!st.ok()) return false;
    st->bind(1, id);
    auto row = st->step();
    if (!row.ok() || !*row) return false;
    auto applied = st->get_bool(0);
    return applied.ok() && *applied;
}

}  // namespace

// Column numbers follow kConfigChangeColumns: a new column goes at the end of that list, since one
// put in the middle would shift every number after it. A column that cannot be read fails the
// whole row, except for the two JSON lists, whose decoding errors are passed over, and the last
// flag.
Result<ConfigScheduledChange> config_change_from_row(const Statement& st) {
    ConfigScheduledChange c;
    VAM_TRY(c.id, st.get_i64(0));
    VAM_TRY(c.name, st.get_text(1));
    VAM_TRY(auto uuids, st.get_opt_text(2));
    if (uuids)
        if (auto list = json_parse_vec_string(*uuids); list.ok()) c.profile_uuids = std::move(list).value();
    VAM_TRY(c.server_group_id, st.get_opt_i64(3));
    VAM_TRY(c.config_type, st.get_text(4));
    VAM_TRY(c.section, st.get_opt_text(5));
    VAM_TRY(c.key, st.get_text(6));
    VAM_TRY(c.value, st.get_text(7));
    VAM_TRY(c.schedule_type, st.get_text(8));
    VAM_TRY(c.schedule_value, st.get_text(9));
    VAM_TRY(c.apply_immediately, st.get_bool(10));
    VAM_TRY(c.auto_revert, st.get_bool(11));
    VAM_TRY(c.revert_schedule_type, st.get_opt_text(12));
    VAM_TRY(c.revert_schedule_value, st.get_opt_text(13));
    VAM_TRY(c.original_values, st.get_opt_text(14));
    VAM_TRY(c.original_values_captured, st.get_bool(15));
    VAM_TRY(c.is_active, st.get_bool(16));
    VAM_TRY(c.is_currently_applied, st.get_bool(17));
    VAM_TRY(c.created_at, st.get_i64(18));
    VAM_TRY(c.updated_at, st.get_i64(19));
    VAM_TRY(c.last_applied_at, st.get_opt_i64(20));
    VAM_TRY(c.last_reverted_at, st.get_opt_i64(21));
    VAM_TRY(c.next_apply_at, st.get_opt_i64(22));
    VAM_TRY(c.next_revert_at, st.get_opt_i64(23));
    VAM_TRY(c.global_group_name, st.get_opt_text(24));
    VAM_TRY(auto entries, st.get_opt_text(25));
    if (entries)
        if (auto list = json_read_text<std::vector<ConfigEntry>>(*entries); list.ok())
            c.config_entries = std::move(list).value();
    // Unlike the other flags, this one falls back to false when it cannot be read, so the row
    // still loads.
    const auto multikey = st.get_bool(26);
    c.is_multikey = multikey.ok() && *multikey;
    return c;
}

Result<ConfigScheduledChange> find_config_scheduled_change(Connection& conn, std::int64_t id) {
    VAM_TRY(Statement st, conn.prepare(select_changes(" WHERE id = ?1")));
    st.bind(1, id);
    // A missing row ends the function here with an error, so the reader below is sure to stand on
    // a row.
    VAM_TRY_VOID(st.step_row());
    return config_change_from_row(st);
}

Result<std::vector<ConfigScheduledChange>> list_config_scheduled_changes(Connection& conn, bool active_only) {
    return query_rows(conn,
                      select_changes(active_only ? " WHERE is_active = 1 ORDER BY created_at DESC"
                                                 : " ORDER BY created_at DESC"),
                      config_change_from_row);
}

// Which time counts depends on the state of the row. One that is not applied is judged by
// next_apply_at alone; an applied one by next_revert_at, and then only with auto-revert on, so an
// applied change without it is not returned whatever its times are. A NULL time counts as due.
// With next_apply_at = 100, an unapplied row is left out at now = 99 and returned at now = 100.
Result<std::vector<ConfigScheduledChange>> list_config_changes_for_pass(Connection& conn, std::int64_t now) {
    // Rows with a due time still ahead are left in the database: a pass over many changes, none due,
    // then reads next to nothing. The caller still judges each row it gets.
    return query_rows(conn,
                      select_changes(" WHERE is_active = 1 AND ((is_currently_applied = 0 "
                                     "AND (next_apply_at IS NULL OR next_apply_at <= ?1))"
                                     " OR (is_currently_applied <> 0 AND auto_revert <> 0 "
                                     "AND (next_revert_at IS NULL OR next_revert_at <= ?1)))"
                                     " ORDER BY created_at DESC"),
                      config_change_from_row, now);
}

Result<std::vector<ConfigScheduledChange>> list_config_scheduled_changes_for_profile(
    Connection& conn, const std::string& profile_uuid, bool active_only) {
    // The list is searched as stored JSON text, not decoded. The quotes around the uuid keep it
    // from matching part of a longer one: for `ab` the pattern is `%"ab"%`, which finds
    // `["ab","cd"]` but not `["abc"]`.
    VAM_TRY(
        Statement st,
        conn.prepare(select_changes(
            std::string(" WHERE (profile_uuids IS NULL OR profile_uuids LIKE ?1 ESCAPE '\\') AND "
                        "global_group_name IS NULL") +
            (active_only ? " AND is_active = 1 ORDER BY created_at DESC" : " ORDER BY created_at DESC"))));
    // The uuid as the stored list writes it, quotes included; its "%" and "_" match only themselves.
    std::string quoted;
    // JSON escaping has to come before LIKE escaping, because the row holds the JSON form. A
    // backslash written by this step is then doubled by like_containing and so matches the single
    // one in the stored text.
    json_write_escaped(quoted, profile_uuid);
    st.bind(1, like_containing(quoted));
    return read_rows(st, config_change_from_row);
}

Status update_next_apply_at(Connection& conn, std::int64_t id, std::int64_t time, std::int64_t now) {
    // The number of changed rows is dropped, which is why an unknown id still succeeds; the other
    // scheduler writes below work the same way.
    VAM_TRY_VOID(
        conn.execute("UPDATE config_scheduled_changes SET next_apply_at = ?1, updated_at = ?2 WHERE id = ?3",
                     time, now, id));
    return {};
}

Status update_next_revert_at(Connection& conn, std::int64_t id, std::int64_t time, std::int64_t now) {
    VAM_TRY_VOID(
        conn.execute("UPDATE config_scheduled_changes SET next_revert_at = ?1, updated_at = ?2 WHERE id = ?3",
                     time, now, id));
    return {};
}

// The text and its flag change in one statement, so the flag cannot be set without the values.
// Marking a change as applied or reverted leaves both columns alone: the captured values outlive a
// revert until they are stored anew or the row is deleted.
Status store_original_values(Connection& conn, std::int64_t id, const std::string& text, std::int64_t now) {
    VAM_TRY_VOID(
        conn.execute("UPDATE config_scheduled_changes SET original_values = ?1, "
                     "original_values_captured = 1, updated_at = ?2 WHERE id = ?3",
                     text, now, id));
    VAM_LOG_DEBUG(kConfigSchedulerChangesLog, "[CONFIG_SCHEDULER] Updated original values for change id={}",
                  id);
    return {};
}

// Clearing is_active takes the row out of list_config_changes_for_pass altogether, for applying
// and for reverting. The applied flag and the due times stay as they were.
Status deactivate_config_change(Connection& conn, std::int64_t id, std::int64_t now) {
    VAM_TRY_VOID(conn.execute(
        "UPDATE config_scheduled_changes SET is_active = 0, updated_at = ?1 WHERE id = ?2", now, id));
    VAM_LOG_INFO(kConfigSchedulerChangesLog, "[CONFIG_SCHEDULER] Deactivated one-time change id={}", id);
    return {};
}

// State and times move together, so a pass cannot see an applied row with the times of the
// unapplied one. Both times are overwritten, an empty one with NULL. While the change is applied
// the pass looks at next_revert_at; next_apply_at matters again after the revert.
Status mark_change_applied(Connection& conn, std::int64_t id, std::optional<std::int64_t> next_apply_at,
                           std::optional<std::int64_t> next_revert_at, std::int64_t now) {
    auto done = conn.execute(
        "UPDATE config_scheduled_changes SET is_currently_applied = 1, last_applied_at = ?1, updated_at = "
        "?1, "
        "next_apply_at = ?2, next_revert_at = ?3 WHERE id = ?4",
        now, next_apply_at, next_revert_at, id);
    if (!done.ok()) return err("Failed to mark change as applied: " + done.error());
    VAM_LOG_DEBUG(kConfigSchedulerChangesLog, "[CONFIG_SCHEDULER] Marked change id={} as applied", id);
    return {};
}

// An empty `next_apply_at` is written as NULL, which the pass query takes as due. A change with no
// further run therefore keeps being returned until it is deactivated.
Status mark_change_reverted(Connection& conn, std::int64_t id, std::optional<std::int64_t> next_apply_at,
                            std::int64_t now) {
    auto done = conn.execute(
        "UPDATE config_scheduled_changes SET is_currently_applied = 0, last_reverted_at = ?1, updated_at = "
        "?1, "
        "next_apply_at = ?2, next_revert_at = NULL WHERE id = ?3",
        now, next_apply_at, id);
    if (!done.ok()) return err("Failed to mark change as reverted: " + done.error());
    VAM_LOG_DEBUG(kConfigSchedulerChangesLog, "[CONFIG_SCHEDULER] Marked change id={} as reverted", id);
    return {};
}

Result<ConfigScheduledChange> insert_config_scheduled_change(
    Connection& conn, const CreateConfigScheduledChangeRequest& request, std::int64_t now) {
    VAM_TRY(const std::int64_t next_apply, checked_schedules(request, now));
    VAM_TRY(
        Statement st,
        conn.prepare("INSERT INTO config_scheduled_changes (name, profile_uuids, server_group_id, "
                     "global_group_name, config_type, section, key, value, is_multikey, config_entries, "
                     "schedule_type, schedule_value, apply_immediately, auto_revert, revert_schedule_type, "
                     "revert_schedule_value, created_at, updated_at, next_apply_at) VALUES (?1, ?2, ?3, ?4, "
                     "?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19)"));
    bind_definition(st, request);
    // The columns not named in the INSERT take the table's defaults: the row starts active, not
    // applied, with no captured values and no revert time.
    st.bind(17, now).bind(18, now).bind(19, next_apply);
    VAM_TRY_VOID(st.run());
    // SQLite keeps this id per connection, so it has to be read before anything else inserts on
    // the same one.
    const std::int64_t id = conn.last_insert_rowid();
    VAM_LOG_INFO(kConfigSchedulerChangesLog, "[CONFIG_SCHEDULER] Created scheduled config change: {} (id={})",
                 request.name, id);
    // Reading the row back gives the caller what was really stored, such as empty text for an
    // absent key and the defaults the table filled in.
    return find_config_scheduled_change(conn, id);
}

Result<ConfigScheduledChange> update_config_scheduled_change_definition(
    Connection& conn, const UpdateConfigScheduledChangeRequest& request, std::int64_t now) {
    VAM_TRY(const std::int64_t next_apply, checked_schedules(request, now));
    // The revert time: cleared without a complete revert schedule, counted from now for a change that
    // is applied, else kept.
    std::optional<std::int64_t> next_revert;
    // Together with `next_revert` this encodes three outcomes: true with a time writes the time,
    // true with an empty value writes NULL, and false leaves the column out of the UPDATE so that
    // its stored value stays.
    bool set_revert = true;
    if (has_revert_schedule(request)) {
        // checked_schedules has already evaluated the same revert schedule against the same `now`,
        // so a bad one was refused above with its reason, which next_run_time would not give.
        if (is_applied(conn, request.id))
            next_revert = config_schedule::next_run_time(*request.revert_schedule_type,
                                                         *request.revert_schedule_value, now);
        else
            set_revert = false;
    }
    // The optional column takes ?20, after the id's ?19, so the other numbers are the same in both
    // forms of the statement. The active and applied flags and the captured values are not part of
    // the definition and stay untouched.
    VAM_TRY(Statement st,
            conn.prepare(
                std::string("UPDATE config_scheduled_changes SET name = ?1, profile_uuids = ?2, "
                            "server_group_id = ?3, global_group_name = ?4, config_type = ?5, section = ?6, "
                            "key = ?7, value = ?8, is_multikey = ?9, config_entries = ?10, "
                            "schedule_type = ?11, schedule_value = ?12, apply_immediately = ?13, "
                            "auto_revert = ?14, revert_schedule_type = ?15, revert_schedule_value = ?16, "
                            "updated_at = ?17, next_apply_at = ?18") +
                (set_revert ? ", next_revert_at = ?20" : "") + " WHERE id = ?19"));
    bind_definition(st, request);
    st.bind(17, now).bind(18, next_apply).bind(19, request.id);
    // Parameter 20 exists only in the longer form of the statement, so the bind must follow the
    // same condition as the text.
    if (set_revert) st.bind(20, next_revert);
    VAM_TRY_VOID(st.run());
    VAM_LOG_INFO(kConfigSchedulerChangesLog, "[CONFIG_SCHEDULER] Updated scheduled config change: {} (id={})",
                 request.name, request.id);
    // With an unknown id the UPDATE matches nothing and still succeeds; it is this read that
    // reports the missing row.
    return find_config_scheduled_change(conn, request.id);
}

// Due times are not recalculated. A change switched on again after its next_apply_at has passed is
// thus returned by the very next pass query.
Result<ConfigScheduledChange> set_config_scheduled_change_active(Connection& conn, std::int64_t id,
                                                                 bool active, std::int64_t now) {
    VAM_TRY_VOID(
        conn.execute("UPDATE config_scheduled_changes SET is_active = ?1, updated_at = ?2 WHERE id = ?3",
                     active, now, id));
    VAM_LOG_INFO(kConfigSchedulerChangesLog,
                 "[CONFIG_SCHEDULER] Toggled scheduled config change id={} active={}", id, active);
    return find_config_scheduled_change(conn, id);
}

Result<bool> delete_config_scheduled_change_row(Connection& conn, std::int64_t id) {
    // One statement decides, so an apply landing in between cannot lose its captured values.
    VAM_TRY(
        const int deleted,
        conn.execute("DELETE FROM config_scheduled_changes WHERE id = ?1 AND is_currently_applied = 0", id));
    // Zero deleted rows can mean that the change is applied or that it does not exist, and the
    // second query tells them apart. True therefore says that no applied change was found under
    // the id, not that a row was removed.
    if (deleted == 0 && is_applied(conn, id)) return false;
    VAM_LOG_INFO(kConfigSchedulerChangesLog, "[CONFIG_SCHEDULER] Deleted scheduled config change id={}", id);
    return true;
}

// This has to run before the group is deleted: once the foreign key has set server_group_id to
// NULL, the condition finds nothing. Changes already inactive are skipped, so they keep their
// updated_at and are not counted.
Result<int> deactivate_config_changes_of_group(Connection& conn, std::int64_t group_id, std::int64_t now) {
    return conn.execute(
        "UPDATE config_scheduled_changes SET is_active = 0, updated_at = ?1 WHERE server_group_id = ?2 AND "
        "is_active = 1",
        now, group_id);
}

}  // namespace vam::database
