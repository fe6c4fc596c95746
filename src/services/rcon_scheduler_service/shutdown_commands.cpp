// Commands of the type "shutdown": run once per shutdown session and server, when a graceful
// shutdown countdown passes their threshold or is cut short because nobody is online.
#include <algorithm>
#include <climits>
#include <memory>
#include <string>

#include "model/json.hpp"
#include "model/stored_json.hpp"
#include "services/rcon_scheduler_service/rcon_scheduler_service.hpp"
#include "services/rcon_scheduler_service/scheduled_rows.hpp"
#include "utils/console.hpp"

namespace vam {

namespace {

// The stored records; anything but an object of well-formed records counts as empty.
ShutdownTracking read_shutdown_tracking(const std::optional<std::string>& text) {
    ShutdownTracking out;
    if (!text) return out;
    auto parsed = json_parse_value(*text);
    if (!parsed.ok() || !parsed->is_object()) return out;
    for (const auto& [key, v] : parsed->items()) {
        if (!v.is_object()) return {};
        auto session = v.find("session_id");
        auto at = v.find("executed_at");
        if (session == v.end() || !session->is_string() || at == v.end() || !at->is_number_integer() ||
            (at->is_number_unsigned() && at->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)))
            return {};
        out[key] = ShutdownExecutionRecord{session->get<std::string>(), at->get<std::int64_t>()};
    }
    return out;
}

std::string write_shutdown_tracking(const ShutdownTracking& tracking) {
    Json out = Json::object();
    for (const auto& [uuid, record] : tracking)
        out[uuid] = Json{{"session_id", record.session_id}, {"executed_at", record.executed_at}};
    return json_write(out);
}

// The shortest form that reads back as the same 32-bit value; whole numbers without a point.
std::string percent_text(float v) {
    std::string s = json_format_f32(v);
    if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
    return s;
}

}  // namespace

namespace rcon_scheduler {

Status update_shutdown_tracking(database::Connection& c, std::int64_t id, const std::string& tracking) {
    auto r = database::write_scheduled_tracking(c, id, database::TrackingColumn::Shutdown, tracking);
    if (!r.ok()) return err("Failed to update shutdown tracking: " + r.error());
    return {};
}

Result<bool> claim_shutdown_run(database::Connection& c, std::int64_t id, const std::string& profile_uuid,
                                const std::string& session_id, std::int64_t executed_at) {
    // Re-read inside the write job, so two countdowns keep each other's records and never both run
    // a command for one session.
    VAM_TRY(auto stored,
            read_tracking(c, id, database::TrackingColumn::Shutdown, "Failed to update shutdown tracking: "));
    auto tracking = read_shutdown_tracking(stored);
    if (auto it = tracking.find(profile_uuid); it != tracking.end() && it->second.session_id == session_id)
        return false;
    tracking[profile_uuid] = ShutdownExecutionRecord{session_id, executed_at};
    VAM_TRY_VOID(update_shutdown_tracking(c, id, write_shutdown_tracking(tracking)));
    return true;
}

}  // namespace rcon_scheduler

awaitable<Status> RconSchedulerService::handle_shutdown_progress(std::string profile_uuid,
                                                                 std::string session_id, float progress,
                                                                 bool early_termination) {
    auto rows = co_await db_->read(rcon_scheduler::read_active_rows);
    if (!rows.ok()) co_return err(rows.error());
    const std::int64_t now = clock.unix_seconds();
    for (const auto& row : *rows) {
        if (row.schedule_type != "shutdown") continue;
        const std::string id = std::to_string(row.id);
        if (row.profile_uuids_unreadable) {
            print_line_err("Invalid profile_uuids JSON for scheduled command " + id);
            continue;
        }
        if (!co_await applies_to(row, profile_uuid, false)) continue;
        auto value = json_parse_value(row.schedule_value);
        if (!value.ok()) {
            print_line_err("Invalid schedule value JSON for shutdown command " + id + ": " + value.error());
            continue;
        }
        float threshold = 50.0f;
        bool on_early = true;
        if (value->is_object()) {
            if (auto t = value->find("percentage_threshold"); t != value->end() && t->is_number())
                threshold = static_cast<float>(t->get<double>());
            if (auto e = value->find("execute_on_early_termination"); e != value->end() && e->is_boolean())
                on_early = e->get<bool>();
        }
        const auto tracking = read_shutdown_tracking(row.shutdown_tracking);
        if (auto it = tracking.find(profile_uuid);
            it != tracking.end() && it->second.session_id == session_id)
            continue;  // ran on this server in this session
        std::string trigger;
        if (early_termination && on_early) {
            trigger = "Shutdown command " + id + " triggered by early termination for server " + profile_uuid;
        } else if (progress >= threshold) {
            trigger = "Shutdown command " + id + " triggered at " + percent_text(progress) +
                      "% (threshold: " + percent_text(threshold) + "%) for server " + profile_uuid;
        } else {
            continue;
        }
        print_line_out(trigger);
        auto claimed = std::make_shared<bool>(false);
        auto recorded = co_await db_->execute_write(
            [rid = row.id, profile_uuid, session_id, now, claimed](database::Connection& c) -> Status {
                VAM_TRY(*claimed, rcon_scheduler::claim_shutdown_run(c, rid, profile_uuid, session_id, now));
                return {};
            });
        if (!recorded.ok()) co_return err(recorded.error());
        if (!*claimed) continue;  // another call of this session ran it meanwhile

        print_line_out("Executing shutdown command '" + row.command + "' for server " + profile_uuid);
        auto result = co_await execute_(row.command, std::vector<std::string>{profile_uuid},
                                        row.save_world_before_execute);
        if (!result.ok())
            print_line_err("Failed to execute shutdown command for " + profile_uuid + ": " + result.error());
        else if (*result)
            print_line_out("Successfully executed shutdown command for " + profile_uuid + ": " + row.command);
        else
            print_line_err("Shutdown command execution had failures for " + profile_uuid + ": " +
                           row.command);
        auto stored = co_await db_->execute_write([rid = row.id, now](database::Connection& c) {
            return rcon_scheduler::update_last_run_at(c, rid, now);
        });
        if (!stored.ok())
            print_line_err("Failed to update last_run_at for shutdown command: " + stored.error());
    }
    co_return Status{};
}

}  // namespace vam
