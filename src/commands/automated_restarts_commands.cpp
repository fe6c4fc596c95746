/*
 * Computes when a scheduled restart or shutdown is next due and serves the requests that edit,
 * list, trigger and observe restarts. The schedule type picks a calculator: weekly and daily work
 * on local calendar dates, interval and cron on the JSON schedule value, and an empty result means
 * that no next run can be given. Configuration requests go to a shared template that RestartKind
 * fills in for restarts. Manual triggers and status queries lock single fields of one shared
 * scheduler state. Times are Unix seconds.
 */
#include "commands/automated_restarts_commands.hpp"

#include <nlohmann/json.hpp>

#include <limits>

#include "commands/automated_restarts_commands/schedule_configs.hpp"
#include "commands/automated_restarts_commands/scheduling.hpp"
#include "commands/profile_commands.hpp"
#include "database/profiles.hpp"
#include "database/startup_settings.hpp"
#include "logging/log.hpp"
#include "model/error_text.hpp"
#include "model/schedule.hpp"
#include "platform/local_time.hpp"
#include "runtime/first_use.hpp"
#include "utils/cron.hpp"
#include "utils/time.hpp"

namespace vam::commands::automated_restarts_commands {

namespace {

constexpr const char* kAutomatedRestartsCommandsLog = "commands::automated_restarts_commands";

using SortedJson = nlohmann::json;

// A schedule value as a JSON object, none for an empty text, "{}" or anything that is not an
// object.
std::optional<SortedJson> value_object(std::string_view text) {
    if (text.empty() || text == "{}") return std::nullopt;
    // The third argument turns exceptions off: malformed text comes back as a discarded value,
    // which the next line catches, and does not throw.
    SortedJson v = SortedJson::parse(text, nullptr, false);
    if (v.is_discarded() || !v.is_object()) return std::nullopt;
    return v;
}

std::optional<std::int64_t> as_i64(const SortedJson& v) {
    // The library counts unsigned numbers as integers too, so they must be excluded here. It
    // parses 60 as unsigned and -60 as signed, so 60 takes the second branch. There a value above
    // the signed maximum gives none where a plain cast would turn it negative. Fractions give none
    // as well.
    if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(u);
    }
    return std::nullopt;
}

// Reads the hour or the minute: digits with at most one plus sign before them, from 0 to `max`.
// "07", "7" and "+7" all give 7, while an empty text, "+", "-1" and "7 " are refused. `out` is
// written only on success.
bool part_of_time(std::string_view p, int max, int& out) {
    if (!p.empty() && p.front() == '+') p.remove_prefix(1);
    if (p.empty()) return false;
    std::uint64_t v = 0;
    for (char c : p) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<unsigned>(c - '0');
        // Tested after each digit, so `v` is below 2^32 before it is multiplied again and cannot
        // overflow its 64 bits, however long the text is.
        if (v > std::numeric_limits<std::uint32_t>::max()) return false;
    }
    if (v > static_cast<std::uint64_t>(max)) return false;
    out = static_cast<int>(v);
    return true;
}

// The first instant of a local date at a time of day; none when a clock change skips it.
std::optional<std::int64_t> local_time_on(std::int64_t day_count, const TimeOfDay& t,
                                          platform::LocalTimeMemo& zone) {
    const CivilDate d = civil_from_day_count(day_count);
    const auto at = zone.instants({static_cast<int>(d.year), d.month, d.day, t.hour, t.minute, 0});
    if (at.count == 0) return std::nullopt;
    return at.first;
}

// The local date as a plain day number lets callers reach tomorrow by adding 1, with no care for
// month ends. Adding 86400 seconds to an instant would miss the wanted time of day when the clocks
// change in between.
std::int64_t local_day_count(std::int64_t now, platform::LocalTimeMemo& zone) {
    const platform::LocalDateTime l = zone.local(now);
    return days_from_civil(l.year, l.month, l.day);
}

// Index into the Monday-first flags of a day count.
std::size_t monday_first(std::int64_t day_count) {
    // Adding 6 modulo 7 turns a week that starts with Sunday as 0 into one that starts with Monday
    // as 0: Monday goes from 1 to 0 and Sunday from 0 to 6.
    return static_cast<std::size_t>((weekday_from_day_count(day_count) + 6) % 7);
}

