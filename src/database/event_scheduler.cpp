/*
 * Keeps scheduled events and the history of actions on them in two SQLite tables, and turns rows
 * into model objects and back. Reads of events go through one column list and one row reader, and
 * the operations that return a stored event write first and then read the row back by id. An event
 * moves through three flags: it is switched active, marked started, then marked ended, which also
 * switches it off; editing or resetting it clears the last two marks. The queries for pending, due
 * and running events are filters over these flags, so a change to what one flag means touches them
 * all. The tables must exist before anything else here runs, and nothing but the log is shared
 * between calls outside the database.
 */
#include "database/event_scheduler.hpp"

#include <charconv>
#include <chrono>
#include <limits>
#include <optional>

#include "database/rows.hpp"
#include "database/time_text.hpp"
#include "logging/log.hpp"
#include "model/json.hpp"
#include "platform/local_time.hpp"

namespace vam::database {

namespace {

constexpr const char* kEventSchedulerLog = "database::event_scheduler";

// Every SELECT of events names the twenty columns in the table's order; event_from_row reads them by
// position.
constexpr const char* kScheduledEventColumns =
    "id, name, mod_ids, profile_uuids, start_datetime, end_datetime, graceful_shutdown_on_start, "
    "restart_after_start, shutdown_reason_on_start, graceful_shutdown_on_end, restart_after_end, "
    "shutdown_reason_on_end, is_preset, is_active, is_started, is_ended, created_at, updated_at, "
    "last_start_action_at, last_end_action_at";

// Joins the fixed SELECT and the caller's tail with no separator, so `rest` must begin with a
// space, as in " WHERE id = ?1"; without it the table name and the first keyword would run
// together.
std::string select_events(std::string_view rest) {
    return std::string("SELECT ") + kScheduledEventColumns + " FROM event_scheduled_events" +
           std::string(rest);
}

// A stored list that is no JSON array of texts reads as none: a damaged column never hides the row.
std::optional<std::vector<std::string>> stored_list(const Statement& st, int column) {
    // NULL, an unreadable text and a text that is not a list all give nullopt, while a stored "[]"
    // gives an empty list. Callers that care about the difference must not fold the two together.
    if (st.is_null(column)) return std::nullopt;
    auto text = st.get_text(column);
    if (!text.ok()) return std::nullopt;
    auto list = json_parse_vec_string(*text);
    if (!list.ok()) return std::nullopt;
    return std::move(list).value();
}

// The writing side of stored_list: nullopt stays nullopt and is stored as NULL, an empty list
// becomes "[]", so both come back as they were. It suits only columns that allow NULL; the events'
// mod_ids column does not, which is why that one is written with json_write directly.
std::optional<std::string> list_text(const std::optional<std::vector<std::string>>& list) {
    if (!list) return std::nullopt;
    return json_write(Json(*list));
}

// The numbers are positions in kScheduledEventColumns, so a column added or moved there must be
// added or moved here too. A scalar that cannot be read fails the whole row, but the two list
// columns go through stored_list and never do. Damaged mod_ids become an empty list, while damaged
// profile_uuids become nullopt, the same as a stored NULL.
Result<ScheduledEvent> event_from_row(const Statement& st) {
    ScheduledEvent e;
    VAM_TRY(e.id, st.get_i64(0));
    VAM_TRY(e.name, st.get_text(1));
    e.mod_ids = stored_list(st, 2).value_or(std::vector<std::string>{});
    e.profile_uuids = stored_list(st, 3);
    VAM_TRY(e.start_datetime, st.get_i64(4));
    VAM_TRY(e.end_datetime, st.get_i64(5));
    VAM_TRY(e.graceful_shutdown_on_start, st.get_bool(6));
    VAM_TRY(e.restart_after_start, st.get_bool(7));
    VAM_TRY(e.shutdown_reason_on_start, st.get_opt_text(8));
    VAM_TRY(e.graceful_shutdown_on_end, st.get_bool(9));
    VAM_TRY(e.restart_after_end, st.get_bool(10));
    VAM_TRY(e.shutdown_reason_on_end, st.get_opt_text(11));
    VAM_TRY(e.is_preset, st.get_bool(12));
    VAM_TRY(e.is_active, st.get_bool(13));
    VAM_TRY(e.is_started, st.get_bool(14));
    VAM_TRY(e.is_ended, st.get_bool(15));
    VAM_TRY(e.created_at, st.get_i64(16));
    VAM_TRY(e.updated_at, st.get_i64(17));
    VAM_TRY(e.last_start_action_at, st.get_opt_i64(18));
    VAM_TRY(e.last_end_action_at, st.get_opt_i64(19));
    return e;
}

// ?1 to ?11: the definition's fields in the request's order, with the defaults of a new event.
void bind_event_definition(Statement& st, const CreateScheduledEventRequest& r) {
    // Insert and update share this binding, so both statements must keep ?1 to ?11 in this order
    // and put their own values from ?12 on. The flags left out become 0 for a graceful shutdown
    // and 1 for a restart. On an update this overwrites the stored flag: an event saved with
    // restart_after_end = 0 goes back to 1 if the request omits the field.
    st.bind_all(r.name, json_write(Json(r.mod_ids)), list_text(r.profile_uuids), r.start_datetime,
                r.end_datetime, r.graceful_shutdown_on_start.value_or(false),
                r.restart_after_start.value_or(true), r.shutdown_reason_on_start,
                r.graceful_shutdown_on_end.value_or(false), r.restart_after_end.value_or(true),
                r.shutdown_reason_on_end);
}

// Takes the year from the local clock, not from UTC, because the presets are dates on the local
// calendar and the two can differ for some hours around New Year.
std::int32_t current_local_year() {
    const std::string text =
        platform::format_tm(platform::to_local_tm(std::chrono::system_clock::now()), "%Y");
    std::int32_t year = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), year);
    // The second test asks that the whole text was used, since from_chars also succeeds on a
    // number followed by other characters. There is no error result here, so a text that fails
    // gets the fixed year.
    if (ec != std::errc() || end != text.data() + text.size()) return 2026;
    return year;
}

