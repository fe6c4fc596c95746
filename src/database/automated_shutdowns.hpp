#pragma once
// The table of per-profile shutdown schedules, twin of the restart schedules.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/automated_restarts.hpp"
#include "database/sqlite.hpp"
#include "model/record.hpp"
#include "model/schedule_requests.hpp"

namespace vam::database {

struct AutomatedShutdown {
    std::int32_t id = 0;
    std::string profile_uuid;
    bool enabled = false;
    ScheduleType schedule_type = ScheduleType::Weekly;
    std::string schedule_value;
    std::string shutdown_time;
    bool monday = false;
    bool tuesday = false;
    bool wednesday = false;
    bool thursday = false;
    bool friday = false;
    bool saturday = false;
    bool sunday = false;
    std::optional<std::string> reason;
    bool check_for_updates = false;
    std::string created_at;
    std::string updated_at;

    bool operator==(const AutomatedShutdown&) const = default;
};

// Creates `automated_shutdowns` and adds the columns an older table lacks.
Status init_automated_shutdowns_table(Connection& conn);
Status add_automated_shutdowns_column(Connection& conn, std::string_view column, std::string_view definition);

// As their restart twins, with "shutdown" in their texts.
Result<AutomatedShutdown> insert_automated_shutdown(Connection& conn,
                                                    const CreateAutomatedShutdownRequest& request);
Result<AutomatedShutdown> update_automated_shutdown(Connection& conn, const std::string& profile_uuid,
                                                    const UpdateAutomatedShutdownRequest& update);
// Deletes the profile's row; the number deleted (0 when it had none).
Result<int> delete_automated_shutdown(Connection& conn, const std::string& profile_uuid);
Result<std::vector<AutomatedShutdown>> list_automated_shutdowns(Connection& conn);
Result<std::optional<AutomatedShutdown>> find_automated_shutdown(Connection& conn,
                                                                 const std::string& profile_uuid);

}  // namespace vam::database

VAM_RECORD(vam::database::AutomatedShutdown, "AutomatedShutdown", VAM_FIELD(id), VAM_FIELD(profile_uuid),
           VAM_FIELD(enabled), VAM_FIELD(schedule_type), VAM_FIELD(schedule_value), VAM_FIELD(shutdown_time),
           VAM_AUTOMATED_DAYS, VAM_FIELD(reason), VAM_FIELD(check_for_updates), VAM_FIELD(created_at),
           VAM_FIELD(updated_at));
VAM_RECORD_EXTERN(vam::database::AutomatedShutdown)