std::optional<std::int64_t> next_weekly(const ScheduleTiming& s, std::int64_t now,
                                        platform::LocalTimeMemo& zone) {
    const auto tod = parse_time_of_day(s.time_of_day);
    if (!tod) return std::nullopt;
    const std::int64_t today = local_day_count(now, zone);
    const auto candidate = local_time_on(today, *tod, zone);
    if (!candidate) return std::nullopt;
    // Today qualifies only while its time is still ahead. A run due exactly now counts as past, so
    // the search moves on to a later day.
    if (*candidate > now && s.days[monday_first(today)]) return candidate;
    // Day 7 is today's weekday again, needed when it is the only one ticked and its time has
    // passed. With only Wednesday set at 09:00, a call on Wednesday at 10:00 finds nothing on days
    // 1 to 6 and returns the Wednesday after.
    for (int d = 1; d <= 7; ++d) {
        const auto at = local_time_on(today + d, *tod, zone);
        if (!at) return std::nullopt;
        if (s.days[monday_first(today + d)]) return at;
    }
    // Reached only when no weekday is ticked, since seven days in a row cover every flag.
    return std::nullopt;
}

std::optional<std::int64_t> next_daily(const ScheduleTiming& s, std::int64_t now,
                                       platform::LocalTimeMemo& zone) {
    // The time of day kept with the row is the fallback; a "time" text in the schedule value takes
    // its place. Once taken, a text that does not parse gives no next run, without a return to the
    // row's time.
    std::string text(s.time_of_day);
    if (auto v = value_object(s.schedule_value)) {
        auto it = v->find("time");
        if (it != v->end() && it->is_string()) text = it->get<std::string>();
    }
    const auto tod = parse_time_of_day(text);
    if (!tod) return std::nullopt;
    const std::int64_t today = local_day_count(now, zone);
    const auto candidate = local_time_on(today, *tod, zone);
    if (!candidate) return std::nullopt;
    if (*candidate > now) return candidate;
    return local_time_on(today + 1, *tod, zone);
}

std::optional<std::int64_t> next_interval(const ScheduleTiming& s, std::int64_t now) {
    const auto v = value_object(s.schedule_value);
    if (!v) return std::nullopt;
    // A restart's value names its unit always.
    const auto interval = schedule::read_interval(Json(*v), schedule::UnitRule::Required).interval();
    if (!interval) return std::nullopt;
    // The anchor is the point from which the intervals are counted. A start_time in the value is
    // used only when it is a positive integer; the row's change time and then its creation time
    // are offered next, together with the anchor found so far.
    std::optional<std::int64_t> anchor;
    if (auto st = v->find("start_time"); st != v->end())
        if (auto t = as_i64(*st); t && *t > 0) anchor = t;
    anchor = parse_local_datetime(anchor, s.updated_at);
    anchor = parse_local_datetime(anchor, s.created_at);
    // Counting from a stored anchor keeps repeated calls on the same series of times. With no
    // anchor at all, `now` stands in, and the series then shifts with every call.
    return interval->next_on_grid(anchor.value_or(now), now);
}

std::optional<std::int64_t> next_cron(const ScheduleTiming& s, std::int64_t now) {
    const auto v = value_object(s.schedule_value);
    if (!v) return std::nullopt;
    auto it = v->find("expression");
    if (it == v->end() || !it->is_string()) return std::nullopt;
    return cron::next_after(it->get<std::string>(), now);
}

Err queue_lock_error(const std::string& cause) {
    return err("Queue lock error: " + cause);
}

}  // namespace

std::optional<TimeOfDay> parse_time_of_day(std::string_view text) {
    // Exactly one colon is required: "7:30" is read as hour 7 and minute 30, while "0730" and
    // "07:30:00" both give none.
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || text.find(':', colon + 1) != std::string_view::npos)
        return std::nullopt;
    TimeOfDay t;
    if (!part_of_time(text.substr(0, colon), 23, t.hour)) return std::nullopt;
    if (!part_of_time(text.substr(colon + 1), 59, t.minute)) return std::nullopt;
    return t;
}

std::optional<std::int64_t> calculate_next_schedule_time(const ScheduleTiming& s, std::int64_t now) {
    // This zone memo lives for one calculation. A caller with many rows can pass its own to the
    // overload below and share it among them.
    platform::LocalTimeMemo zone;
    return calculate_next_schedule_time(s, now, zone);
}

std::optional<std::int64_t> calculate_next_schedule_time(const ScheduleTiming& s, std::int64_t now,
                                                         platform::LocalTimeMemo& zone) {
    switch (s.schedule_type) {
        case ScheduleType::Weekly:
            return next_weekly(s, now, zone);
        case ScheduleType::Daily:
            return next_daily(s, now, zone);
        case ScheduleType::Interval:
            return next_interval(s, now);
        case ScheduleType::Cron:
            return next_cron(s, now);
    }
    return std::nullopt;
}

