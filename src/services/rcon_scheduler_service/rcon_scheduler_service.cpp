#include "services/rcon_scheduler_service/rcon_scheduler_service.hpp"
#include "services/rcon_scheduler_service/scheduled_rows.hpp"

#include <algorithm>
#include <string>

#include "model/json.hpp"
#include "utils/console.hpp"
#include "utils/time.hpp"

namespace vam {

namespace {

constexpr const char* kRconSchedulerAlreadyRunning = "RCON scheduler service is already running";

bool is_recurring(const std::string& type) {
    return type == "cron" || type == "daily" || type == "interval";
}

}  // namespace

namespace rcon_scheduler {

Result<std::vector<database::ScheduledCommand>> read_active_rows(database::Connection& c) {
    auto r = database::get_scheduled_commands(c, std::nullopt, true);
    if (!r.ok()) return err("Failed to get scheduled commands: " + r.error());
    return r;
}

Result<std::optional<std::string>> read_tracking(database::Connection& c, std::int64_t id,
                                                 database::TrackingColumn column,
                                                 const std::string& failure_prefix) {
    auto stored = database::read_scheduled_tracking(c, id, column);
    if (!stored.ok()) return err(failure_prefix + stored.error());
    return stored;
}

std::string quoted_list(const std::vector<std::string>& texts) {
    std::string out = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i) out += ", ";
        json_write_escaped(out, texts[i]);
    }
    return out + "]";
}

Status update_next_run_at(database::Connection& c, std::int64_t id, std::optional<std::int64_t> next_run) {
    auto r = database::write_scheduled_next_run(c, id, next_run);
    if (!r.ok()) return err("Database error: " + r.error());
    return {};
}

Status update_last_run_at(database::Connection& c, std::int64_t id, std::int64_t last_run) {
    auto r = database::write_scheduled_last_run(c, id, last_run);
    if (!r.ok()) return err("Database error: " + r.error());
    return {};
}

Status record_command_execution(database::Connection& c, std::int64_t id, std::int64_t last_run,
                                std::optional<std::int64_t> next_run, const std::string& schedule_type,
                                const std::string& command) {
    auto last = database::write_scheduled_last_run(c, id, last_run);
    if (!last.ok()) return err("Database error updating last_run_at: " + last.error());
    if (is_recurring(schedule_type)) {
        // Without a next run the row must not stay due: NULL makes the next pass compute it again.
        auto next = database::write_scheduled_next_run(c, id, next_run);
        if (!next.ok()) return err("Database error updating next_run_at: " + next.error());
    } else if (schedule_type == "one_time") {
        auto off = database::set_scheduled_command_active(c, id, false);
        if (!off.ok()) return err("Database error deactivating one-time command: " + off.error());
        print_line_out("Deactivated completed one-time scheduled command: " + command);
    }
    return {};
}

}  // namespace rcon_scheduler

RconSchedulerService::RconSchedulerService(std::shared_ptr<database::DatabaseManager> db,
                                           MarkerManager markers, Execute execute, DrawPool draw)
    : db_(std::move(db)),
      loop_(std::move(markers), &MarkerManager::rcon_scheduler_running,
            &MarkerManager::set_rcon_scheduler_running,
            {"rcon_scheduler_running", kRconSchedulerAlreadyRunning, "RCON scheduler service is not running",
             "rcon scheduler loop"}),
      execute_(std::move(execute)),
      draw_(std::move(draw)) {}

bool RconSchedulerService::is_running() const {
    return loop_.is_running();
}

Status RconSchedulerService::start() {
    VAM_TRY_VOID(loop_.start(
        [self = shared_from_this()](LoopGeneration::Ticket t) { return self->run_loop(std::move(t)); }));
    print_line_out("RCON scheduler service started");
    return {};
}

Status RconSchedulerService::stop() {
    VAM_TRY_VOID(loop_.stop());
    print_line_out("RCON scheduler service stopped");
    return {};
}

bool RconSchedulerService::loop_is_current(const LoopGeneration::Ticket& ticket) const {
    return loop_.is_current(ticket);
}

awaitable<void> RconSchedulerService::run_loop(LoopGeneration::Ticket ticket) {
    auto self = shared_from_this();
    print_line_out("RCON scheduler loop started");
    co_await loop_.run(ticket, period, [self]() -> awaitable<void> {
        auto done = co_await self->process_scheduled_commands();
        if (!done.ok()) print_line_err("Error processing scheduled commands: " + done.error());
    });
    print_line_out("RCON scheduler loop ended");
}

Result<std::int64_t> RconSchedulerService::calculate_next_run(const database::ScheduledCommand& row,
                                                              std::int64_t now) {
    return database::next_run_of_schedule(row.schedule_type, row.schedule_value, now,
                                          database::NextRunCaller::Scheduler);
}

awaitable<Status> RconSchedulerService::process_scheduled_commands() {
    // Only the rows that can run now are read: a pass over many rows, none due, costs next to nothing.
    const std::int64_t now = clock.unix_seconds();
    auto rows =
        co_await db_->read([now](database::Connection& c) -> Result<std::vector<database::ScheduledCommand>> {
            auto r = database::get_due_scheduled_commands(c, now);
            if (!r.ok()) return err("Failed to get scheduled commands: " + r.error());
            return r;
        });
    if (!rows.ok()) co_return err(rows.error());
    for (const auto& row : *rows) co_await process_row(row, now);
    co_return Status{};
}

