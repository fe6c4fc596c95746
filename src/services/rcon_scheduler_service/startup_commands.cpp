// Commands of the type "startup": run a grace period after a server has come online, at most once
// per server within the repeat window.
#include <algorithm>
#include <climits>
#include <map>
#include <memory>
#include <string>

#include "model/json.hpp"
#include "runtime/spawn_holding.hpp"
#include "services/rcon_scheduler_service/rcon_scheduler_service.hpp"
#include "services/rcon_scheduler_service/scheduled_rows.hpp"
#include "utils/console.hpp"

namespace vam {

namespace {

constexpr std::int64_t kRepeatWindowSeconds = 300;

bool list_contains(const std::vector<std::string>& items, const std::string& value) {
    return std::find(items.begin(), items.end(), value) != items.end();
}

// The grace period of a schedule value: its integer "grace_period_seconds", else 0.
std::int64_t grace_period_of(const Json& value) {
    if (!value.is_object()) return 0;
    auto it = value.find("grace_period_seconds");
    if (it == value.end()) return 0;
    if (it->is_number_integer()) return it->get<std::int64_t>();
    return 0;
}

// The stored tracking map; anything but an object of integers counts as empty.
std::map<std::string, std::int64_t> read_startup_tracking(const std::optional<std::string>& text) {
    std::map<std::string, std::int64_t> out;
    if (!text) return out;
    auto parsed = json_parse_value(*text);
    if (!parsed.ok() || !parsed->is_object()) return out;
    for (const auto& [key, v] : parsed->items()) {
        if (!v.is_number_integer() || (v.is_number_unsigned() && v.get<std::uint64_t>() > INT64_MAX))
            return {};
        out[key] = v.get<std::int64_t>();
    }
    return out;
}

}  // namespace

namespace rcon_scheduler {

Status update_startup_tracking(database::Connection& c, const std::string& tracking, std::int64_t id) {
    auto r = database::write_scheduled_tracking(c, id, database::TrackingColumn::Startup, tracking);
    if (!r.ok()) return err("Failed to update startup tracking: " + r.error());
    return {};
}

Result<std::optional<std::int64_t>> claim_startup_run(database::Connection& c, std::int64_t id,
                                                      const std::string& profile_uuid, std::int64_t start) {
    // Re-read inside the write job: a run for another server that wrote in between keeps its entry,
    // and of two overlapping runs for one server only the first passes the window.
    VAM_TRY(auto stored,
            read_tracking(c, id, database::TrackingColumn::Startup, "Failed to update startup tracking: "));
    auto tracking = read_startup_tracking(stored);
    if (auto it = tracking.find(profile_uuid); it != tracking.end()) {
        const std::int64_t difference = start - it->second;
        if (difference < kRepeatWindowSeconds) return std::optional<std::int64_t>(difference);
    }
    tracking[profile_uuid] = start;
    Json out = Json::object();
    for (const auto& [k, v] : tracking) out[k] = v;
    VAM_TRY_VOID(update_startup_tracking(c, json_write(out), id));
    return std::optional<std::int64_t>{};
}

}  // namespace rcon_scheduler

awaitable<bool> RconSchedulerService::applies_to(const database::ScheduledCommand& row,
                                                 const std::string& profile_uuid, bool report) {
    if (row.profile_uuids) {
        const bool applies = list_contains(*row.profile_uuids, profile_uuid);
        if (report)
            print_line_out(
                "  Command targets specific servers: " + rcon_scheduler::quoted_list(*row.profile_uuids) +
                ", applies to " + profile_uuid + ": " + (applies ? "true" : "false"));
        co_return applies;
    }
    if (row.server_group_id) {
        const std::int64_t group = *row.server_group_id;
        auto members = co_await db_->read(
            [group](database::Connection& c) { return database::get_group_member_uuids(c, group); });
        if (!members.ok()) {
            if (report) print_line_out("  Failed to get group members for group " + std::to_string(group));
            co_return false;
        }
        const bool applies = list_contains(*members, profile_uuid);
        if (report)
            print_line_out("  Command targets group " + std::to_string(group) +
                           ", members: " + rcon_scheduler::quoted_list(*members) + ", applies to " +
                           profile_uuid + ": " + (applies ? "true" : "false"));
        co_return applies;
    }
    if (report) print_line_out("  Command is broadcast - applies to all servers");
    co_return true;
}

awaitable<Status> RconSchedulerService::handle_server_startup(std::string profile_uuid) {
    print_line_out("=== STARTUP HANDLER CALLED for server: " + profile_uuid + " ===");
    auto rows = co_await db_->read(rcon_scheduler::read_active_rows);
    if (!rows.ok()) co_return err(rows.error());
    print_line_out("Found " + std::to_string(rows->size()) + " total active scheduled commands");
    const std::int64_t start = clock.unix_seconds();
    std::size_t startup_count = 0;
    for (const auto& row : *rows) startup_count += row.schedule_type == "startup";
    print_line_out("Found " + std::to_string(startup_count) + " startup commands");

    auto self = shared_from_this();
    for (const auto& row : *rows) {
        if (row.schedule_type != "startup") continue;
        const std::string id = std::to_string(row.id);
        print_line_out("Processing startup command ID " + id + ": " + row.command);
        if (row.profile_uuids_unreadable) {
            print_line_err("Invalid profile_uuids JSON for scheduled command " + id);
            continue;
        }
        if (!co_await applies_to(row, profile_uuid, true)) {
            print_line_out("  Command does not apply to this server, skipping");
            continue;
        }
        print_line_out("  Command APPLIES to this server!");
        auto value = json_parse_value(row.schedule_value);
        if (!value.ok()) {
            print_line_err("Invalid schedule value JSON for startup command " + id + ": " + value.error());
            continue;
        }
        const std::int64_t grace = grace_period_of(*value);
        auto skipped = std::make_shared<std::optional<std::int64_t>>();
        auto claimed = co_await db_->execute_write(
            [rid = row.id, profile_uuid, start, skipped](database::Connection& c) -> Status {
                VAM_TRY(*skipped, rcon_scheduler::claim_startup_run(c, rid, profile_uuid, start));
                return {};
            });
        if (!claimed.ok()) co_return err(claimed.error());
        if (*skipped) {
            print_line_out("Skipping startup command " + id + " for " + profile_uuid +
                           " - already executed " + std::to_string(**skipped) + " seconds ago");
            continue;
        }
        print_line_out("Scheduling startup command '" + row.command + "' for server " + profile_uuid +
                       " to execute in " + std::to_string(grace) + " seconds");
        spawn_holding(self,
                      self->run_startup_command(row.id, row.command, row.save_world_before_execute,
                                                profile_uuid, grace),
                      "startup command");
    }
    co_return Status{};
}

awaitable<void> RconSchedulerService::run_startup_command(std::int64_t id, std::string command,
                                                          bool save_world, std::string profile_uuid,
                                                          std::int64_t grace_seconds) {
    auto self = shared_from_this();
    if (grace_seconds > 0) co_await sleep_for(std::chrono::seconds(grace_seconds));
    print_line_out("Executing startup command '" + command + "' for server " + profile_uuid);
    auto result = co_await self->execute_(command, std::vector<std::string>{profile_uuid}, save_world);
    if (!result.ok())
        print_line_err("Failed to execute startup command for " + profile_uuid + ": " + result.error());
    else if (*result)
        print_line_out("Successfully executed startup command for " + profile_uuid + ": " + command);
    else
        print_line_err("Startup command execution had failures for " + profile_uuid + ": " + command);
    const std::int64_t now = self->clock.unix_seconds();
    auto stored = co_await self->db_->execute_write(
        [id, now](database::Connection& c) { return rcon_scheduler::update_last_run_at(c, id, now); });
    if (!stored.ok()) print_line_err("Failed to update last_run_at for startup command: " + stored.error());
}

}  // namespace vam
