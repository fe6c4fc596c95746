// The automated backup service's start and stop, its three tasks and its launch-time start.
#include <algorithm>
#include <ctime>
#include <functional>
#include <string>

#include "database/backup_settings.hpp"
#include "database/profiles.hpp"
#include "ipc/event_list.hpp"
#include "ipc/events.hpp"
#include "logging/log.hpp"
#include "platform/local_time.hpp"
#include "runtime/periodic.hpp"
#include "runtime/spawn_holding.hpp"
#include "services/automated_backup_service.hpp"
#include "services/automated_backup_service/pass.hpp"
#include "services/long_work.hpp"
#include "utils/console.hpp"

namespace vam {

namespace {

constexpr const char* kAutomatedBackupServiceServiceLog = "services::automated_backup_service";

struct StartSettings {
    bool enabled = false;
    std::uint64_t interval_minutes = 60;
    std::string schedule_type;
    std::string schedule_value;
};

// Timestamps on the pages are unsigned: a time before 1970 shows as 0.
std::uint64_t shown(std::int64_t t) {
    return t < 0 ? 0 : static_cast<std::uint64_t>(t);
}

std::string local_text(std::int64_t t) {
    if (t < -62135596800 || t > 253402300799) return "unknown";
    return platform::format_tm(
        platform::to_local_tm(std::chrono::system_clock::time_point(std::chrono::seconds(t))),
        "%Y-%m-%d %H:%M:%S");
}

}  // namespace

AutomatedBackupService::AutomatedBackupService(ipc::AppHandle app,
                                               std::shared_ptr<database::DatabaseManager> db_manager,
                                               MarkerManager markers, CreateAutomatedBackup create_backup)
    : app_(std::move(app)),
      db_manager_(std::move(db_manager)),
      markers_(std::move(markers)),
      create_backup_(std::move(create_backup)) {}

bool AutomatedBackupService::is_running() const {
    return markers_.automated_backup_running->load();
}

std::int64_t AutomatedBackupService::now_seconds() const {
    return clock.unix_seconds();
}

Result<std::int64_t> AutomatedBackupService::calculate_next_backup_time(std::int64_t now) const {
    std::string type, value;
    std::uint64_t minutes = 0;
    {
        std::lock_guard l(type_m_);
        type = schedule_type_;
    }
    {
        std::lock_guard l(value_m_);
        value = schedule_value_;
    }
    {
        std::lock_guard l(interval_m_);
        minutes = interval_minutes_;
    }
    return next_backup_time_of(type, value, minutes, now);
}

std::optional<std::int64_t> AutomatedBackupService::next_backup_time() const {
    std::lock_guard l(next_m_);
    return next_backup_time_;
}

void AutomatedBackupService::set_next_backup_time(std::optional<std::int64_t> t) {
    std::lock_guard l(next_m_);
    next_backup_time_ = t;
}

std::optional<ChannelSender<BackupQueueItem>> AutomatedBackupService::get_queue_sender() const {
    std::lock_guard l(sender_m_);
    return queue_sender_;
}

void AutomatedBackupService::emit_error(const std::string& message) const {
    VAM_LOG_ERROR(kAutomatedBackupServiceServiceLog, "[AUTOMATED_BACKUP] {}", message);
    (void)ipc::emit::automated_backup_error(app_, {message});
}

Status AutomatedBackupService::start() {
    std::lock_guard start_lock(start_m_);
    if (is_running()) return err("Automated backup service is already running");
    VAM_TRY(const StartSettings s,
            db_manager_->read_blocking([](database::Connection& c) -> Result<StartSettings> {
                StartSettings s;
                VAM_TRY(auto row, database::read_backup_settings(c));
                s.enabled = row.automated_backups_enabled;
                s.interval_minutes = row.automated_backups_interval_minutes;
                auto type = database::read_automated_backups_schedule_type(c);
                s.schedule_type = type.ok() ? *type : "interval";
                auto value = database::read_automated_backups_schedule_value(c);
                s.schedule_value = value.ok() ? *value
                                              : R"({"interval":)" + std::to_string(s.interval_minutes) +
                                                    R"(,"unit":"minutes"})";
                return s;
            }));
    if (!s.enabled) return err("Automated backups are disabled");
    {
        std::lock_guard l(interval_m_);
        interval_minutes_ = s.interval_minutes;
    }
    {
        std::lock_guard l(type_m_);
        schedule_type_ = s.schedule_type;
    }
    {
        std::lock_guard l(value_m_);
        schedule_value_ = s.schedule_value;
    }
    const std::uint64_t id = instance_id_.fetch_add(1) + 1;
    auto next = calculate_next_backup_time(now_seconds());
    if (!next) return err(next.take_error());
    markers_.automated_backup_running->store(true);
    set_next_backup_time(*next);
    auto [tx, rx] = make_channel<BackupQueueItem>();
    {
        std::lock_guard l(sender_m_);
        queue_sender_ = std::move(tx);
    }
    auto self = shared_from_this();
    spawn_holding(self, self->backup_queue_processor(id, std::move(rx)), "automated backup queue processor");
    spawn_holding(self, self->scheduler_loop(id), "automated backup scheduler");
    spawn_holding(self, self->timing_broadcaster(id), "automated backup timing broadcaster");
    VAM_LOG_INFO(
        kAutomatedBackupServiceServiceLog,
        "[AUTOMATED_BACKUP] Service started with schedule_type: {}, interval: {} minutes (instance {})",
        s.schedule_type, s.interval_minutes, id);
    (void)ipc::emit::automated_backup_service_started(app_, {.interval_minutes = s.interval_minutes,
                                                             .next_backup_timestamp = shown(*next),
                                                             .schedule_type = s.schedule_type});
    return {};
}

void AutomatedBackupService::stop() {
    markers_.automated_backup_running->store(false);
    set_next_backup_time(std::nullopt);
    std::optional<ChannelSender<BackupQueueItem>> dropped;
    {
        std::lock_guard l(sender_m_);
        dropped.swap(queue_sender_);
    }
    dropped.reset();
    VAM_LOG_INFO(kAutomatedBackupServiceServiceLog, "[AUTOMATED_BACKUP] Service stopped");
    (void)ipc::emit::automated_backup_service_stopped(app_, {});
}

Status AutomatedBackupService::update_schedule(const std::string& schedule_type,
                                               const std::string& schedule_value) {
    {
        std::lock_guard l(type_m_);
        schedule_type_ = schedule_type;
    }
    {
        std::lock_guard l(value_m_);
        schedule_value_ = schedule_value;
    }
    if (is_running()) {
        VAM_TRY(const std::int64_t next, calculate_next_backup_time(now_seconds()));
        set_next_backup_time(next);
        (void)ipc::emit::automated_backup_timing_update(
            app_, {.next_backup_timestamp = shown(next), .schedule_type = schedule_type});
    }
    VAM_LOG_INFO(kAutomatedBackupServiceServiceLog, "[AUTOMATED_BACKUP] Schedule updated: type={}, value={}",
                 schedule_type, schedule_value);
    return {};
}

awaitable<void> AutomatedBackupService::scheduler_loop(std::uint64_t id) {
    auto self = shared_from_this();
    VAM_LOG_INFO(kAutomatedBackupServiceServiceLog,
                 "[AUTOMATED_BACKUP] Backup scheduler started (instance {})", id);
    while (current(id)) {
        const auto next = next_backup_time();
        if (!next) {
            co_await sleep_for(waits.idle_poll);
            continue;
        }
        const auto due = std::chrono::system_clock::time_point(std::chrono::seconds(*next));
        const auto remaining = due - clock();
        if (remaining > std::chrono::system_clock::duration::zero()) {
            co_await sleep_for(std::min<std::chrono::system_clock::duration>(remaining, waits.longest_sleep));
            if (instance_id_.load() != id) {
                VAM_LOG_DEBUG(
                    kAutomatedBackupServiceServiceLog,
                    "[AUTOMATED_BACKUP] Backup scheduler detected stale instance (instance {}), exiting", id);
                break;
            }
            if (clock() < due) continue;
        }
        if (!is_running()) break;
        VAM_LOG_INFO(kAutomatedBackupServiceServiceLog,
                     "[AUTOMATED_BACKUP] Backup scheduler triggering backup (instance {})", id);
        if (instance_id_.load() != id) {
            VAM_LOG_DEBUG(kAutomatedBackupServiceServiceLog,
                          "[AUTOMATED_BACKUP] Skipping backup queue - stale instance (instance {})", id);
        } else {
            co_await blocking([self, id] { self->trigger_backups(id); });
        }
        const std::int64_t now = now_seconds();
        auto following = calculate_next_backup_time(now);
        if (following) {
            set_next_backup_time(*following);
            VAM_LOG_INFO(kAutomatedBackupServiceServiceLog,
                         "[AUTOMATED_BACKUP] Next backup scheduled for {} (instance {})",
                         local_text(*following), id);
        } else {
            VAM_LOG_ERROR(kAutomatedBackupServiceServiceLog,
                          "[AUTOMATED_BACKUP] Failed to calculate next backup time: {} (instance {})",
                          following.error(), id);
            set_next_backup_time(now + 3600);
        }
    }
    VAM_LOG_INFO(kAutomatedBackupServiceServiceLog, "[AUTOMATED_BACKUP] Backup scheduler ended (instance {})",
                 id);
}

Result<AutomatedBackupPass> read_automated_backup_pass(database::Connection& c) {
    AutomatedBackupPass p;
    // The switch, the exclusions and the profiles of one state of the file, under one read lock.
    VAM_TRY(auto one_read, database::ReadTransaction::begin(c));
    VAM_TRY(auto row, database::read_automated_backup_selection(c));
    p.enabled = row.enabled;
    if (!p.enabled) return p;
    auto& excluded = row.excluded_profile_uuids;
    std::sort(excluded.begin(), excluded.end());
    // Only the rows kept are copied out.
    VAM_TRY(p.total, database::visit_profiles_sorted(c, [&](const database::ProfilePlaceView& r) {
                if (std::binary_search(excluded.begin(), excluded.end(), r.uuid, std::less<>())) return;
                p.items.push_back(BackupQueueItem{std::string(r.uuid), std::string(r.name),
                                                  std::string(r.install_path), 0});
            }));
    return p;
}

std::size_t queue_automated_backups(const ChannelSender<BackupQueueItem>& sender,
                                    std::vector<BackupQueueItem>& items) {
    if (sender.send_all(items)) return 0;
    for (const auto& item : items)
        VAM_LOG_ERROR(kAutomatedBackupServiceServiceLog,
                      "[AUTOMATED_BACKUP] Failed to queue backup for profile {}: channel closed",
                      item.profile_name);
    return items.size();
}

void AutomatedBackupService::trigger_backups(std::uint64_t id) {
    auto read = db_manager_->read_blocking(read_automated_backup_pass);
    if (!read) {
        emit_error("Failed to read database for automated backup: " + read.error());
        return;
    }
    if (!read->enabled) {
        VAM_LOG_INFO(kAutomatedBackupServiceServiceLog,
                     "[AUTOMATED_BACKUP] Automated backups disabled in database, stopping service");
        stop();
        return;
    }
    const std::size_t all = read->total;
    const std::size_t dropped = all - read->items.size();
    if (dropped > 0)
        VAM_LOG_INFO(kAutomatedBackupServiceServiceLog,
                     "[AUTOMATED_BACKUP] Skipping {} excluded profiles from automated backup", dropped);
    if (read->items.empty()) {
        VAM_LOG_WARN(kAutomatedBackupServiceServiceLog,
                     "[AUTOMATED_BACKUP] No profiles to backup (total: {}, excluded: {})", all, dropped);
        return;
    }
    const std::size_t remaining = read->items.size();
    VAM_LOG_INFO(kAutomatedBackupServiceServiceLog,
                 "[AUTOMATED_BACKUP] Queueing automated backups for {} profiles (instance {})", remaining,
                 id);
    auto sender = get_queue_sender();
    if (!sender) {
        emit_error("Backup queue channel is not available. The queue processor may have stopped.");
        return;
    }
    const std::size_t failed = queue_automated_backups(*sender, read->items);
    if (failed > 0)
        emit_error("Failed to queue " + std::to_string(failed) + "/" + std::to_string(remaining) +
                   " profile backups. The backup queue may have stopped.");
}

Result<AutomatedBackupJob> AutomatedBackupService::read_job(const BackupQueueItem& item) const {
    return db_manager_->read_blocking([&item](database::Connection& c) -> Result<AutomatedBackupJob> {
        AutomatedBackupJob job;
        job.profile_uuid = item.profile_uuid;
        job.profile_name = item.profile_name;
        job.install_path = item.install_path;
        VAM_TRY(job.backups_directory, database::read_backups_directory(c));
        auto compression = database::read_compression_enabled(c);
        if (!compression) return err("Failed to get compression setting: " + compression.error());
        job.compression_enabled = *compression;
        job.config_files = database::read_backup_config_files(c).value_or(true);
        job.saved_arks = database::read_backup_saved_arks(c).value_or(true);
        job.save_games = database::read_backup_save_games(c).value_or(false);
        return job;
    });
}

awaitable<void> AutomatedBackupService::process_item(std::uint64_t id, BackupQueueItem item) {
    auto self = shared_from_this();
    VAM_LOG_INFO(kAutomatedBackupServiceServiceLog,
                 "[AUTOMATED_BACKUP] Processing backup for profile: {} (instance {})", item.profile_name, id);
    (void)ipc::emit::automated_backup_started(
        app_, {.profile_name = item.profile_name, .profile_uuid = item.profile_uuid});
    VAM_LOG_INFO(kAutomatedBackupServiceServiceLog, "[AUTOMATED_BACKUP] Creating backup for profile: {}",
                 item.profile_name);
    Result<BackupInfo> made = err("");
    const auto work = track_profile_work(app_, long_work::kBackup, item.profile_uuid, "the automated backup");
    auto job = co_await blocking([self, item] { return self->read_job(item); });
    if (job.ok()) {
        job->work = &work;
        made = co_await create_backup_(*job);
    } else
        made = err(job.take_error());
    if (made.ok()) {
        VAM_LOG_INFO(kAutomatedBackupServiceServiceLog,
                     "[AUTOMATED_BACKUP] Backup successful for profile: {} ({})", item.profile_name,
                     made->size_formatted);
        (void)ipc::emit::automated_backup_completed(
            app_,
            {.backup_info = *made, .profile_name = item.profile_name, .profile_uuid = item.profile_uuid});
        co_return;
    }
    const std::string error = made.error();
    VAM_LOG_ERROR(kAutomatedBackupServiceServiceLog, "[AUTOMATED_BACKUP] Backup failed for profile {}: {}",
                  item.profile_name, error);
    if (item.retry_count >= kLastAttempt) {
        (void)ipc::emit::automated_backup_failed(app_, {.error = error,
                                                        .profile_name = item.profile_name,
                                                        .profile_uuid = item.profile_uuid,
                                                        .retry_count = item.retry_count});
        co_return;
    }
    if (instance_id_.load() != id) co_return;
    VAM_LOG_INFO(kAutomatedBackupServiceServiceLog,
                 "[AUTOMATED_BACKUP] Retrying backup for profile {} (attempt {})", item.profile_name,
                 item.retry_count + 2);
    co_await sleep_for(waits.retry_wait);
    if (auto sender = get_queue_sender()) {
        BackupQueueItem again = item;
        ++again.retry_count;
        (void)sender->send(std::move(again));
    }
}

awaitable<void> AutomatedBackupService::backup_queue_processor(std::uint64_t id,
                                                               ChannelReceiver<BackupQueueItem> rx) {
    auto self = shared_from_this();
    for (;;) {
        for (;;) {
            auto item = co_await rx.receive();
            if (!item) break;
            if (!current(id)) {
                VAM_LOG_INFO(kAutomatedBackupServiceServiceLog,
                             "[AUTOMATED_BACKUP] Backup queue processor stopping (instance {})", id);
                break;
            }
            // One automated backup at a time in the whole application, across instances.
            auto permit = co_await backup_permit_->lock();
            if (instance_id_.load() != id) {
                VAM_LOG_INFO(
                    kAutomatedBackupServiceServiceLog,
                    "[AUTOMATED_BACKUP] Backup queue processor detected stale instance after acquiring "
                    "permit (instance {})",
                    id);
                break;
            }
            co_await process_item(id, std::move(*item));
            co_await sleep_for(waits.pause_after);
        }
        VAM_LOG_INFO(kAutomatedBackupServiceServiceLog,
                     "[AUTOMATED_BACKUP] Backup queue processor ended (instance {})", id);
        rx.close();
        if (!current(id)) co_return;
        // The queue ended although this instance still runs: a new one takes its place.
        VAM_LOG_ERROR(kAutomatedBackupServiceServiceLog,
                      "[AUTOMATED_BACKUP] Queue processor exited unexpectedly (instance {}), restarting...",
                      id);
        emit_error("Backup queue processor exited unexpectedly. Restarting...");
        co_await sleep_for(waits.queue_restart_wait);
        if (!current(id)) co_return;
        auto [tx, fresh] = make_channel<BackupQueueItem>();
        {
            std::lock_guard l(sender_m_);
            queue_sender_ = std::move(tx);
        }
        rx = std::move(fresh);
        VAM_LOG_INFO(kAutomatedBackupServiceServiceLog,
                     "[AUTOMATED_BACKUP] Restarting queue processor (instance {})", id);
    }
}

awaitable<void> AutomatedBackupService::timing_broadcaster(std::uint64_t id) {
    auto self = shared_from_this();
    co_await run_periodically(
        PeriodicSchedule(waits.heartbeat_period), [self, id] { return self->current(id); },
        [self]() -> awaitable<void> {
            if (auto next = self->next_backup_time()) {
                const std::int64_t now = self->now_seconds();
                (void)ipc::emit::automated_backup_timing_heartbeat(
                    self->app_, {.current_timestamp = shown(now),
                                 .next_backup_timestamp = shown(*next),
                                 .seconds_until_next = shown(*next - now)});
            }
            co_return;
        });
    VAM_LOG_DEBUG(kAutomatedBackupServiceServiceLog,
                  "[AUTOMATED_BACKUP] Timing broadcaster ended (instance {})", id);
}

void build_automated_backup_service(SetupContext& ctx) {
    auto launch_options = ctx.get<LaunchOptionsFile>();
    ctx.manage(std::make_shared<AutomatedBackupService>(
        ctx.app, ctx.db_manager, ctx.markers, [launch_options](AutomatedBackupJob job) {
            return write_automated_backup(std::move(job), launch_options);
        }));
}

[[nodiscard]] awaitable<void> start_automated_backups_at_launch(SetupContext ctx) {
    auto service = ctx.get<AutomatedBackupService>();
    auto started = co_await blocking([service] { return service->start(); });
    if (!started) print_line_out("Automated backup service not started: " + started.error());
}

}  // namespace vam
