#include "services/player_profile_cleanup_service.hpp"

#include <filesystem>

#include "database/backup_settings.hpp"
#include "database/player_profile_backups.hpp"
#include "logging/log.hpp"
#include "platform/os_error.hpp"
#include "utils/time.hpp"

namespace vam {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPlayerProfileCleanupServiceLog = "services::player_profile_cleanup_service";
constexpr std::uint32_t kRetentionFallback = 30;
constexpr std::uint32_t kMaxPerPlayerFallback = 50;
constexpr std::int64_t kSecondsPerDay = 86400;

struct Switches {
    bool backups = false;
    bool cleanup = true;
};

Switches read_switches(database::Connection& c) {
    Switches s;
    s.backups = database::read_backup_settings_flag(c, "player_profile_backups_enabled").value_or(false);
    s.cleanup = database::read_backup_settings_flag(c, "player_profile_cleanup_enabled").value_or(true);
    return s;
}

// Removes the archive, then the row; a file that cannot be removed keeps its row for the next run.
void delete_backup(database::Connection& c, std::int64_t id, const std::string& path) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(path, ec))) {
        fs::remove(path, ec);
        if (ec) {
            VAM_LOG_ERROR(kPlayerProfileCleanupServiceLog,
                          "[PLAYER_CLEANUP_SERVICE] Failed to delete backup file {}: {}", path,
                          platform::os_error_text(ec));
            return;
        }
    }
    if (auto removed = database::delete_player_profile_backup_row(c, id); !removed.ok())
        VAM_LOG_ERROR(kPlayerProfileCleanupServiceLog,
                      "[PLAYER_CLEANUP_SERVICE] Failed to delete backup record {}: {}", id, removed.error());
}

}  // namespace

PlayerProfileCleanupService::PlayerProfileCleanupService(std::shared_ptr<DbConn> db) : db_(std::move(db)) {}

void PlayerProfileCleanupService::start() {
    VAM_LOG_INFO(kPlayerProfileCleanupServiceLog,
                 "[PLAYER_CLEANUP_SERVICE] Starting player profile cleanup service");
    auto ticket = generation_.start();
    auto self = shared_from_this();
    PeriodicSchedule schedule(period, MissedTicks::DelayOne, std::chrono::steady_clock::now() + period);
    spawn(run_periodically(
              schedule, [ticket] { return ticket.current(); }, [self] { self->hourly_check(); }),
          "player profile cleanup");
    VAM_LOG_INFO(kPlayerProfileCleanupServiceLog,
                 "[PLAYER_CLEANUP_SERVICE] Player profile cleanup service started");
}

void PlayerProfileCleanupService::stop() {
    generation_.stop();
}

void PlayerProfileCleanupService::hourly_check() {
    Switches s;
    {
        auto guard = db_->lock_db();
        if (!guard.ok()) return;
        s = read_switches(**guard);
    }
    if (!s.backups) return;
    if (!s.cleanup) {
        VAM_LOG_DEBUG(kPlayerProfileCleanupServiceLog,
                      "[PLAYER_CLEANUP_SERVICE] Cleanup is disabled, skipping");
        return;
    }
    VAM_LOG_DEBUG(kPlayerProfileCleanupServiceLog, "[PLAYER_CLEANUP_SERVICE] Running cleanup check");
    perform_cleanup();
}

