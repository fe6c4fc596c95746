// The rows of config_scheduler_history: one per entry and target the scheduler applied, reverted
// or failed on.
#include <string>

#include "database/config_scheduler.hpp"
#include "database/rows.hpp"
#include "logging/log.hpp"

namespace vam::database {

namespace {
constexpr const char* kConfigSchedulerHistoryLog = "database::config_scheduler";
}  // namespace

// The row gets `now` as its time, whatever timestamp the entry carries. The change's name is
// stored next to its id, so an entry keeps the name it was logged with even if the change is
// renamed later. Where foreign keys are enforced, the change must still exist or the insert fails.
Status log_config_change_history(Connection& conn, const ConfigSchedulerHistoryEntry& e, std::int64_t now) {
    VAM_TRY(Statement st, conn.prepare("INSERT INTO config_scheduler_history (scheduled_change_id, "
                                       "scheduled_change_name, profile_uuid, action, config_type, section, "
                                       "key, old_value, new_value, error_message, timestamp) VALUES (?1, ?2, "
                                       "?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)"));
    st.bind(1, e.scheduled_change_id)
        .bind(2, e.scheduled_change_name)
        .bind(3, e.profile_uuid)
        .bind(4, e.action)
        .bind(5, e.config_type)
        .bind(6, e.section)
        .bind(7, e.key)
        .bind(8, e.old_value)
        .bind(9, e.new_value)
        .bind(10, e.error_message)
        .bind(11, now);
    VAM_TRY_VOID(st.run());
    VAM_LOG_DEBUG(kConfigSchedulerHistoryLog,
                  "[CONFIG_SCHEDULER] Logged history entry: action={}, change_id={}, profile={}", e.action,
                  e.scheduled_change_id, e.profile_uuid);
    return {};
}

// Builds the query from the filters that are set; with none set, it returns the whole history.
// Filter values go in as bound parameters and are not written into the text.
Result<std::vector<ConfigSchedulerHistoryEntry>> get_config_scheduler_history(Connection& conn,
                                                                              const ConfigHistoryFilter& f) {
    std::string sql =
        "SELECT id, scheduled_change_id, scheduled_change_name, profile_uuid, action, config_type, section, "
        "key, old_value, new_value, error_message, timestamp FROM config_scheduler_history";
    std::vector<std::string> conditions;
    // Plain "?" marks are numbered by SQLite from left to right, so these tests and the binds
    // below must keep the same order. With just `profile_uuid` and `action` set, the text ends in
    // "profile_uuid = ? AND action = ?", and they are bound as 1 and 2.
    if (f.change_id) conditions.push_back("scheduled_change_id = ?");
    if (f.profile_uuid) conditions.push_back("profile_uuid = ?");
    if (f.action) conditions.push_back("action = ?");
    for (std::size_t i = 0; i < conditions.size(); ++i) sql += (i == 0 ? " WHERE " : " AND ") + conditions[i];
    sql += " ORDER BY timestamp DESC";
    // SQLite allows OFFSET only after LIMIT, hence the nesting. Both are unsigned numbers, so
    // writing them into the text adds nothing but digits. A limit of 0 is still a limit and
    // returns no rows.
    if (f.limit) {
        sql += " LIMIT " + std::to_string(*f.limit);
        if (f.offset) sql += " OFFSET " + std::to_string(*f.offset);
    }
    VAM_TRY(Statement st, conn.prepare(sql));
    int at = 1;
    if (f.change_id) st.bind(at++, *f.change_id);
    if (f.profile_uuid) st.bind(at++, *f.profile_uuid);
    if (f.action) st.bind(at++, *f.action);
    // The numbers follow the SELECT list above, so the two must change together. A column that
    // cannot be read fails its row.
    return read_rows(st, [](const Statement& st) -> Result<ConfigSchedulerHistoryEntry> {
        ConfigSchedulerHistoryEntry h;
        VAM_TRY(h.id, st.get_i64(0));
        VAM_TRY(h.scheduled_change_id, st.get_i64(1));
        VAM_TRY(h.scheduled_change_name, st.get_text(2));
        VAM_TRY(h.profile_uuid, st.get_text(3));
        VAM_TRY(h.action, st.get_text(4));
        VAM_TRY(h.config_type, st.get_text(5));
        VAM_TRY(h.section, st.get_opt_text(6));
        VAM_TRY(h.key, st.get_text(7));
        VAM_TRY(h.old_value, st.get_opt_text(8));
        VAM_TRY(h.new_value, st.get_opt_text(9));
        VAM_TRY(h.error_message, st.get_opt_text(10));
        VAM_TRY(h.timestamp, st.get_i64(11));
        return h;
    });
}

// The cutoff itself is kept: with cutoff = 1000 a row stamped 999 goes and one stamped 1000 stays.
// `days` appears in the log message and has no part in choosing rows, so the caller has to derive
// both from the same period.
Result<std::int64_t> delete_config_history_before(Connection& conn, std::int64_t cutoff, std::int64_t days) {
    VAM_TRY(int count, conn.execute("DELETE FROM config_scheduler_history WHERE timestamp < ?1", cutoff));
    if (count > 0)
        VAM_LOG_INFO(kConfigSchedulerHistoryLog,
                     "[CONFIG_SCHEDULER] Deleted {} old history entries (older than {} days)", count, days);
    return count;
}

}  // namespace vam::database