// The seven flags must stand in Monday-first order, because the weekly search indexes them that
// way; another order would move runs to other weekdays.
ScheduleTiming timing_of(const database::AutomatedRestart& r) {
    return {r.schedule_type, r.schedule_value,
            r.restart_time,  {r.monday, r.tuesday, r.wednesday, r.thursday, r.friday, r.saturday, r.sunday},
            r.created_at,    r.updated_at};
}

// The shutdown time fills the slot that holds the restart time in the overload above, so the same
// calculators serve both kinds of schedule.
ScheduleTiming timing_of(const database::AutomatedShutdown& s) {
    return {s.schedule_type, s.schedule_value,
            s.shutdown_time, {s.monday, s.tuesday, s.wednesday, s.thursday, s.friday, s.saturday, s.sunday},
            s.created_at,    s.updated_at};
}

std::optional<std::int64_t> calculate_next_restart_time(const database::AutomatedRestart& restart,
                                                        std::int64_t now) {
    return calculate_next_schedule_time(timing_of(restart), now);
}

// Joins everything the next time is computed from, apart from the clock: type, day flags, texts
// and the time zone. Two equal strings therefore mean an unchanged schedule, which is how
// memoized_next_run decides whether its stored time still applies.
std::string next_run_basis(const ScheduleTiming& t, std::string_view zone) {
    std::string basis;
    // The 16 spare characters cover one for the type, seven for the days and five separators, 13
    // in all, so the string does not have to grow while it is filled.
    basis.reserve(t.schedule_value.size() + t.time_of_day.size() + t.created_at.size() + t.updated_at.size() +
                  zone.size() + 16);
    basis += static_cast<char>('0' + static_cast<int>(t.schedule_type));
    for (bool day : t.days) basis += day ? '1' : '0';
    for (std::string_view part : {t.schedule_value, t.time_of_day, t.created_at, t.updated_at, zone}) {
        // The separator keeps neighbouring texts apart. Without it, "1" followed by "23" and "12"
        // followed by "3" would give the same basis.
        basis += '\x1f';
        basis += part;
    }
    return basis;
}

std::optional<std::int64_t> memoized_next_run(NextRunMemo& memo, const ScheduleTiming& timing,
                                              std::string basis, std::int64_t now) {
    // The stored time is reused only while it lies ahead, the clock has not gone back behind the
    // moment it was computed, and the schedule is unchanged. After a clock set back, an earlier
    // run could be due again. An empty result is not reused, so a schedule without a next run is
    // computed afresh on each call.
    if (memo.next && memo.computed_at <= now && *memo.next > now && memo.basis == basis) return memo.next;
    memo = {std::move(basis), now, calculate_next_schedule_time(timing, now)};
    return memo.next;
}

// Returns the value with `anchor` as its start_time, or none when there is nothing to rewrite: the
// text is not an object, lacks an integer interval or a text unit, or has a positive start_time
// already. A start_time that is absent, zero, negative or not an integer is replaced, so a value
// once anchored at a positive time keeps its anchor on later calls.
std::optional<std::string> normalize_schedule_value(std::string_view schedule_value, std::int64_t anchor) {
    SortedJson v = SortedJson::parse(schedule_value, nullptr, false);
    if (v.is_discarded() || !v.is_object()) return std::nullopt;
    auto interval = v.find("interval");
    auto unit = v.find("unit");
    if (interval == v.end() || !as_i64(*interval) || unit == v.end() || !unit->is_string())
        return std::nullopt;
    if (auto st = v.find("start_time"); st != v.end() && st->is_number_integer()) {
        const auto t = as_i64(*st);
        if (!t || *t > 0) return std::nullopt;  // an integer past the signed range is positive too
    }
    v["start_time"] = anchor;
    // Writes compact text on one line with the keys in alphabetical order. The last argument makes
    // invalid UTF-8 be substituted where the default handler would throw.
    return v.dump(-1, ' ', false, SortedJson::error_handler_t::replace);
}