// The instant at which the local clock reads 23:59:59 on the given date: one second before the next
// local midnight. Counting 86,399 s from this day's midnight would be an hour off on the day the
// clocks change (for example at the end of summer time on the last day of an event).
std::optional<std::int64_t> local_end_of_day(int year, unsigned month, unsigned day) {
    using namespace std::chrono;
    // Braces build the date without checking it, so 30 February gets this far and is turned away
    // by ok() on the next line.
    const year_month_day date{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}};
    if (!date.ok()) return std::nullopt;
    // The detour through sys_days carries over the ends of months and years: 31 December plus one
    // day gives 1 January of the next year, where adding to the day field would give an invalid
    // 32.
    const year_month_day next{sys_days{date} + days{1}};
    if (auto m = platform::local_midnight(static_cast<int>(next.year()), static_cast<unsigned>(next.month()),
                                          static_cast<unsigned>(next.day())))
        return *m - 1;
    // The next midnight is skipped or doubled by a change at midnight; 23:59:59 itself still exists.
    if (auto m = platform::local_midnight(year, month, day)) return *m + 86399;
    // Neither midnight could be had, so there is no base to count from and the caller has to
    // choose a substitute.
    return std::nullopt;
}

}  // namespace

// The list is built once, at the first call, and lives until the program ends, so the reference
// stays valid. Its texts are views of string literals and own nothing. An entry whose end month is
// smaller than its start month, such as 12/18 to 1/5, runs into the next year; seed_preset_events
// relies on that comparison.
const std::vector<PresetEvent>& preset_events() {
    static const std::vector<PresetEvent> presets = {
        {"Love Ascended", "927084", 2, 10, 2, 20},  {"Winter Wonderland", "927090", 12, 18, 1, 5},
        {"Turkey Trial", "927083", 11, 20, 11, 30}, {"Fear Ascended", "877752", 10, 24, 11, 3},
        {"Summer Bash", "927091", 6, 20, 7, 10},
    };
    return presets;
}

