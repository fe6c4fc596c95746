#pragma once
// The table of per-profile restart schedules: its row record, the record's JSON form, and the
// row operations. A profile has at most one row.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/sqlite.hpp"
#include "model/record.hpp"
#include "model/schedule_requests.hpp"

namespace vam::database {

struct AutomatedRestart {
    std::int32_t id = 0;
    std::string profile_uuid;
    bool enabled = false;
    ScheduleType schedule_type = ScheduleType::Weekly;
    std::string schedule_value;  // JSON text, kept as text
    std::string restart_time;
    bool monday = false;
    bool tuesday = false;
    bool wednesday = false;
    bool thursday = false;
    bool friday = false;
    bool saturday = false;
    bool sunday = false;
    std::optional<std::string> reason;
    bool skip_if_offline = false;
    bool update_before_start = false;
    std::string created_at;  // UTC, "%Y-%m-%d %H:%M:%S"
    std::string updated_at;

    bool operator==(const AutomatedRestart&) const = default;
};

// Creates `automated_restarts` and adds the columns an older table lacks.
Status init_automated_restarts_table(Connection& conn);
Status add_automated_restarts_column(Connection& conn, std::string_view column, std::string_view definition);

// Stores a new row under the request's profile uuid, both stamps the current UTC time, and reads it
// back. "Failed to insert automated restart: " / "Failed to get automated restart: " + the cause.
Result<AutomatedRestart> insert_automated_restart(Connection& conn,
                                                  const CreateAutomatedRestartRequest& request);
// Writes the fields that hold a value, and `updated_at`; the row afterwards. "No fields to update"
// when none does; "Automated restart configuration not found" when the profile has no row.
Result<AutomatedRestart> update_automated_restart(Connection& conn, const std::string& profile_uuid,
                                                  const UpdateAutomatedRestartRequest& update);
// Every row, newest `created_at` first.
// Deletes the profile's row; the number deleted (0 when it had none).
Result<int> delete_automated_restart(Connection& conn, const std::string& profile_uuid);
Result<std::vector<AutomatedRestart>> list_automated_restarts(Connection& conn);
Result<std::optional<AutomatedRestart>> find_automated_restart(Connection& conn,
                                                               const std::string& profile_uuid);

// The stored text of a schedule kind: exactly "cron", "daily" or "interval", anything else weekly.
ScheduleType schedule_type_from_column(std::string_view text);

}  // namespace vam::database

#define VAM_AUTOMATED_DAYS                                                                               \
    VAM_FIELD(monday), VAM_FIELD(tuesday), VAM_FIELD(wednesday), VAM_FIELD(thursday), VAM_FIELD(friday), \
        VAM_FIELD(saturday), VAM_FIELD(sunday)
VAM_RECORD(vam::database::AutomatedRestart, "AutomatedRestart", VAM_FIELD(id), VAM_FIELD(profile_uuid),
           VAM_FIELD(enabled), VAM_FIELD(schedule_type), VAM_FIELD(schedule_value), VAM_FIELD(restart_time),
           VAM_AUTOMATED_DAYS, VAM_FIELD(reason), VAM_FIELD(skip_if_offline), VAM_FIELD(update_before_start),
           VAM_FIELD(created_at), VAM_FIELD(updated_at));
VAM_RECORD_EXTERN(vam::database::AutomatedRestart)
