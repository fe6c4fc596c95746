#pragma once
// What the restart and shutdown schedule tables share: the columns around each table's own time of
// day and switches, their schema and migrations, and the row operations. A table names its own parts
// once in a `ScheduleTable`; the rest is here, so a fix reaches both.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/change_stamps.hpp"
#include "database/rows.hpp"
#include "database/sqlite.hpp"
#include "model/automated_schedules.hpp"
#include "model/schedule_requests.hpp"

namespace vam::database {

// The rows' shared part (id and stamps) is a model record's base.
using vam::AutomatedScheduleRow;

}  // namespace vam::database

namespace vam::database::schedule_table {

// A table's own names beside the shared columns.
struct Shape {
    std::string_view table;        // "automated_restarts"
    std::string_view noun;         // "automated restart", as the failure texts name a row
    std::string_view time_column;  // "restart_time"
    // The table's own switches, in column order after `reason`.
    std::vector<std::string_view> flags;
    // How many of them the first form of the table had; the later ones only a migration adds, so
    // they stay the last columns.
    std::size_t flags_created = 0;
    // The columns an older table may lack, in the order they are added.
    std::vector<std::string_view> migrated;
};

std::string select_sql(const Shape& shape, std::string_view where);
std::string now_text();

Status init_table(Connection& conn, const Shape& shape);
Status add_column(Connection& conn, const Shape& shape, std::string_view column, std::string_view definition);

// Inserts a row and gives its id; "Failed to insert <noun>: " + the cause.
Result<std::int64_t> insert_row(Connection& conn, const Shape& shape, const AutomatedScheduleFields& fields,
                                const std::string& time, const std::vector<bool>& flags,
                                const std::string& now);
// Writes the fields that hold a value and `updated_at`; "No fields to update", "Failed to update
// <noun>: " + the cause, or "<Noun> configuration not found" when no row changed.
Status update_row(Connection& conn, const Shape& shape, const std::string& profile_uuid,
                  const AutomatedScheduleUpdateFields& fields, const std::optional<std::string>& time,
                  const std::vector<std::optional<bool>>& flags);
Result<int> delete_row(Connection& conn, const Shape& shape, const std::string& profile_uuid);

ScheduleType type_from_column(std::string_view text);

// The row operations of one table. `Row` carries the shared members under their shared names;
// `time` and `flags` point at the table's own.
template <class Row, class Create, class Update>
struct Table {
    Shape shape;
    std::string Row::*time;
    std::vector<bool Row::*> flags;
    std::string Create::*create_time;
    std::vector<bool Create::*> create_flags;
    std::optional<std::string> Update::*update_time;
    std::vector<std::optional<bool> Update::*> update_flags;

    Status add_column(Connection& conn, std::string_view column, std::string_view definition) const {
        return schedule_table::add_column(conn, shape, column, definition);
    }

    Result<Row> read_row(const Statement& st) const {
        Row r;
        VAM_TRY(r.id, st.get_i32(0));
        VAM_TRY(r.profile_uuid, st.get_text(1));
        VAM_TRY(r.enabled, st.get_bool(2));
        VAM_TRY(std::string type, st.get_text(3));
        r.schedule_type = type_from_column(type);
        VAM_TRY(r.schedule_value, st.get_text(4));
        VAM_TRY(r.*time, st.get_text(5));
        bool* days[] = {&r.monday, &r.tuesday, &r.wednesday, &r.thursday, &r.friday, &r.saturday, &r.sunday};
        for (int i = 0; i < 7; ++i) {
            VAM_TRY(*days[i], st.get_bool(6 + i));
        }
        VAM_TRY(r.reason, st.get_opt_text(13));
        int column = 14;
        for (bool Row::*flag : flags) {
            VAM_TRY(r.*flag, st.get_bool(column++));
        }
        VAM_TRY(r.created_at, st.get_text(column));
        VAM_TRY(r.updated_at, st.get_text(column + 1));
        return r;
    }

    // Stores a new row under the request's profile uuid, both stamps the current UTC time, and
    // reads it back. "Failed to insert <noun>: " / "Failed to get <noun>: " + the cause.
    Result<Row> insert(Connection& conn, const Create& request) const {
        std::vector<bool> values;
        for (bool Create::*flag : create_flags) values.push_back(request.*flag);
        VAM_TRY(const std::int64_t id,
                insert_row(conn, shape, request, request.*create_time, values, now_text()));
        VAM_TRY(Statement st, conn.prepare(select_sql(shape, "id = ?1")));
        st.bind_all(id);
        auto read_back = [&]() -> Result<Row> {
            VAM_TRY_VOID(st.step_row());
            return read_row(st);
        }();
        if (!read_back.ok())
            return err("Failed to get " + std::string(shape.noun) + ": " + read_back.error());
        return read_back;
    }

    // Writes the fields that hold a value, and `updated_at`; the row afterwards. "No fields to
    // update" when none does; "<Noun> configuration not found" when the profile has no row.
    Result<Row> update(Connection& conn, const std::string& profile_uuid, const Update& u) const {
        std::vector<std::optional<bool>> values;
        for (std::optional<bool> Update::*flag : update_flags) values.push_back(u.*flag);
        VAM_TRY_VOID(update_row(conn, shape, profile_uuid, u, u.*update_time, values));
        VAM_TRY(auto row, find(conn, profile_uuid));
        if (!row) return err("Failed to retrieve updated " + std::string(shape.noun));
        return std::move(*row);
    }

    // Deletes the profile's row; the number deleted (0 when it had none).
    Result<int> remove(Connection& conn, const std::string& profile_uuid) const {
        return delete_row(conn, shape, profile_uuid);
    }

    // Every row, newest `created_at` first.
    Result<std::vector<Row>> list(Connection& conn) const {
        return list_where(conn, select_sql(shape, "") + " ORDER BY created_at DESC");
    }

    Result<std::vector<Row>> list_where(Connection& conn, const std::string& sql) const {
        return query_rows(conn, sql, [this](const Statement& st) { return read_row(st); });
    }

    // The enabled rows, newest `created_at` first.
    Result<std::vector<Row>> list_enabled(Connection& conn) const {
        return list_where(conn, select_sql(shape, "enabled <> 0") + " ORDER BY created_at DESC");
    }

    // The table's change stamp (see change_stamps.hpp).
    Result<std::optional<std::int64_t>> change_stamp(Connection& conn) const {
        return read_change_stamp(conn, shape.table);
    }

    Result<std::optional<Row>> find(Connection& conn, const std::string& profile_uuid) const {
        return query_first_row(
            conn, select_sql(shape, "profile_uuid = ?1"),
            [this](const Statement& st) { return read_row(st); }, profile_uuid);
    }
};

}  // namespace vam::database::schedule_table
