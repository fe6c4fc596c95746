#include "database/automated_shutdowns.hpp"

#include <chrono>

#include "database/time_text.hpp"
#include "logging/log.hpp"

VAM_RECORD_INSTANTIATE(vam::database::AutomatedShutdown)

namespace vam::database {

namespace {

constexpr const char* kColumns =
    "id, profile_uuid, enabled, schedule_type, schedule_value, shutdown_time, monday, tuesday, wednesday, "
    "thursday, friday, saturday, sunday, reason, check_for_updates, created_at, updated_at";

Result<AutomatedShutdown> read_row(const Statement& st) {
    AutomatedShutdown r;
    VAM_TRY(r.id, st.get_i32(0));
    VAM_TRY(r.profile_uuid, st.get_text(1));
    VAM_TRY(r.enabled, st.get_bool(2));
    VAM_TRY(std::string type, st.get_text(3));
    r.schedule_type = schedule_type_from_column(type);
    VAM_TRY(r.schedule_value, st.get_text(4));
    VAM_TRY(r.shutdown_time, st.get_text(5));
    bool* days[] = {&r.monday, &r.tuesday, &r.wednesday, &r.thursday, &r.friday, &r.saturday, &r.sunday};
    for (int i = 0; i < 7; ++i) {
        VAM_TRY(*days[i], st.get_bool(6 + i));
    }
    VAM_TRY(r.reason, st.get_opt_text(13));
    VAM_TRY(r.check_for_updates, st.get_bool(14));
    VAM_TRY(r.created_at, st.get_text(15));
    VAM_TRY(r.updated_at, st.get_text(16));
    return r;
}

std::string now_text() {
    return sql_datetime_utc(std::chrono::system_clock::now());
}

}  // namespace

Status add_automated_shutdowns_column(Connection& conn, std::string_view column,
                                      std::string_view definition) {
    VAM_TRY(bool added, add_column_if_missing(conn, "automated_shutdowns", column, definition));
    if (added)
        VAM_LOG_INFO("database::automated_shutdowns", "[AUTOMATED_SHUTDOWNS] Added column: {}", column);
    return {};
}

Status init_automated_shutdowns_table(Connection& conn) {
    VAM_TRY_VOID(conn.execute_batch("PRAGMA foreign_keys = ON"));
    VAM_TRY_VOID(conn.execute_batch(R"(CREATE TABLE IF NOT EXISTS automated_shutdowns (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    profile_uuid TEXT NOT NULL,
    enabled BOOLEAN NOT NULL DEFAULT 0,
    schedule_type TEXT NOT NULL DEFAULT 'weekly',
    schedule_value TEXT NOT NULL DEFAULT '{}',
    shutdown_time TEXT NOT NULL,
    monday BOOLEAN NOT NULL DEFAULT 0,
    tuesday BOOLEAN NOT NULL DEFAULT 0,
    wednesday BOOLEAN NOT NULL DEFAULT 0,
    thursday BOOLEAN NOT NULL DEFAULT 0,
    friday BOOLEAN NOT NULL DEFAULT 0,
    saturday BOOLEAN NOT NULL DEFAULT 0,
    sunday BOOLEAN NOT NULL DEFAULT 0,
    reason TEXT,
    check_for_updates BOOLEAN NOT NULL DEFAULT 0,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    updated_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    UNIQUE(profile_uuid),
    FOREIGN KEY (profile_uuid) REFERENCES profiles (uuid) ON DELETE CASCADE
))"));
    VAM_TRY_VOID(add_automated_shutdowns_column(conn, "reason", "reason TEXT"));
    VAM_TRY_VOID(add_automated_shutdowns_column(conn, "schedule_type",
                                                "schedule_type TEXT NOT NULL DEFAULT 'weekly'"));
    VAM_TRY_VOID(
        add_automated_shutdowns_column(conn, "schedule_value", "schedule_value TEXT NOT NULL DEFAULT '{}'"));
    VAM_TRY_VOID(add_automated_shutdowns_column(conn, "check_for_updates",
                                                "check_for_updates BOOLEAN NOT NULL DEFAULT 0"));
    return {};
}

Result<AutomatedShutdown> insert_automated_shutdown(Connection& conn,
                                                    const CreateAutomatedShutdownRequest& r) {
    const std::string now = now_text();
    auto inserted = [&]() -> Status {
        VAM_TRY(Statement st,
                conn.prepare(
                    "INSERT INTO automated_shutdowns (profile_uuid, enabled, schedule_type, schedule_value, "
                    "shutdown_time, monday, tuesday, wednesday, thursday, friday, saturday, sunday, reason, "
                    "check_for_updates, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
                    "?10, ?11, ?12, ?13, ?14, ?15, ?16)"));
        st.bind_all(r.profile_uuid, r.enabled, enum_name(r.schedule_type), r.schedule_value, r.shutdown_time,
                    r.monday, r.tuesday, r.wednesday, r.thursday, r.friday, r.saturday, r.sunday, r.reason,
                    r.check_for_updates, now, now);
        return st.run();
    }();
    if (!inserted.ok()) return err("Failed to insert automated shutdown: " + inserted.error());
    const std::int64_t id = static_cast<std::int32_t>(conn.last_insert_rowid());
    VAM_TRY(Statement st,
            conn.prepare(std::string("SELECT ") + kColumns + " FROM automated_shutdowns WHERE id = ?1"));
    st.bind_all(id);
    auto read_back = [&]() -> Result<AutomatedShutdown> {
        VAM_TRY_VOID(st.step_row());
        return read_row(st);
    }();
    if (!read_back.ok()) return err("Failed to get automated shutdown: " + read_back.error());
    return read_back;
}

Result<AutomatedShutdown> update_automated_shutdown(Connection& conn, const std::string& profile_uuid,
                                                    const UpdateAutomatedShutdownRequest& u) {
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
    text("shutdown_time", u.shutdown_time);
    flag("monday", u.monday);
    flag("tuesday", u.tuesday);
    flag("wednesday", u.wednesday);
    flag("thursday", u.thursday);
    flag("friday", u.friday);
    flag("saturday", u.saturday);
    flag("sunday", u.sunday);
    text("reason", u.reason);
    flag("check_for_updates", u.check_for_updates);
    if (clauses.empty()) return err("No fields to update");
    clauses.push_back("updated_at = ?");
    values.push_back(now);

    std::string sql = "UPDATE automated_shutdowns SET ";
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
    if (!changed.ok()) return err("Failed to update automated shutdown: " + changed.error());
    if (*changed == 0) return err("Automated shutdown configuration not found");
    VAM_TRY(auto row, find_automated_shutdown(conn, profile_uuid));
    if (!row) return err("Failed to retrieve updated automated shutdown");
    return std::move(*row);
}

Result<std::vector<AutomatedShutdown>> list_automated_shutdowns(Connection& conn) {
    VAM_TRY(Statement st, conn.prepare(std::string("SELECT ") + kColumns +
                                       " FROM automated_shutdowns ORDER BY created_at DESC"));
    std::vector<AutomatedShutdown> out;
    while (true) {
        VAM_TRY(bool row, st.step());
        if (!row) return out;
        VAM_TRY(AutomatedShutdown r, read_row(st));
        out.push_back(std::move(r));
    }
}

Result<std::optional<AutomatedShutdown>> find_automated_shutdown(Connection& conn,
                                                                 const std::string& profile_uuid) {
    using Out = std::optional<AutomatedShutdown>;
    VAM_TRY(Statement st, conn.prepare(std::string("SELECT ") + kColumns +
                                       " FROM automated_shutdowns WHERE profile_uuid = ?1"));
    st.bind_all(profile_uuid);
    VAM_TRY(bool row, st.step());
    if (!row) return Out{};
    VAM_TRY(AutomatedShutdown r, read_row(st));
    return Out(std::move(r));
}

Result<int> delete_automated_shutdown(Connection& conn, const std::string& profile_uuid) {
    return conn.execute("DELETE FROM automated_shutdowns WHERE profile_uuid = ?1", profile_uuid);
}

}  // namespace vam::database