// Refuses only a numeric interval below 1, so 0, -5 and 0.5 fail and 1 passes. Malformed text, a
// missing interval or one that is not a number succeeds, which lets values of other schedule types
// through.
Status check_interval_value(std::string_view schedule_value) {
    SortedJson v = SortedJson::parse(schedule_value, nullptr, false);
    if (v.is_discarded() || !v.is_object()) return {};
    auto interval = v.find("interval");
    if (interval == v.end() || !interval->is_number()) return {};
    // Compared as a double, so that a fraction is not cut to a whole number first and a very large
    // integer does not wrap.
    if (interval->get<double>() < 1) return err("Interval must be at least 1");
    return {};
}

std::shared_ptr<AutomatedSchedulerState> scheduler_state_handle(const ipc::AppHandle& app) {
    // Start-up registers the state with the services. A handle made without start-up (a tool, a
    // test), or a run that outlives the registry's copy while the application ends, gets one here
    // rather than none.
    return registered_or_made<AutomatedSchedulerState>(*app.state);
}

namespace {

// Fits the shared configuration code to restarts: the row, request and summary types, two members
// of the scheduler state, the log words and the hooks below. The template finds all of these by
// name at compile time, so a rename here has to be matched there.
struct RestartKind : ScheduleKindBase<database::AutomatedRestart, CreateAutomatedRestartRequest,
                                      UpdateAutomatedRestartRequest, RestartConfigSummary,
                                      &AutomatedSchedulerState::restart_queue,
                                      &AutomatedSchedulerState::restart_runs_queued> {
    static constexpr const char* kModule = automated_restarts_commands::kAutomatedRestartsCommandsLog;
    static constexpr const char* kWord = "restart";
    static constexpr const char* kTag = "[RESTART]";
    static constexpr const char* kOwnFlag = "update_before_start";

    static const database::AutomatedRestartsTable& table() { return database::automated_restarts_table(); }
    static std::optional<std::int64_t> next_time(const Row& row, std::int64_t now,
                                                 platform::LocalTimeMemo& zone) {
        return calculate_next_schedule_time(timing_of(row), now, zone);
    }
    // Carries over the fields that belong to restarts. One left out here would stay unset in an
    // update built from a create request.
    static void copy_own(Update& u, const Create& c) {
        u.restart_time = c.restart_time;
        u.skip_if_offline = c.skip_if_offline;
        u.update_before_start = c.update_before_start;
    }
    static bool wants_update(const Create& c) { return c.update_before_start; }
    // An update that leaves the flag out counts as not asking for it.
    static bool wants_update(const Update& u) { return u.update_before_start.value_or(false); }
    // Two updates before one start would run: the start-up settings' own and this one's.
    static Status check_own(database::Connection& c, const std::string& profile_uuid, bool wants) {
        if (!wants) return {};
        // Only a start-up row that was read and has its own flag on leads to the conflict; a
        // profile without such a row passes.
        auto startup = database::read_startup_settings(c, profile_uuid);
        if (startup.ok() && *startup && (*startup)->update_before_start) return err(kStartupUpdateConflict);
        return {};
    }
};

using Configs = ScheduleConfigs<RestartKind>;

}  // namespace

void build_automated_scheduler_state(SetupContext& ctx) {
    ctx.manage(std::make_shared<AutomatedSchedulerState>());
}

// Taking `now` as an argument lets the caller fix the instant from which the next times are
// computed; the overload below supplies the current second.
[[nodiscard]] awaitable<Result<std::vector<RestartConfigSummary>>> list_restart_configs_with_next_time(
    std::shared_ptr<DbConn> db, std::int64_t now) {
    return Configs::list_with_next_time(std::move(db), now);
}

[[nodiscard]] awaitable<Result<std::vector<RestartConfigSummary>>> list_restart_configs_with_next_time(
    std::shared_ptr<DbConn> db) {
    co_return co_await list_restart_configs_with_next_time(std::move(db), unix_seconds_now());
}

// Like get, update and delete below, this is a plain function that returns the template's
// awaitable, so the arguments are moved on and no second coroutine is wrapped around the work.
[[nodiscard]] awaitable<Result<AutomatedRestart>> set_automated_restart_config(
    Db db, std::string profile_uuid, CreateAutomatedRestartRequest config, ipc::AppHandle app) {
    return Configs::set(db.ptr, std::move(profile_uuid), std::move(config), std::move(app));
}

[[nodiscard]] awaitable<Result<std::optional<AutomatedRestart>>> get_automated_restart_config(
    Db db, std::string profile_uuid) {
    return Configs::get(db.ptr, std::move(profile_uuid));
}