awaitable<void> RconSchedulerService::process_row(const database::ScheduledCommand& row, std::int64_t now) {
    if (row.schedule_type == "startup" || row.schedule_type == "shutdown") co_return;
    const std::string id = std::to_string(row.id);
    if (row.profile_uuids_unreadable) {
        // An unreadable list names no servers; reading it as "every server" would be a broadcast.
        print_line_err("Invalid profile_uuids JSON for scheduled command " + id);
        co_return;
    }
    std::int64_t next_run = row.next_run_at.value_or(0);
    if (next_run == 0) {
        auto computed = calculate_next_run(row, now);
        if (!computed.ok()) {
            print_line_err("Failed to calculate next run time for command " + id + ": " + computed.error());
            co_return;
        }
        const std::int64_t value = *computed;
        auto stored = co_await db_->execute_write([rid = row.id, value](database::Connection& c) {
            return rcon_scheduler::update_next_run_at(c, rid, value);
        });
        if (!stored.ok()) {
            print_line_err("Failed to update next_run_at for command " + id + ": " + stored.error());
            co_return;
        }
        next_run = value;
    }
    if (next_run > now) co_return;

    print_line_out("Executing scheduled command: " + row.command);
    Status run = Status{};
    auto targets = co_await targets_of(row);
    if (!targets.ok()) {
        run = err(targets.error());
    } else if (row.command_pool_id) {
        run = co_await run_pool(row, *row.command_pool_id, std::move(*targets));
    } else {
        run = co_await run_plain(row, std::move(*targets));
    }
    if (!run.ok()) print_line_err("Failed to execute scheduled command " + id + ": " + run.error());
    co_await record_run(row, now);
}

awaitable<Result<std::optional<std::vector<std::string>>>> RconSchedulerService::targets_of(
    const database::ScheduledCommand& row) {
    using Targets = std::optional<std::vector<std::string>>;
    if (row.profile_uuids) co_return Targets(*row.profile_uuids);
    if (!row.server_group_id) co_return Targets{};
    // A group row whose list went with its last profile: the group's members now, none for an
    // empty group, never every server.
    auto members = co_await db_->read([group = *row.server_group_id](database::Connection& c) {
        return database::get_group_member_uuids(c, group);
    });
    if (!members.ok()) co_return err("Failed to get server group members: " + members.error());
    co_return Targets(std::move(*members));
}

awaitable<Status> RconSchedulerService::run_plain(const database::ScheduledCommand& row,
                                                  std::optional<std::vector<std::string>> targets) {
    auto result = co_await execute_(row.command, std::move(targets), row.save_world_before_execute);
    if (!result.ok()) co_return err("Failed to execute scheduled command: " + result.error());
    if (*result)
        print_line_out("Successfully executed scheduled command: " + row.command);
    else
        print_line_err("Scheduled command execution had failures: " + row.command);
    co_return Status{};
}

awaitable<Status> RconSchedulerService::run_pool(const database::ScheduledCommand& row, std::int64_t pool_id,
                                                 std::optional<std::vector<std::string>> targets) {
    auto found = co_await db_->read(
        [pool_id](database::Connection& c) { return database::get_command_pool(c, pool_id); });
    if (!found.ok()) {
        // The read path's own lock failure already says what it is.
        if (found.error().rfind("Failed to acquire read lock: ", 0) == 0) co_return err(found.error());
        co_return err("Failed to get command pool: " + found.error());
    }
    if (!*found) co_return err("Command pool " + std::to_string(pool_id) + " not found");
    const database::CommandPool& pool = **found;
    if (pool.items.empty()) co_return err("Command pool '" + pool.name + "' has no items");
    const auto selected = draw_(pool);
    print_line_out("Pool '" + pool.name + "': Selected " + std::to_string(selected.size()) +
                   " commands: " + rcon_scheduler::quoted_list(selected));
    const std::int64_t pause_ms = std::max<std::int64_t>(pool.grace_period_ms, 0);
    for (std::size_t i = 0; i < selected.size(); ++i) {
        const std::string& text = selected[i];
        if (i > 0 && pause_ms > 0) {
            print_line_out("Pool '" + pool.name + "': Waiting " + std::to_string(pool.grace_period_ms) +
                           "ms grace period before next command");
            co_await sleep_for(std::chrono::milliseconds(pause_ms));
        }
        auto result = co_await execute_(text, targets, row.save_world_before_execute);
        if (!result.ok())
            print_line_err("Failed to execute pool command '" + text + "' from pool '" + pool.name +
                           "': " + result.error());
        else if (*result)
            print_line_out("Successfully executed pool command '" + text + "' from pool '" + pool.name + "'");
        else
            print_line_err("Pool command '" + text + "' from pool '" + pool.name + "' had failures");
    }
    co_return Status{};
}

awaitable<void> RconSchedulerService::record_run(const database::ScheduledCommand& row, std::int64_t now) {
    std::optional<std::int64_t> next_run;
    if (is_recurring(row.schedule_type)) {
        auto next = calculate_next_run(row, now);
        if (next.ok())
            next_run = *next;
        else
            print_line_err("Failed to calculate next run time for recurring command " +
                           std::to_string(row.id) + ": " + next.error());
    }
    auto recorded = co_await db_->execute_write([row, now, next_run](database::Connection& c) {
        return rcon_scheduler::record_command_execution(c, row.id, now, next_run, row.schedule_type,
                                                        row.command);
    });
    if (!recorded.ok()) print_line_err("Failed to update command execution times: " + recorded.error());
}

}  // namespace vam