void PlayerProfileCleanupService::perform_cleanup() {
    VAM_LOG_INFO(kPlayerProfileCleanupServiceLog,
                 "[PLAYER_CLEANUP_SERVICE] Performing cleanup of old player profile backups");
    auto guard = db_->lock_db();
    if (!guard.ok()) return;
    database::Connection& c = **guard;
    const std::uint32_t retention =
        database::read_backup_settings_count(c, "player_profile_retention_days").value_or(kRetentionFallback);
    const std::uint32_t max_per_player =
        database::read_backup_settings_count(c, "player_profile_max_backups_per_player")
            .value_or(kMaxPerPlayerFallback);
    VAM_LOG_DEBUG(kPlayerProfileCleanupServiceLog,
                  "[PLAYER_CLEANUP_SERVICE] Retention: {} days, Max per player: {}", retention,
                  max_per_player);

    const std::int64_t cutoff = clock.unix_seconds() - static_cast<std::int64_t>(retention) * kSecondsPerDay;
    VAM_LOG_DEBUG(kPlayerProfileCleanupServiceLog,
                  "[PLAYER_CLEANUP_SERVICE] Cleaning up backups older than {} days (timestamp: {})",
                  retention, cutoff);
    if (auto old = database::get_player_backups_older_than(c, cutoff); !old.ok()) {
        VAM_LOG_ERROR(kPlayerProfileCleanupServiceLog,
                      "[PLAYER_CLEANUP_SERVICE] Failed to query old backups: {}", old.error());
    } else {
        VAM_LOG_INFO(kPlayerProfileCleanupServiceLog,
                     "[PLAYER_CLEANUP_SERVICE] Found {} backups older than {} days", old->size(), retention);
        for (const auto& b : *old) {
            VAM_LOG_DEBUG(kPlayerProfileCleanupServiceLog,
                          "[PLAYER_CLEANUP_SERVICE] Deleting old backup: {} (player: {}, created: {})", b.id,
                          b.player_name, b.created_at);
            delete_backup(c, b.id, b.backup_path);
        }
    }

    VAM_LOG_DEBUG(kPlayerProfileCleanupServiceLog,
                  "[PLAYER_CLEANUP_SERVICE] Enforcing max {} backups per player", max_per_player);
    // Counted per EOS id: a player stored under several names has one limit.
    auto over = database::get_players_over_backup_limit(c, max_per_player);
    if (!over.ok()) {
        VAM_LOG_ERROR(kPlayerProfileCleanupServiceLog,
                      "[PLAYER_CLEANUP_SERVICE] Failed to query player backup counts: {}", over.error());
        return;
    }
    for (const auto& p : *over) {
        const std::int64_t excess = p.count - static_cast<std::int64_t>(max_per_player);
        VAM_LOG_INFO(
            kPlayerProfileCleanupServiceLog,
            "[PLAYER_CLEANUP_SERVICE] Player {} (EOSID: {}) has {} backups (limit: {}), deleting {} oldest",
            p.player_name, p.player_eosid, p.count, max_per_player, excess);
        auto oldest = database::get_oldest_player_backups(c, p.player_eosid, excess);
        if (!oldest.ok()) {
            VAM_LOG_ERROR(kPlayerProfileCleanupServiceLog,
                          "[PLAYER_CLEANUP_SERVICE] Failed to query oldest backups: {}", oldest.error());
            continue;
        }
        for (const auto& b : *oldest) {
            VAM_LOG_DEBUG(kPlayerProfileCleanupServiceLog,
                          "[PLAYER_CLEANUP_SERVICE] Deleting excess backup: {} for player {} (EOSID: {})",
                          b.id, p.player_name, p.player_eosid);
            delete_backup(c, b.id, b.backup_path);
        }
    }
}

Result<std::string> PlayerProfileCleanupService::run_manual_cleanup() {
    VAM_LOG_INFO(kPlayerProfileCleanupServiceLog, "[PLAYER_CLEANUP_SERVICE] Running manual cleanup");
    Switches s;
    {
        auto guard = db_->lock_db();
        if (!guard.ok()) return err("Failed to lock database connection");
        s = read_switches(**guard);
    }
    if (!s.backups) return err("Player profile backups are not enabled");
    if (!s.cleanup) return err("Player profile cleanup is disabled");
    perform_cleanup();
    return std::string("Manual cleanup completed successfully");
}

void build_player_profile_cleanup_service(SetupContext& ctx) {
    auto db =
        ctx.open_background_connection("Failed to initialize player profile cleanup database connection");
    ctx.manage(std::make_shared<PlayerProfileCleanupService>(std::move(db)));
}

[[nodiscard]] awaitable<void> start_player_profile_cleanup_at_launch(SetupContext ctx) {
    ctx.get<PlayerProfileCleanupService>()->start();
    co_return;
}

}  // namespace vam