[[nodiscard]] awaitable<Result<std::vector<RestartConfigSummary>>> get_all_automated_restart_configs(Db db) {
    co_return co_await list_restart_configs_with_next_time(db.ptr);
}

[[nodiscard]] awaitable<Result<AutomatedRestart>> update_automated_restart_config(
    Db db, std::string profile_uuid, UpdateAutomatedRestartRequest update) {
    return Configs::update(db.ptr, std::move(profile_uuid), std::move(update));
}

[[nodiscard]] awaitable<Status> delete_automated_restart_config(Db db, std::string profile_uuid,
                                                                ipc::AppHandle app) {
    return Configs::remove(db.ptr, std::move(profile_uuid), std::move(app));
}

// Only appends an entry to the restart queue and returns, so the text confirms the queueing and
// not a restart. The queue is not searched first: two calls for one profile add two entries.
Result<std::string> trigger_manual_restart(std::string profile_uuid, ipc::AppHandle app) {
    VAM_LOG_INFO(kAutomatedRestartsCommandsLog, "[RESTART] Manual restart triggered for profile: {}",
                 profile_uuid);
    // The time comes from the scheduler's own clock function, so queue entries and the scheduler
    // go by the same clock.
    const std::int64_t now = scheduler_timings(app).now();
    auto state = scheduler_state_handle(app);
    {
        // The block ends the lock before the log call that follows. `state` is declared outside
        // it, so the queue outlives its guard.
        auto queue = state->restart_queue.lock();
        if (!queue.ok()) return queue_lock_error(queue.error());
        (*queue)->push_back({profile_uuid, now, true});
    }
    VAM_LOG_INFO(kAutomatedRestartsCommandsLog, "[RESTART] Manual restart queued for profile: {}",
                 profile_uuid);
    return "Manual restart queued for profile: " + profile_uuid;
}

Status start_restart_scheduler(ipc::AppHandle app) {
    return launch_restart_scheduler(app);
}

Status stop_restart_scheduler(ipc::AppHandle app) {
    return stop_restart_scheduler_now(app);
}

[[nodiscard]] awaitable<Result<bool>> is_restart_scheduler_running(ipc::AppHandle app) {
    // The temporary state handle lives until the end of the full expression, so the state stays in
    // existence for the whole locked read. The status queries below rely on the same thing.
    co_return locked_value(scheduler_state_handle(app)->restart_scheduler_running,
                           "Lock error: ", [](bool running) { return running; });
}

[[nodiscard]] awaitable<Result<std::vector<std::string>>> get_startup_queue_status(ipc::AppHandle app) {
    co_return locked_value(scheduler_state_handle(app)->startup_queue,
                           "Queue lock error: ", [](const StartupQueue& q) {
                               std::vector<std::string> out;
                               // Only the uuids are copied, in the queue's order from front to
                               // back.
                               for (const auto& e : q.entries) out.push_back(e.profile_uuid);
                               return out;
                           });
}

[[nodiscard]] awaitable<Result<std::vector<RestartQueueEntry>>> get_restart_queue_status(ipc::AppHandle app) {
    co_return locked_value(scheduler_state_handle(app)->restart_queue,
                           "Queue lock error: ", [](const std::deque<RestartQueueEntry>& q) {
                               // The whole queue is copied under the lock, front entry first, so
                               // the caller holds a snapshot that later pushes do not change.
                               return std::vector<RestartQueueEntry>(q.begin(), q.end());
                           });
}

[[nodiscard]] awaitable<Result<bool>> is_profile_restart_in_progress(std::string profile_uuid,
                                                                     ipc::AppHandle app) {
    co_return locked_value(scheduler_state_handle(app)->restarts_in_progress, "Lock error: ",
                           [&](const std::set<std::string>& s) { return s.count(profile_uuid) > 0; });
}

[[nodiscard]] awaitable<Result<bool>> is_restart_in_progress(ipc::AppHandle app) {
    co_return locked_value(scheduler_state_handle(app)->restarts_in_progress,
                           "Lock error: ", [](const std::set<std::string>& s) { return !s.empty(); });
}

[[nodiscard]] awaitable<Result<std::vector<std::string>>> get_profiles_restarting(ipc::AppHandle app) {
    co_return locked_value(scheduler_state_handle(app)->restarts_in_progress,
                           "Lock error: ", [](const std::set<std::string>& s) {
                               // The uuids come out in the set's sorted order, which says nothing
                               // about which restart began first.
                               return std::vector<std::string>(s.begin(), s.end());
                           });
}

}  // namespace vam::commands::automated_restarts_commands
