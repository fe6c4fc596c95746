#include "database/event_scheduler.hpp"

#include <charconv>
#include <chrono>
#include <optional>

#include "database/time_text.hpp"
#include "logging/log.hpp"
#include "model/json.hpp"
#include "platform/local_time.hpp"

namespace vam::database {

namespace {

std::int32_t current_local_year() {
    const std::string text =
        platform::format_tm(platform::to_local_tm(std::chrono::system_clock::now()), "%Y");
    std::int32_t year = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), year);
    if (ec != std::errc() || end != text.data() + text.size()) return 2026;
    return year;
}

// The instant at which the local clock reads 23:59:59 on the given date: one second before the next
// local midnight. Counting 86,399 s from this day's midnight would be an hour off on the day the
// clocks change (for example at the end of summer time on the last day of an event).
std::optional<std::int64_t> local_end_of_day(int year, unsigned month, unsigned day) {
    using namespace std::chrono;
    const year_month_day date{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}};
    if (!date.ok()) return std::nullopt;
    const year_month_day next{sys_days{date} + days{1}};
    if (auto m = platform::local_midnight(static_cast<int>(next.year()), static_cast<unsigned>(next.month()),
                                          static_cast<unsigned>(next.day())))
        return *m - 1;
    // The next midnight is skipped or doubled by a change at midnight; 23:59:59 itself still exists.
    if (auto m = platform::local_midnight(year, month, day)) return *m + 86399;
    return std::nullopt;
}

}  // namespace

const std::vector<PresetEvent>& preset_events() {
    static const std::vector<PresetEvent> presets = {
        {"Love Ascended", "927084", 2, 10, 2, 20},  {"Winter Wonderland", "927090", 12, 18, 1, 5},
        {"Turkey Trial", "927083", 11, 20, 11, 30}, {"Fear Ascended", "877752", 10, 24, 11, 3},
        {"Summer Bash", "927091", 6, 20, 7, 10},
    };
    return presets;
}

Status init_event_scheduler_tables(Connection& conn) {
    VAM_LOG_DEBUG("database::event_scheduler", "[EVENT_SCHEDULER] Initializing database tables");
    for (const char* sql : {
             R"(CREATE TABLE IF NOT EXISTS event_scheduled_events (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    mod_ids TEXT NOT NULL,
    profile_uuids TEXT NULL,
    start_datetime INTEGER NOT NULL,
    end_datetime INTEGER NOT NULL,
    graceful_shutdown_on_start BOOLEAN NOT NULL DEFAULT 0,
    restart_after_start BOOLEAN NOT NULL DEFAULT 1,
    shutdown_reason_on_start TEXT NULL,
    graceful_shutdown_on_end BOOLEAN NOT NULL DEFAULT 0,
    restart_after_end BOOLEAN NOT NULL DEFAULT 1,
    shutdown_reason_on_end TEXT NULL,
    is_preset BOOLEAN NOT NULL DEFAULT 0,
    is_active BOOLEAN NOT NULL DEFAULT 0,
    is_started BOOLEAN NOT NULL DEFAULT 0,
    is_ended BOOLEAN NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL,
    last_start_action_at INTEGER NULL,
    last_end_action_at INTEGER NULL
))",
             R"(CREATE TABLE IF NOT EXISTS event_scheduler_history (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    event_id INTEGER NOT NULL,
    event_name TEXT NOT NULL,
    profile_uuid TEXT NOT NULL,
    action TEXT NOT NULL,
    mod_ids TEXT NULL,
    error_message TEXT NULL,
    timestamp INTEGER NOT NULL,
    FOREIGN KEY (event_id) REFERENCES event_scheduled_events (id) ON DELETE CASCADE
))",
             "CREATE INDEX IF NOT EXISTS idx_event_scheduled_events_active ON "
             "event_scheduled_events(is_active)",
             "CREATE INDEX IF NOT EXISTS idx_event_scheduled_events_start ON "
             "event_scheduled_events(start_datetime)",
             "CREATE INDEX IF NOT EXISTS idx_event_scheduled_events_end ON "
             "event_scheduled_events(end_datetime)",
             "CREATE INDEX IF NOT EXISTS idx_event_scheduler_history_event_id ON "
             "event_scheduler_history(event_id)",
             "CREATE INDEX IF NOT EXISTS idx_event_scheduler_history_timestamp ON "
             "event_scheduler_history(timestamp)",
         })
        VAM_TRY_VOID(conn.execute_batch(sql));
    VAM_LOG_DEBUG("database::event_scheduler", "[EVENT_SCHEDULER] Database tables initialized successfully");
    return {};
}

Status seed_preset_events(Connection& conn) {
    VAM_LOG_DEBUG("database::event_scheduler", "[EVENT_SCHEDULER] Seeding preset events");
    const std::int64_t now = unix_seconds_now();
    const std::int32_t year = current_local_year();
    VAM_TRY(
        Statement exists,
        conn.prepare("SELECT COUNT(*) > 0 FROM event_scheduled_events WHERE name = ?1 AND is_preset = 1"));
    VAM_TRY(Statement insert,
            conn.prepare(
                "INSERT INTO event_scheduled_events (name, mod_ids, profile_uuids, start_datetime, "
                "end_datetime, graceful_shutdown_on_start, restart_after_start, shutdown_reason_on_start, "
                "graceful_shutdown_on_end, restart_after_end, shutdown_reason_on_end, is_preset, is_active, "
                "is_started, is_ended, created_at, updated_at) "
                "VALUES (?1, ?2, NULL, ?3, ?4, 0, 1, NULL, 0, 1, NULL, 1, 0, 0, 0, ?5, ?5)"));
    for (const auto& p : preset_events()) {
        exists.reset();
        exists.bind_all(p.name);
        bool present = false;
        if (auto row = exists.step(); row.ok() && *row) present = exists.get_bool(0).value_or(false);
        exists.reset();
        if (present) continue;

        // A midnight that the clocks skip or pass twice has no single instant; the seed then uses now.
        const std::int64_t start = platform::local_midnight(year, p.start_month, p.start_day).value_or(now);
        const std::int32_t end_year = p.end_month < p.start_month ? year + 1 : year;
        const std::int64_t end = local_end_of_day(end_year, p.end_month, p.end_day).value_or(now);
        const std::string mod_ids = json_write(Json::array({std::string(p.mod_id)}));

        insert.reset();
        insert.bind_all(p.name, mod_ids, start, end, now);
        VAM_TRY_VOID(insert.run());
        VAM_LOG_INFO("database::event_scheduler", "[EVENT_SCHEDULER] Seeded preset event: {}", p.name);
    }
    return {};
}

}  // namespace vam::database
