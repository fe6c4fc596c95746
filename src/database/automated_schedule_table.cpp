#include "database/automated_schedule_table.hpp"

#include <chrono>

#include "database/change_stamps.hpp"
#include "database/time_text.hpp"
#include "logging/log.hpp"

namespace vam::database::schedule_table {

namespace {

std::string flag_definition(std::string_view column) {
    return std::string(column) + " BOOLEAN NOT NULL DEFAULT 0";
}

// The definition a migration adds a column with.
std::string migrated_definition(std::string_view column) {
    if (column == "reason") return "reason TEXT";
    if (column == "schedule_type") return "schedule_type TEXT NOT NULL DEFAULT 'weekly'";
    if (column == "schedule_value") return "schedule_value TEXT NOT NULL DEFAULT '{}'";
    return flag_definition(column);
}

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string capitalised(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

}  // namespace

std::string select_sql(const Shape& shape, std::string_view where) {
    std::string sql = "SELECT id, profile_uuid, enabled, schedule_type, schedule_value, " +
                      std::string(shape.time_column) +
                      ", monday, tuesday, wednesday, thursday, friday, saturday, sunday, reason, ";
    for (std::string_view flag : shape.flags) sql += std::string(flag) + ", ";
    sql += "created_at, updated_at FROM " + std::string(shape.table);
    if (!where.empty()) sql += " WHERE " + std::string(where);
    return sql;
}

std::string now_text() {
    return sql_datetime_utc(std::chrono::system_clock::now());
}

ScheduleType type_from_column(std::string_view text) {
    if (text == "cron") return ScheduleType::Cron;
    if (text == "daily") return ScheduleType::Daily;
    if (text == "interval") return ScheduleType::Interval;
    return ScheduleType::Weekly;
}

Status add_column(Connection& conn, const Shape& shape, std::string_view column,
                  std::string_view definition) {
    VAM_TRY(bool added, add_column_if_missing(conn, std::string(shape.table), column, definition));
    if (!added) return {};
    // Each table logs under its own module, so the logger is looked up per table, not per call site.
    spdlog::logger* logger = logging::module_logger("database::" + std::string(shape.table));
    if (logger->should_log(spdlog::level::info))
        logging::write(logger, spdlog::level::info, "[{}] Added column: {}", upper(shape.table), column);
    return {};
}

Status init_table(Connection& conn, const Shape& shape) {
    VAM_TRY_VOID(conn.execute_batch("PRAGMA foreign_keys = ON"));
    std::string sql = "CREATE TABLE IF NOT EXISTS " + std::string(shape.table) + R"( (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    profile_uuid TEXT NOT NULL,
    enabled BOOLEAN NOT NULL DEFAULT 0,
    schedule_type TEXT NOT NULL DEFAULT 'weekly',
    schedule_value TEXT NOT NULL DEFAULT '{}',
    )" + std::string(shape.time_column) +
                      R"( TEXT NOT NULL,
    monday BOOLEAN NOT NULL DEFAULT 0,
    tuesday BOOLEAN NOT NULL DEFAULT 0,
    wednesday BOOLEAN NOT NULL DEFAULT 0,
    thursday BOOLEAN NOT NULL DEFAULT 0,
    friday BOOLEAN NOT NULL DEFAULT 0,
    saturday BOOLEAN NOT NULL DEFAULT 0,
    sunday BOOLEAN NOT NULL DEFAULT 0,
    reason TEXT,
)";
    for (std::size_t i = 0; i < shape.flags_created && i < shape.flags.size(); ++i)
        sql += "    " + flag_definition(shape.flags[i]) + ",\n";
    sql += R"(    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    updated_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    UNIQUE(profile_uuid),
    FOREIGN KEY (profile_uuid) REFERENCES profiles (uuid) ON DELETE CASCADE
))";
    VAM_TRY_VOID(conn.execute_batch(sql));
    for (std::string_view column : shape.migrated)
        VAM_TRY_VOID(add_column(conn, shape, column, migrated_definition(column)));
    return init_change_stamp(conn, shape.table);
}

Result<std::int64_t> insert_row(Connection& conn, const Shape& shape, const AutomatedScheduleFields& r,
                                const std::string& time, const std::vector<bool>& flags,
                                const std::string& now) {
    auto inserted = [&]() -> Status {
        std::string sql = "INSERT INTO " + std::string(shape.table) +
                          " (profile_uuid, enabled, schedule_type, schedule_value, " +
                          std::string(shape.time_column) +
                          ", monday, tuesday, wednesday, thursday, friday, saturday, sunday, reason, ";
        for (std::string_view flag : shape.flags) sql += std::string(flag) + ", ";
        sql += "created_at, updated_at) VALUES (";
        const std::size_t count = 15 + shape.flags.size();
        for (std::size_t i = 1; i <= count; ++i) sql += (i > 1 ? ", ?" : "?") + std::to_string(i);
        sql += ")";
        VAM_TRY(Statement st, conn.prepare(sql));
        st.bind_all(r.profile_uuid, r.enabled, enum_name(r.schedule_type), r.schedule_value, time, r.monday,
                    r.tuesday, r.wednesday, r.thursday, r.friday, r.saturday, r.sunday, r.reason);
        int i = 13;
        for (bool flag : flags) st.bind(++i, flag);
        st.bind(++i, now);
        st.bind(++i, now);
        return st.run();
    }();
    if (!inserted.ok()) return err("Failed to insert " + std::string(shape.noun) + ": " + inserted.error());
    return static_cast<std::int32_t>(conn.last_insert_rowid());
}

Status update_row(Connection& conn, const Shape& shape, const std::string& profile_uuid,
                  const AutomatedScheduleUpdateFields& u, const std::optional<std::string>& time,
                  const std::vector<std::optional<bool>>& flags) {
    std::vector<std::string> clauses;
    std::vector<std::string> values;
    auto flag = [&](std::string_view column, const std::optional<bool>& v) {
        if (!v) return;
        clauses.push_back(std::string(column) + " = ?");
        values.push_back(*v ? "1" : "0");
    };
    auto text = [&](std::string_view column, const std::optional<std::string>& v) {
        if (!v) return;
        clauses.push_back(std::string(column) + " = ?");
        values.push_back(*v);
    };
    flag("enabled", u.enabled);
    if (u.schedule_type) text("schedule_type", std::string(enum_name(*u.schedule_type)));
    text("schedule_value", u.schedule_value);
    text(shape.time_column, time);
    flag("monday", u.monday);
    flag("tuesday", u.tuesday);
    flag("wednesday", u.wednesday);
    flag("thursday", u.thursday);
    flag("friday", u.friday);
    flag("saturday", u.saturday);
    flag("sunday", u.sunday);
    text("reason", u.reason);
    for (std::size_t i = 0; i < flags.size() && i < shape.flags.size(); ++i) flag(shape.flags[i], flags[i]);
    if (clauses.empty()) return err("No fields to update");
    clauses.push_back("updated_at = ?");
    values.push_back(now_text());

    std::string sql = "UPDATE " + std::string(shape.table) + " SET ";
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
    const std::string noun(shape.noun);
    if (!changed.ok()) return err("Failed to update " + noun + ": " + changed.error());
    if (*changed == 0) return err(capitalised(noun) + " configuration not found");
    return {};
}

Result<int> delete_row(Connection& conn, const Shape& shape, const std::string& profile_uuid) {
    return conn.execute("DELETE FROM " + std::string(shape.table) + " WHERE profile_uuid = ?1", profile_uuid);
}

}  // namespace vam::database::schedule_table