// Can run again on an existing database, since each statement does nothing when its object is
// there. For the same reason a column added to the text below does not reach a table that already
// exists. The cascade from events to history works only where SQLite enforces foreign keys, which
// is a setting of the connection.
Status init_event_scheduler_tables(Connection& conn) {
    VAM_LOG_DEBUG("database::event_scheduler", "[EVENT_SCHEDULER] Initializing database tables");
    // The tables come before the indexes because SQLite refuses an index on a table that does not
    // exist. The first failure returns, and the statements already run are not undone here.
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

// A preset counts as present by its name together with is_preset = 1, so an ordinary event of the
// same name does not stop the seed. The year plays no part in that check: a row seeded in an
// earlier year stays as it is. If an insert fails, the presets before it remain, and a later call
// goes on with those still absent.
Status seed_preset_events(Connection& conn) {
    VAM_LOG_DEBUG("database::event_scheduler", "[EVENT_SCHEDULER] Seeding preset events");
    const std::int64_t now = unix_seconds_now();
    const std::int32_t year = current_local_year();
    VAM_TRY(
        Statement exists,
        conn.prepare("SELECT COUNT(*) > 0 FROM event_scheduled_events WHERE name = ?1 AND is_preset = 1"));
    // Presets are stored with is_active = 0, so get_pending_events passes over them until someone
    // switches them on. ?5 appears twice, giving both timestamps the same value.
    VAM_TRY(Statement insert,
            conn.prepare(
                "INSERT INTO event_scheduled_events (name, mod_ids, profile_uuids, start_datetime, "
                "end_datetime, graceful_shutdown_on_start, restart_after_start, shutdown_reason_on_start, "
                "graceful_shutdown_on_end, restart_after_end, shutdown_reason_on_end, is_preset, is_active, "
                "is_started, is_ended, created_at, updated_at) "
                "VALUES (?1, ?2, NULL, ?3, ?4, 0, 1, NULL, 0, 1, NULL, 1, 0, 0, 0, ?5, ?5)"));
    for (const auto& p : preset_events()) {
        // One prepared statement serves each round. SQLite refuses new bindings on a statement
        // that has been stepped and not reset, so the reset has to come before bind_all.
        exists.reset();
        exists.bind_all(p.name);
        bool present = false;
        if (auto row = exists.step(); row.ok() && *row) present = exists.get_bool(0).value_or(false);
        // Ends the SELECT before the insert below, so that it does not keep a read open while the
        // table is written.
        exists.reset();
        if (present) continue;

        // A midnight that the clocks skip or pass twice has no single instant; the seed then uses now.
        const std::int64_t start = platform::local_midnight(year, p.start_month, p.start_day).value_or(now);
        // Seeded in year 2030, 12/18 to 1/5 has 1 < 12, so it ends in 2031, while 11/20 to 11/30
        // has equal months and ends in 2030. The test looks at months only, so a preset within one
        // month must have its end day after its start day.
        const std::int32_t end_year = p.end_month < p.start_month ? year + 1 : year;
        const std::int64_t end = local_end_of_day(end_year, p.end_month, p.end_day).value_or(now);
        // Stored as a list of one text, for example ["927090"], the form stored_list expects. A
        // bare number in the list would not be a text.
        const std::string mod_ids = json_write(Json::array({std::string(p.mod_id)}));

        // Needed from the second inserted preset on, because the run of the round before has left
        // the statement stepped.
        insert.reset();
        insert.bind_all(p.name, mod_ids, start, end, now);
        VAM_TRY_VOID(insert.run());
        VAM_LOG_INFO("database::event_scheduler", "[EVENT_SCHEDULER] Seeded preset event: {}", p.name);
    }
    return {};
}

Result<ScheduledEvent> find_scheduled_event(Connection& conn, std::int64_t id) {
    VAM_TRY(Statement st, conn.prepare(select_events(" WHERE id = ?1")));
    st.bind_all(id);
    // No row is an error at this point, so event_from_row is reached only with a row to read. The
    // operations below that end in find_scheduled_event get their check for a missing id from
    // here.
    VAM_TRY_VOID(st.step_row());
    return event_from_row(st);
}

// Both flags are needed in the filter. mark_event_ended clears is_active, but
// set_scheduled_event_active can set it again while is_ended stays 1, and such an event must not
// count as pending until an update or a reset clears the mark.
Result<std::vector<ScheduledEvent>> get_pending_events(Connection& conn) {
    auto events =
        query_rows(conn, select_events(" WHERE is_active = 1 AND is_ended = 0 ORDER BY start_datetime ASC"),
                   event_from_row);
    if (!events.ok()) return err("Failed to get pending events: " + events.error());
    return events;
}

// An event stays due for as long as it runs: with a start of 900, an end of 2000 and now at 1000
// it comes back at each call, started or not, until it is marked ended. The caller therefore has
// to look at is_started before it acts on the start. Both comparisons include equality, so an
// event is due in the very second of its start.
Result<std::vector<ScheduledEvent>> get_due_events(Connection& conn, std::int64_t now) {
    // Events whose start and end are both ahead stay in the database: a pass over many pending
    // events, none due, then reads next to nothing. The caller still judges each row it gets.
    auto events = query_rows(
        conn,
        select_events(" WHERE is_active = 1 AND is_ended = 0 AND (start_datetime <= ?1 OR end_datetime <= ?1)"
                      " ORDER BY start_datetime ASC"),
        event_from_row, now);
    if (!events.ok()) return err("Failed to get pending events: " + events.error());
    return events;
}

// Only a failed prepare comes back as an error. An empty list can also mean that stepping stopped
// early, since a failed step ends the loop in the same way as the last row does.
Result<std::vector<ScheduledEvent>> get_running_events_except(Connection& conn, std::int64_t id) {
    VAM_TRY(
        Statement st,
        conn.prepare(select_events(" WHERE is_active = 1 AND is_started = 1 AND is_ended = 0 AND id != ?1")));
    st.bind_all(id);
    // A row that cannot be read protects nothing; it never hides the others.
    std::vector<ScheduledEvent> out;
    while (true) {
        auto row = st.step();
        if (!row.ok() || !*row) return out;
        if (auto e = event_from_row(st); e.ok()) out.push_back(std::move(e).value());
    }
}

// Makes no use of is_ended, unlike the pending query, so an ended event appears in the full list.
Result<std::vector<ScheduledEvent>> list_scheduled_events(Connection& conn, bool active_only) {
    return query_rows(conn,
                      select_events(active_only ? " WHERE is_active = 1 ORDER BY start_datetime ASC"
                                                : " ORDER BY start_datetime ASC"),
                      event_from_row);
}

Result<ScheduledEvent> insert_scheduled_event(Connection& conn, const CreateScheduledEventRequest& request,
                                              std::int64_t now) {
    VAM_TRY(Statement st,
            conn.prepare(
                "INSERT INTO event_scheduled_events (name, mod_ids, profile_uuids, start_datetime, "
                "end_datetime, graceful_shutdown_on_start, restart_after_start, shutdown_reason_on_start, "
                "graceful_shutdown_on_end, restart_after_end, shutdown_reason_on_end, is_preset, "
                "is_active, is_started, is_ended, created_at, updated_at) "
                "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, 0, 0, 0, 0, ?12, ?12)"));
    // Fills ?1 to ?11; the line after adds ?12, which the statement uses for created_at and
    // updated_at alike.
    bind_event_definition(st, request);
    st.bind(12, now);
    VAM_TRY_VOID(st.run());
    // SQLite keeps this value per connection, so it must be read before anything else inserts on
    // the same connection.
    const std::int64_t id = conn.last_insert_rowid();
    VAM_LOG_INFO(kEventSchedulerLog, "[EVENT_SCHEDULER] Created scheduled event: {} (id={})", request.name,
                 id);
    // Returns what the table now holds and not the request, so the caller sees the defaults that
    // were filled in.
    return find_scheduled_event(conn, id);
}

// Clearing both marks lets the scheduler treat the new times as not yet handled. is_active is left
// alone, so an event that had ended, and was switched off by that, stays off after the edit until
// set_scheduled_event_active turns it on.
Result<ScheduledEvent> update_scheduled_event_definition(Connection& conn,
                                                         const UpdateScheduledEventRequest& request,
                                                         std::int64_t now) {
    VAM_TRY(
        Statement st,
        conn.prepare("UPDATE event_scheduled_events SET name = ?1, mod_ids = ?2, profile_uuids = ?3, "
                     "start_datetime = ?4, end_datetime = ?5, graceful_shutdown_on_start = ?6, "
                     "restart_after_start = ?7, shutdown_reason_on_start = ?8, "
                     "graceful_shutdown_on_end = ?9, restart_after_end = ?10, shutdown_reason_on_end = ?11, "
                     "is_started = 0, is_ended = 0, updated_at = ?12 WHERE id = ?13"));
    bind_event_definition(st, request);
    st.bind(12, now).bind(13, request.id);
    // An UPDATE that matches no row succeeds in SQLite; the read at the end is what reports an
    // unknown id.
    VAM_TRY_VOID(st.run());
    VAM_LOG_INFO(kEventSchedulerLog, "[EVENT_SCHEDULER] Updated scheduled event: {} (id={})", request.name,
                 request.id);
    return find_scheduled_event(conn, request.id);
}

// Changes only the switch. The started and ended marks stay, so an event switched off while
// running and then on again resumes as started.
Result<ScheduledEvent> set_scheduled_event_active(Connection& conn, std::int64_t id, bool active,
                                                  std::int64_t now) {
    VAM_TRY_VOID(conn.execute(
        "UPDATE event_scheduled_events SET is_active = ?1, updated_at = ?2 WHERE id = ?3", active, now, id));
    VAM_LOG_INFO(kEventSchedulerLog, "[EVENT_SCHEDULER] Toggled event id={} active={}", id, active);
    return find_scheduled_event(conn, id);
}

// Goes further than an update, which leaves is_active as it was: the event must be switched on
// again before it can become pending. The times of the last start and end actions are kept.
Result<ScheduledEvent> reset_scheduled_event_state(Connection& conn, std::int64_t id, std::int64_t now) {
    VAM_TRY_VOID(conn.execute(
        "UPDATE event_scheduled_events SET is_started = 0, is_ended = 0, is_active = 0, updated_at = ?1 "
        "WHERE id = ?2",
        now, id));
    VAM_LOG_INFO(kEventSchedulerLog, "[EVENT_SCHEDULER] Reset event id={}", id);
    return find_scheduled_event(conn, id);
}

Status delete_scheduled_event_row(Connection& conn, std::int64_t id) {
    VAM_TRY_VOID(conn.execute("DELETE FROM event_scheduled_events WHERE id = ?1", id));
    VAM_LOG_INFO(kEventSchedulerLog, "[EVENT_SCHEDULER] Deleted scheduled event id={}", id);
    return {};
}

// Leaves is_active at 1, so the event remains pending for the sake of its end, and from now on
// get_running_events_except lists it.
Status mark_event_started(Connection& conn, std::int64_t id, std::int64_t now) {
    auto done = conn.execute(
        "UPDATE event_scheduled_events SET is_started = 1, last_start_action_at = ?1, updated_at = ?1 "
        "WHERE id = ?2",
        now, id);
    if (!done.ok()) return err("Failed to mark event started: " + done.error());
    VAM_LOG_INFO(kEventSchedulerLog, "[EVENT_SCHEDULER] Marked event id={} as started", id);
    return {};
}

// Leaves is_started at 1: a finished event reads started 1, ended 1, active 0. Either of the last
// two flags is enough to drop it from the pending and the running queries.
Status mark_event_ended(Connection& conn, std::int64_t id, std::int64_t now) {
    auto done = conn.execute(
        "UPDATE event_scheduled_events SET is_ended = 1, is_active = 0, last_end_action_at = ?1, "
        "updated_at = ?1 WHERE id = ?2",
        now, id);
    if (!done.ok()) return err("Failed to mark event ended: " + done.error());
    VAM_LOG_INFO(kEventSchedulerLog, "[EVENT_SCHEDULER] Marked event id={} as ended (auto-disabled)", id);
    return {};
}

// The event's name is copied into the entry, so renaming the event later does not change its past
// entries. With foreign keys enforced, an event_id that has no event row makes the insert fail.
Result<std::int64_t> log_event_history(Connection& conn, std::int64_t event_id, const std::string& event_name,
                                       const std::string& profile_uuid, const std::string& action,
                                       const std::optional<std::vector<std::string>>& mod_ids,
                                       const std::optional<std::string>& error_message, std::int64_t now) {
    VAM_TRY_VOID(
        conn.execute("INSERT INTO event_scheduler_history\n"
                     "         (event_id, event_name, profile_uuid, action, mod_ids, error_message, "
                     "timestamp)\n"
                     "         VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                     event_id, event_name, profile_uuid, action, list_text(mod_ids), error_message, now));
    const std::int64_t id = conn.last_insert_rowid();
    VAM_LOG_DEBUG(kEventSchedulerLog, "[EVENT_SCHEDULER] Logged history: action={}, event_id={}, profile={}",
                  action, event_id, profile_uuid);
    return id;
}

Result<std::vector<EventSchedulerHistoryEntry>> get_event_history(Connection& conn,
                                                                  std::optional<std::int64_t> event_id,
                                                                  std::optional<std::uint32_t> limit,
                                                                  std::optional<std::uint32_t> offset) {
    // The text grows with the filters given. The event id is bound as a parameter, while limit and
    // offset are written in as digits, which their unsigned integer type guarantees.
    std::string sql =
        "SELECT id, event_id, event_name, profile_uuid, action, mod_ids, error_message, timestamp\n"
        "         FROM event_scheduler_history";
    if (event_id) sql += " WHERE event_id = ?";
    sql += " ORDER BY timestamp DESC";
    // The offset sits inside this branch because SQLite's grammar has no OFFSET without a LIMIT. A
    // limit of 50 with an offset of 100 gives " LIMIT 50 OFFSET 100"; the offset alone adds
    // nothing.
    if (limit) {
        sql += " LIMIT " + std::to_string(*limit);
        if (offset) sql += " OFFSET " + std::to_string(*offset);
    }
    VAM_TRY(Statement st, conn.prepare(sql));
    // The lone "?" in the text takes index 1, and it exists only if event_id was given, so the
    // same condition guards both places.
    if (event_id) st.bind(1, *event_id);
    return read_rows(st, [](const Statement& st) -> Result<EventSchedulerHistoryEntry> {
        EventSchedulerHistoryEntry h;
        VAM_TRY(h.id, st.get_i64(0));
        VAM_TRY(h.event_id, st.get_i64(1));
        VAM_TRY(h.event_name, st.get_text(2));
        VAM_TRY(h.profile_uuid, st.get_text(3));
        VAM_TRY(h.action, st.get_text(4));
        // Leniently read like the lists of an event: NULL and a damaged text both give no list,
        // and the entry still shows.
        h.mod_ids = stored_list(st, 5);
        VAM_TRY(h.error_message, st.get_opt_text(6));
        VAM_TRY(h.timestamp, st.get_i64(7));
        return h;
    });
}

// Example: 30 days are 2,592,000 s, so with now at 10,000,000 the cut-off is 7,408,000.
Result<std::int64_t> history_cutoff(std::int64_t days, std::int64_t now) {
    if (days < 0) return err("Days must not be negative");
    // No days kept is a clear: a row stamped this very second goes too.
    if (days == 0) return std::numeric_limits<std::int64_t>::max();
    std::int64_t seconds = 0;
    // Signed overflow is undefined in C++, so the product is checked as it is made. The largest
    // count that fits is 106,751,991,167,300 days.
    if (__builtin_mul_overflow(days, std::int64_t{86400}, &seconds)) return err("Days value out of range");
    return now - seconds;
}

// Only `cutoff` decides what goes; `days` is there for the log line, so the caller should pass the
// pair that belongs together. The comparison is strict: a row stamped exactly at the cut-off
// stays.
Result<std::int64_t> delete_event_history_before(Connection& conn, std::int64_t cutoff, std::int64_t days) {
    VAM_TRY(int count, conn.execute("DELETE FROM event_scheduler_history WHERE timestamp < ?1", cutoff));
    if (count > 0)
        VAM_LOG_INFO(kEventSchedulerLog,
                     "[EVENT_SCHEDULER] Deleted {} old history entries (older than {} days)", count, days);
    return count;
}

}  // namespace vam::database
