#include "services/log_cleanup_service.hpp"

#include <string>

#include "database/rcon_game_logs.hpp"
#include "database/settings.hpp"
#include "ipc/event_list.hpp"
#include "ipc/events.hpp"
#include "utils/console.hpp"
#include "utils/time.hpp"

namespace vam {

namespace {

Result<database::LogCleanupSettings> read_cleanup_settings(DbConn& db) {
    VAM_TRY(auto guard, db.lock_db());
    return database::read_log_cleanup_settings(*guard);
}

}  // namespace

LogCleanupService::LogCleanupService(std::shared_ptr<DbConn> db, ipc::AppHandle app, MarkerManager markers)
    : db_(std::move(db)), app_(std::move(app)), markers_(std::move(markers)) {}

bool LogCleanupService::is_running() const {
    return markers_.log_cleanup_running->load();
}

Status LogCleanupService::start() {
    LoopGeneration::Ticket ticket;
    {
        std::lock_guard l(start_m_);
        if (is_running()) return err("Log cleanup service is already running");
        VAM_TRY(auto settings, read_cleanup_settings(*db_));
        if (!settings.enabled) return err("Log cleanup is disabled");
        markers_.log_cleanup_running->store(true);
        ticket = generation_.start();
    }
    spawn(run_schedule(ticket), "log cleanup schedule");
    print_line_out("Log cleanup service started");
    (void)ipc::emit::log_cleanup_service_started(app_, {});
    return {};
}

void LogCleanupService::stop() {
    markers_.log_cleanup_running->store(false);
    print_line_out("Log cleanup service stopped");
    (void)ipc::emit::log_cleanup_service_stopped(app_, {});
}

bool LogCleanupService::schedule_is_current(const LoopGeneration::Ticket& ticket) const {
    return is_running() && ticket.current();
}

awaitable<void> LogCleanupService::run_schedule(LoopGeneration::Ticket ticket) {
    auto self = shared_from_this();
    // Ticks are anchored at the start: one missed while a cleanup runs is delivered at the next wait.
    PeriodicSchedule schedule{period, MissedTicks::CatchUp, std::chrono::steady_clock::now()};
    co_await sleep_for(first_cleanup_delay);
    // A schedule replaced by a later start leaves the cleanups to the new one.
    if (ticket.current()) {
        auto first = co_await blocking([self] { return self->delete_old_logs(); });
        if (!first) print_line_err("Initial log cleanup failed: " + first.error());
    }
    co_await run_periodically(
        std::move(schedule), [self, ticket] { return self->schedule_is_current(ticket); },
        [self] {
            auto done = self->delete_old_logs();
            if (!done) {
                print_line_err("Log cleanup failed: " + done.error());
                (void)ipc::emit::log_cleanup_error(self->app_, {done.error()});
            }
        });
    print_line_out("Log cleanup scheduler stopped");
}

Result<std::uint64_t> LogCleanupService::cleanup(bool only_when_enabled, const char* completed_prefix) {
    VAM_TRY(auto settings, read_cleanup_settings(*db_));
    if (only_when_enabled && !settings.enabled) return std::uint64_t{0};
    const std::int64_t cutoff =
        clock.unix_seconds() - static_cast<std::int64_t>(settings.retention_days) * kSecondsPerDay;
    int deleted = 0;
    {
        VAM_TRY(auto guard, db_->lock_db());
        auto r = database::delete_rcon_game_logs_before(*guard, cutoff);
        if (!r) return err("Failed to delete old logs: " + r.error());
        deleted = *r;
    }
    if (deleted > 0) {
        print_line_out(std::string(completed_prefix) + std::to_string(deleted) + " log entries removed");
        (void)ipc::emit::log_cleanup_completed(
            app_, {.cleaned_count = deleted, .retention_days = settings.retention_days});
    }
    return static_cast<std::uint64_t>(deleted);
}

Status LogCleanupService::delete_old_logs() {
    VAM_TRY_VOID(cleanup(true, "Log cleanup completed: "));
    return {};
}

Result<std::uint64_t> LogCleanupService::manual_cleanup() {
    return cleanup(false, "Manual log cleanup completed: ");
}

void build_log_cleanup_service(SetupContext& ctx) {
    auto db = ctx.open_background_connection("Failed to initialize log cleanup database connection");
    ctx.manage(std::make_shared<LogCleanupService>(db, ctx.app, ctx.markers));
}

[[nodiscard]] awaitable<void> start_log_cleanup_at_launch(SetupContext ctx) {
    auto service = ctx.get<LogCleanupService>();
    auto started = co_await blocking([service] { return service->start(); });
    if (!started) print_line_out("Log cleanup service not started: " + started.error());
}

}  // namespace vam
