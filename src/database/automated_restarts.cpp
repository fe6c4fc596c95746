#include "database/automated_restarts.hpp"

#include <chrono>

#include "database/time_text.hpp"
#include "logging/log.hpp"

VAM_RECORD_INSTANTIATE(vam::database::AutomatedRestart)

namespace vam::database {

namespace {

constexpr const char* kColumns =
    "id, profile_uuid, enabled, schedule_type, schedule_value, restart_time, monday, tuesday, wednesday, "
    "thursday, friday, saturday, sunday, reason, skip_if_offline, update_before_start, created_at, "
    "updated_at";

Result<AutomatedRestart> read_row(const Statement& st) {
    AutomatedRestart r;
    VAM_TRY(r.id, st.get_i32(0));
    VAM_TRY(r.profile_uuid, st.get_text(1));
    VAM_TRY(r.enabled, st.get_bool(2));
    VAM_TRY(std::string type, st.get_text(3));
    r.schedule_type = schedule_type_from_column(type);
    VAM_TRY(r.schedule_value, st.get_text(4));
    VAM_TRY(r.restart_time, st.get_text(5));
    bool* days[] = {&r.monday, &r.tuesday, &r.wednesday, &r.thursday, &r.friday, &r.saturday, &r.sunday};
    for (int i = 0; i < 7; ++i) {
        VAM_TRY(*days[i], st.get_bool(6 + i));
    }
    VAM_TRY(r.reason, st.get_opt_text(13));
    VAM_TRY(r.skip_if_offline, st.get_bool(14));
    VAM_TRY(r.update_before_start, st.get_bool(15));
    VAM_TRY(r.created_at, st.get_text(16));
    VAM_TRY(r.updated_at, st.get_text(17));
    return r;
}

std::string now_text() {
    return sql_datetime_utc(std::chrono::system_clock::now());
}

}  // namespace

ScheduleType schedule_type_from_column(std::string_view text) {
    if (text == "cron") return ScheduleType::Cron;
    if (text == "daily") return ScheduleType::Daily;
    if (text == "interval") return ScheduleType::Interval;
    return ScheduleType::Weekly;
}

Status add_automated_restarts_column(Connection& conn, std::string_view column, std::string_view definition) {
    VAM_TRY(bool added, add_column_if_missing(conn, "automated_restarts", column, definition));
    if (added) VAM_LOG_INFO("database::automated_restarts", "[AUTOMATED_RESTARTS] Added column: {}", column);
    return {};
}

Status init_automated_restarts_table(Connection& conn) {
    VAM_TRY_VOID(conn.execute_batch("PRAGMA foreign_keys = ON"));
    // update_before_start is left out on purpose: the migration below adds it, so it is always last.
    VAM_TRY_VOID(conn.execute_batch(R"(CREATE TABLE IF NOT EXISTS automated_restarts (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    profile_uuid TEXT NOT NULL,
    enabled BOOLEAN NOT NULL DEFAULT 0,
    schedule_type TEXT NOT NULL DEFAULT 'weekly',
    schedule_value TEXT NOT NULL DEFAULT '{}',
    restart_time TEXT NOT NULL,
    monday BOOLEAN NOT NULL DEFAULT 0,
    tuesday BOOLEAN NOT NULL DEFAULT 0,
    wednesday BOOLEAN NOT NULL DEFAULT 0,
    thursday BOOLEAN NOT NULL DEFAULT 0,
    friday BOOLEAN NOT NULL DEFAULT 0,
    saturday BOOLEAN NOT NULL DEFAULT 0,
    sunday BOOLEAN NOT NULL DEFAULT 0,
    reason TEXT,
    skip_if_offline BOOLEAN NOT NULL DEFAULT 0,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    updated_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    UNIQUE(profile_uuid),
    FOREIGN KEY (profile_uuid) REFERENCES profiles (uuid) ON DELETE CASCADE
))"));
    VAM_TRY_VOID(add_automated_restarts_column(conn, "reason", "reason TEXT"));
    VAM_TRY_VOID(
        add_automated_restarts_column(conn, "skip_if_offline", "skip_if_offline BOOLEAN NOT NULL DEFAULT 0"));
    VAM_TRY_VOID(
        add_automated_restarts_column(conn, "schedule_type", "schedule_type TEXT NOT NULL DEFAULT 'weekly'"));
    VAM_TRY_VOID(
        add_automated_restarts_column(conn, "schedule_value", "schedule_value TEXT NOT NULL DEFAULT '{}'"));
    VAM_TRY_VOID(add_automated_restarts_column(conn, "update_before_start",
                                               "update_before_start BOOLEAN NOT NULL DEFAULT 0"));
    return {};
}

Result<AutomatedRestart> insert_automated_restart(Connection& conn, const CreateAutomatedRestartRequest& r) {
    const std::string now = now_text();
    auto inserted = [&]() -> Status {
        VAM_TRY(Statement st,
                conn.prepare(
                    "INSERT INTO automated_restarts (profile_uuid, enabled, schedule_type, schedule_value, "
                    "restart_time, monday, tuesday, wednesday, thursday, friday, saturday, sunday, reason, "
                    "skip_if_offline, update_before_start, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, "
                    "?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17)"));
        st.bind_all(r.profile_uuid, r.enabled, enum_name(r.schedule_type), r.schedule_value, r.restart_time,
                    r.monday, r.tuesday, r.wednesday, r.thursday, r.friday, r.saturday, r.sunday, r.reason,
                    r.skip_if_offline, r.update_before_start, now, now);
        return st.run();
    }();
    if (!inserted.ok()) return err("Failed to insert automated restart: " + inserted.error());
    const std::int64_t id = static_cast<std::int32_t>(conn.last_insert_rowid());
    VAM_TRY(Statement st,
            conn.prepare(std::string("SELECT ") + kColumns + " FROM automated_restarts WHERE id = ?1"));
    st.bind_all(id);
    auto read_back = [&]() -> Result<AutomatedRestart> {
        VAM_TRY_VOID(st.step_row());
        return read_row(st);
    }();
    if (!read_back.ok()) return err("Failed to get automated restart: " + read_back.error());
    return read_back;
}

Result<AutomatedRestart> update_automated_restart(Connection& conn, const std::string& profile_uuid,
                                                  const UpdateAutomatedRestartRequest& u) {
    const std::string now = now_text();
    std::vector<std::string> clauses;
    std::vector<std::string> values;
    auto flag = [&](const char* column, const std::optional<bool>& v) {
        if (!v) return;
        clauses.push_back(std::string(column) + " = ?");
        values.push_back(*v ? "1" : "0");
    };
    auto text = [&](const char* column, const std::optional<std::string>& v) {
        if (!v) return;
        clauses.push_back(std::string(column) + " = ?");
        values.push_back(*v);
    };
    flag("enabled", u.enabled);
    if (u.schedule_type) text("schedule_type", std::string(enum_name(*u.schedule_type)));
    text("schedule_value", u.schedule_value);
    text("restart_time", u.restart_time);
    flag("monday", u.monday);
    flag("tuesday", u.tuesday);
    flag("wednesday", u.wednesday);
    flag("thursday", u.thursday);
    flag("friday", u.friday);
    flag("saturday", u.saturday);
    flag("sunday", u.sunday);
    text("reason", u.reason);
    flag("skip_if_offline", u.skip_if_offline);
    flag("update_before_start", u.update_before_start);
    if (clauses.empty()) return err("No fields to update");
    clauses.push_back("updated_at = ?");
    values.push_back(now);

    std::string sql = "UPDATE automated_restarts SET ";
    for (std::size_t i = 0; i < clauses.size(); ++i) sql += (i ? ", " : "") + clauses[i];
    sql += " WHERE profile_uuid = ?";
    auto changed = [&]() -> Result<int> {
        VAM_TRY(Statement st, conn.prepare(sql));
        int i = 0;
        for (const auto& v : values) st.bind(++i, v);
        st.bind(++i, profile_uuid);
        VAM_TRY_VOID(st.run());
        return conn.changes();
    }();
    if (!changed.ok()) return err("Failed to update automated restart: " + changed.error());
    if (*changed == 0) return err("Automated restart configuration not found");
    VAM_TRY(auto row, find_automated_restart(conn, profile_uuid));
    if (!row) return err("Failed to retrieve updated automated restart");
    return std::move(*row);
}

Result<std::vector<AutomatedRestart>> list_automated_restarts(Connection& conn) {
    VAM_TRY(Statement st, conn.prepare(std::string("SELECT ") + kColumns +
                                       " FROM automated_restarts ORDER BY created_at DESC"));
    std::vector<AutomatedRestart> out;
    while (true) {
        VAM_TRY(bool row, st.step());
        if (!row) return out;
        VAM_TRY(AutomatedRestart r, read_row(st));
        out.push_back(std::move(r));
    }
}

Result<std::optional<AutomatedRestart>> find_automated_restart(Connection& conn,
                                                               const std::string& profile_uuid) {
    using Out = std::optional<AutomatedRestart>;
    VAM_TRY(Statement st, conn.prepare(std::string("SELECT ") + kColumns +
                                       " FROM automated_restarts WHERE profile_uuid = ?1"));
    st.bind_all(profile_uuid);
    VAM_TRY(bool row, st.step());
    if (!row) return Out{};
    VAM_TRY(AutomatedRestart r, read_row(st));
    return Out(std::move(r));
}

Result<int> delete_automated_restart(Connection& conn, const std::string& profile_uuid) {
    return conn.execute("DELETE FROM automated_restarts WHERE profile_uuid = ?1", profile_uuid);
}

}  // namespace vam::database
