#pragma once
// Automated server backups: while the service runs, every profile not excluded is backed up at the
// times of the stored schedule (an interval, a daily local time or a cron expression), one backup
// at a time in the whole application, each failed one retried twice. Three tasks work for a start:
// the scheduler, which queues the profiles when a run falls due; the queue processor, which makes the
// backups; and the timing broadcaster, which tells the pages every 5 s how long until the next run.
// Every start is a new instance; the tasks of an earlier one end as soon as they see it is stale.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "database/db_manager.hpp"
#include "ipc/command.hpp"
#include "markers/server_state.hpp"
#include "model/backup_files.hpp"
#include "model/json.hpp"
#include "runtime/async_mutex.hpp"
#include "runtime/channel.hpp"
#include "runtime/clock.hpp"
#include "runtime/result.hpp"
#include "runtime/runtime.hpp"
#include "services/long_work.hpp"
#include "services/server_control.hpp"
#include "services/setup_context.hpp"

namespace vam {

// ---- The schedule: a type ("interval", "daily", "cron") and a JSON value text. Instants are whole
// seconds since 1970-01-01 UTC; daily and cron schedules are read in local time.

// The next run after `now`. Any other type runs every `fallback_minutes` (3600 s when that is 0 or
// too large to count in seconds).
Result<std::int64_t> next_backup_time_of(std::string_view schedule_type, std::string_view schedule_value,
                                         std::uint64_t fallback_minutes, std::int64_t now);
// The first instant strictly after `now` that a cron expression of 5 fields (crontab: seconds 0),
// 6 (seconds first) or 7 (a year last) or a shortcut matches. Days of week run 0 to 7, 0 and 7 Sunday.
Result<std::int64_t> next_cron_time(std::string_view expression, std::int64_t now);

// ---- The service

struct BackupQueueItem {
    std::string profile_uuid;
    std::string profile_name;
    std::string install_path;
    std::uint8_t retry_count = 0;
};

// What one automated backup is made of: the profile and the backup settings read for it.
struct AutomatedBackupJob {
    std::string profile_uuid;
    std::string profile_name;
    std::string install_path;
    std::string backups_directory;
    bool compression_enabled = true;
    bool config_files = true;
    bool saved_arks = true;
    bool save_games = false;
    // The backup's piece of long work, which the end may cut.
    const LongWorkRegistry::Guard* work = nullptr;
};
// Writes one backup; the reply is the backup's description.
using CreateAutomatedBackup = std::function<awaitable<Result<BackupInfo>>(AutomatedBackupJob)>;

// The service's waits; tests shorten them.
struct AutomatedBackupWaits {
    std::chrono::milliseconds retry_wait{30000};       // before a failed backup is queued again
    std::chrono::milliseconds pause_after{5000};       // after each backup, before the next
    std::chrono::milliseconds heartbeat_period{5000};  // between two timing heartbeats
    std::chrono::milliseconds idle_poll{10000};        // the scheduler's look when no time is stored
    std::chrono::milliseconds longest_sleep{60000};    // so a changed next time is seen within this
    std::chrono::milliseconds queue_restart_wait{5000};
};

class AutomatedBackupService : public std::enable_shared_from_this<AutomatedBackupService> {
  public:
    static constexpr std::uint8_t kLastAttempt = 2;  // retry counts 0, 1 and 2: three attempts

    AutomatedBackupService(ipc::AppHandle app, std::shared_ptr<database::DatabaseManager> db_manager,
                           MarkerManager markers, CreateAutomatedBackup create_backup);

    // Reads the switch and the schedule from the database and starts a new instance. Fails with
    // "Automated backup service is already running", "Automated backups are disabled", a database
    // error or the schedule's error (the service then stays stopped).
    Status start();
    // Clears the running flag and the next time and drops the queue's sending end; the tasks end at
    // their next look, a backup in progress is finished first.
    void stop();
    bool is_running() const;

    // The next run from the stored schedule and `now`.
    Result<std::int64_t> calculate_next_backup_time(std::int64_t now) const;
    std::optional<std::int64_t> next_backup_time() const;
    void set_next_backup_time(std::optional<std::int64_t> t);
    // Stores a new schedule; while running, the next time is computed from it and pushed to the pages.
    Status update_schedule(const std::string& schedule_type, const std::string& schedule_value);
    std::optional<ChannelSender<BackupQueueItem>> get_queue_sender() const;
    void emit_error(const std::string& message) const;

    std::uint64_t instance_id() const { return instance_id_.load(); }

    // Tests shorten the waits and set the clock.
    AutomatedBackupWaits waits;
    Clock clock;

  private:
    std::int64_t now_seconds() const;
    bool current(std::uint64_t id) const { return is_running() && instance_id_.load() == id; }
    [[nodiscard]] awaitable<void> scheduler_loop(std::uint64_t id);
    [[nodiscard]] awaitable<void> backup_queue_processor(std::uint64_t id,
                                                         ChannelReceiver<BackupQueueItem> rx);
    [[nodiscard]] awaitable<void> timing_broadcaster(std::uint64_t id);
    // Queues every profile not excluded; a stopped switch stops the service instead.
    void trigger_backups(std::uint64_t id);
    [[nodiscard]] awaitable<void> process_item(std::uint64_t id, BackupQueueItem item);
    Result<AutomatedBackupJob> read_job(const BackupQueueItem& item) const;

    ipc::AppHandle app_;
    std::shared_ptr<database::DatabaseManager> db_manager_;
    MarkerManager markers_;
    CreateAutomatedBackup create_backup_;
    std::mutex start_m_;  // a start's test, reads and set are one step
    mutable std::mutex interval_m_, type_m_, value_m_, next_m_, sender_m_;
    std::uint64_t interval_minutes_ = 60;
    std::string schedule_type_ = "interval";
    std::string schedule_value_ = R"({"interval":60,"unit":"minutes"})";
    std::optional<std::int64_t> next_backup_time_;
    std::optional<ChannelSender<BackupQueueItem>> queue_sender_;
    std::shared_ptr<AsyncMutex> backup_permit_ = AsyncMutex::make();
    std::atomic<std::uint64_t> instance_id_{0};
};

// Builds the service with the backup writer it is given and registers it.
// With the archive writer and the registered launch options file.
void build_automated_backup_service(SetupContext& ctx);
// One automated backup as the backups made by hand are written, with its own description.
[[nodiscard]] awaitable<Result<BackupInfo>> write_automated_backup(
    AutomatedBackupJob job, std::shared_ptr<LaunchOptionsFile> launch_options);
[[nodiscard]] awaitable<void> start_automated_backups_at_launch(SetupContext ctx);

}  // namespace vam
