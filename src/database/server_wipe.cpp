/*
 * Turns wipe schedules and wipe sessions into rows of two SQLite tables and back, on a connection
 * the caller lends. Writers pass their options through sealed_options_text before the statement
 * runs, so a password that cannot be sealed stops the write. Readers go through schedules_where or
 * sessions_where, which pair a fixed column list with a row reader and share one RowSecrets per
 * query to open the passwords again. init_server_wipe_tables has to succeed on a database first,
 * since the column lists name columns that older tables lack. Plain updates do not report whether
 * the id matched a row; only a lookup by id turns an empty result into kNoRows.
 */
#include "database/server_wipe.hpp"

#include <limits>

#include "database/db_manager.hpp"
#include "database/rows.hpp"
#include "database/secret_store.hpp"
#include "model/json_text.hpp"

namespace vam::database {

namespace {

// read_schedule_row reads these by position, so the order here and its calls must change together:
// `id` is index 0, `wipe_options` 5, `next_run_at` 14. Naming the columns also keeps the positions
// fixed in an upgraded table, where added columns stand last.
constexpr const char* kScheduleColumns =
    "id, profile_uuid, enabled, schedule_type, schedule_value, wipe_options, shutdown_reason, auto_restart, "
    "backup_before_wipe, change_map_after_wipe, map_after_wipe, created_at, updated_at, last_run_at, "
    "next_run_at";
// A session row of a release before `wipe_id` has none; it reads as empty rather than making every
// list of sessions fail.
constexpr const char* kSessionColumns =
    "id, profile_uuid, schedule_id, schedule_name, COALESCE(wipe_id, ''), current_stage, "
    "progress_percentage, "
    "current_message, wipe_options, auto_restart, started_at, completed_at, is_active, error_message";

// Seals every non-empty password of the options for storing; the store is found only when needed.
Result<std::string> sealed_options_text(const Connection& conn, WipeOptions options) {
    // `options` is a copy, so sealing in place leaves the caller's passwords clear. With no
    // password to seal, the store is never looked up and a missing key file cannot fail the write.
    std::optional<SecretStore> store;
    for (auto& entry : options.database_wipes) {
        if (entry.password.empty()) continue;
        if (!store) {
            VAM_TRY(SecretStore found, SecretStore::beside(conn));
            store.emplace(std::move(found));
        }
        VAM_TRY(entry.password, store->seal(entry.password));
    }
    // RowSecrets::options_text later searches this text for `"password":"enc:v1:` byte for byte.
    // Spaces written after the colon, or another member name, would leave the passwords sealed in
    // every record read.
    return json_write_wipe_options(options);
}

// Opens the sealed passwords of the rows of one read, with one read of the key file for all of them.
// The stored texts are the compact JSON this module wrote, so a sealed password is found as the
// member `"password":"enc:v1:..."` (a quote outside any string) and replaced in place: a list of
// many rows is not parsed and written again.
class RowSecrets {
  public:
    // Keeps a reference, so the connection must outlive this object; both users create it on the
    // stack for the length of one query.
    explicit RowSecrets(const Connection& conn) : conn_(conn) {}

    // The text with every sealed password opened. A text without one (none given, or stored by a
    // release before sealing) is returned exactly as stored.
    Result<std::string> options_text(std::string stored) {
        static constexpr std::string_view kName = "\"password\":";
        static const std::string member = std::string(kName) + "\"" + std::string(kSealedPrefix);
        std::size_t at = stored.find(member);
        // Leaves before the key file is touched, so rows without a sealed password can be read
        // even when the key is missing.
        if (at == std::string::npos) return stored;
        std::string out;
        // Everything in `stored` before `copied` is already in `out`. A skipped match or an early
        // break leaves it unmoved, and the next append carries that stretch over unchanged.
        std::size_t copied = 0;
        for (; at != std::string::npos; at = stored.find(member, at + 1)) {
            // A match can start at an escaped quote when a member name merely ends in `"password`,
            // as in `"x\"password":"enc:v1:..."`. That is another member, and its value stays as
            // stored.
            if (quoted_at(stored, at)) continue;
            // kName is 11 characters long, so a match at 10 puts the opening quote at 21 and the
            // sealed value at 22.
            const std::size_t value = at + kName.size();  // the value's opening quote
            // The first quote after the opening one ends the value, because neither the prefix nor
            // Base64 contains a quote or a backslash. A clear password could not be delimited this
            // way.
            const std::size_t close = stored.find('"', value + 1);
            // A value without a closing quote is left alone; the append after the loop copies the
            // rest as it stands.
            if (close == std::string::npos) break;
            VAM_TRY(SecretOpener * opener, opener_for_rows());
            VAM_TRY(std::string clear,
                    opener->open(std::string_view(stored).substr(value + 1, close - value - 1)));
            // Copies up to but not including the opening quote, and copying resumes after the
            // closing one, so json_write_escaped has to supply both quotes. The escaping is needed
            // because a clear password may itself hold quotes or backslashes.
            out.append(stored, copied, value - copied);
            json_write_escaped(out, clear);
            copied = close + 1;
            // The loop searches from `at + 1`, so the next search begins behind this value.
            at = close;
        }
        out.append(stored, copied, std::string::npos);
        return out;
    }

  private:
    // Whether the quote at `at` is escaped, so inside a string rather than opening a member name.
    static bool quoted_at(const std::string& text, std::size_t at) {
        // Counts the unbroken run of backslashes just before the quote. An odd run escapes it; an
        // even run is made of escaped backslashes, so `\\"` gives 2 and the quote is a real one.
        // The bound `at > slashes` stops the count at the start of the text.
        std::size_t slashes = 0;
        while (at > slashes && text[at - slashes - 1] == '\\') ++slashes;
        return slashes % 2 == 1;
    }
    // Creates the opener at the first sealed password and hands the same one out afterwards. The
    // pointer aims into `opener_` and is valid only as long as this object.
    Result<SecretOpener*> opener_for_rows() {
        if (!opener_) {
            VAM_TRY(SecretStore store, SecretStore::beside(conn_));
            opener_.emplace(std::move(store));
        }
        return &*opener_;
    }
    const Connection& conn_;
    // Holds the key between rows; it is wiped when the RowSecrets of the query is destroyed.
    std::optional<SecretOpener> opener_;
};

// Takes options as text, with clear passwords as a record carries them, and parses them so that
// the other overload can seal each entry. Text that does not parse is an error, and the caller
// then writes nothing.
Result<std::string> sealed_options_text(const Connection& conn, const std::string& clear_text) {
    auto options = json_read_text<WipeOptions>(clear_text);
    if (!options.ok()) return err("Invalid wipe options: " + options.error());
    return sealed_options_text(conn, std::move(options).value());
}

// Each `i++` moves to the next entry of kScheduleColumns, so a read added, dropped or moved here
// shifts all that follow. The first column that cannot be read ends the row with its error.
Result<ServerWipeSchedule> read_schedule_row(RowSecrets& secrets, const Statement& st) {
    ServerWipeSchedule s;
    int i = 0;
    VAM_TRY(s.id, st.get_i64(i++));
    VAM_TRY(s.profile_uuid, st.get_text(i++));
    VAM_TRY(s.enabled, st.get_bool(i++));
    VAM_TRY(s.schedule_type, st.get_text(i++));
    VAM_TRY(s.schedule_value, st.get_text(i++));
    VAM_TRY(std::string options, st.get_text(i++));
    VAM_TRY(s.shutdown_reason, st.get_opt_text(i++));
    VAM_TRY(s.auto_restart, st.get_bool(i++));
    VAM_TRY(s.backup_before_wipe, st.get_bool(i++));
    VAM_TRY(s.change_map_after_wipe, st.get_bool(i++));
    VAM_TRY(s.map_after_wipe, st.get_opt_text(i++));
    VAM_TRY(s.created_at, st.get_i64(i++));
    VAM_TRY(s.updated_at, st.get_i64(i++));
    VAM_TRY(s.last_run_at, st.get_opt_i64(i++));
    VAM_TRY(s.next_run_at, st.get_opt_i64(i++));
    // Opening comes after the plain columns, so a row that fails on one of them does not cause a
    // read of the key file.
    VAM_TRY(s.wipe_options, secrets.options_text(std::move(options)));
    return s;
}

// Follows kSessionColumns by position in the same way, from `id` at 0 to `error_message` at 13.
Result<ServerWipeSession> read_session_row(RowSecrets& secrets, const Statement& st) {
    ServerWipeSession s;
    int i = 0;
    VAM_TRY(s.id, st.get_i64(i++));
    VAM_TRY(s.profile_uuid, st.get_text(i++));
    VAM_TRY(s.schedule_id, st.get_i64(i++));
    VAM_TRY(s.schedule_name, st.get_text(i++));
    VAM_TRY(s.wipe_id, st.get_text(i++));
    VAM_TRY(s.current_stage, st.get_text(i++));
    // `i` is not advanced yet, so that the range error below names this column, index 6.
    VAM_TRY(std::int64_t progress, st.get_i64(i));
    // SQLite stores up to 64 bits and the field has 32. Without the check the cast would wrap: -1
    // would read as 4294967295 and 4294967296 as 0. The check guards the type only; a value above
    // 100 passes.
    if (progress < 0 || progress > std::numeric_limits<std::uint32_t>::max())
        return err("Integer " + std::to_string(progress) + " out of range at index " + std::to_string(i));
    s.progress_percentage = static_cast<std::uint32_t>(progress);
    ++i;
    VAM_TRY(s.current_message, st.get_text(i++));
    VAM_TRY(std::string options, st.get_text(i++));
    VAM_TRY(s.auto_restart, st.get_bool(i++));
    VAM_TRY(s.started_at, st.get_i64(i++));
    VAM_TRY(s.completed_at, st.get_opt_i64(i++));
    VAM_TRY(s.is_active, st.get_bool(i++));
    VAM_TRY(s.error_message, st.get_opt_text(i++));
    VAM_TRY(s.wipe_options, secrets.options_text(std::move(options)));
    return s;
}

// The rows of one table's query share one opener of sealed passwords.
Result<std::vector<ServerWipeSchedule>> schedules_where(Connection& conn, const std::string& tail,
                                                        const auto&... args) {
    // Lives for this query only, so the key stays in memory no longer than the rows take to read.
    RowSecrets secrets(conn);
    // `tail` becomes part of the SQL, and the callers pass only literals; values belong in `args`,
    // which fill ?1, ?2 and so on.
    return query_rows(
        conn, std::string("SELECT ") + kScheduleColumns + " FROM server_wipe_schedules " + tail,
        [&](const Statement& st) { return read_schedule_row(secrets, st); }, args...);
}

Result<std::vector<ServerWipeSession>> sessions_where(Connection& conn, const std::string& tail,
                                                      const auto&... args) {
    RowSecrets secrets(conn);
    return query_rows(
        conn, std::string("SELECT ") + kSessionColumns + " FROM server_wipe_sessions " + tail,
        [&](const Statement& st) { return read_session_row(secrets, st); }, args...);
}

// The one row of a lookup by id, or kNoRows.
template <class Row>
Result<Row> only_row(Result<std::vector<Row>> rows) {
    // An error of the query is passed on as it is, so callers can tell a failed read from a
    // missing row by comparing with kNoRows.
    if (!rows.ok()) return err(rows.take_error());
    if (rows->empty()) return err(kNoRows);
    // Further rows would be dropped silently, which is why this serves only lookups by primary
    // key.
    return std::move(rows->front());
}

Status add_column(Connection& conn, std::string_view table, std::string_view column,
                  std::string_view definition) {
    // Whether the column was added or already there makes no difference to the caller; only a
    // failure is passed on.
    VAM_TRY(bool added, add_column_if_missing(conn, table, column, definition));
    (void)added;
    return {};
}

}  // namespace

std::string schedule_display_name(std::string_view schedule_type) {
    if (const auto type = enum_from_name<WipeScheduleType>(schedule_type)) {
        // There is no default case, so a compiler that warns about unhandled enumerators points
        // here when a type is added.
        switch (*type) {
            case WipeScheduleType::Daily:
                return "Daily Wipe";
            case WipeScheduleType::OneTime:
                return "One-Time Wipe";
            case WipeScheduleType::Interval:
                return "Interval Wipe";
            case WipeScheduleType::Cron:
                return "Cron Wipe";
        }
    }
    // Reached for a text that names no type, and for an enumerator without a case above.
    return "Wipe";
}

Result<Connection> open_wipe_connection(const std::string& db_path) {
    return DatabaseManager::create_connection(db_path);
}

// CREATE TABLE IF NOT EXISTS leaves an existing table as it is, so a new column must go both into
// the CREATE text and into an add_column call. Each statement can be repeated, so a run that
// stopped halfway is completed by the next one.
Status init_server_wipe_tables(Connection& conn) {
    VAM_TRY_VOID(conn.execute_batch(R"(CREATE TABLE IF NOT EXISTS server_wipe_schedules (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    profile_uuid TEXT NOT NULL,
    enabled BOOLEAN NOT NULL DEFAULT 1,
    schedule_type TEXT NOT NULL,
    schedule_value TEXT NOT NULL,
    wipe_options TEXT NOT NULL,
    shutdown_reason TEXT,
    auto_restart BOOLEAN NOT NULL DEFAULT 0,
    backup_before_wipe BOOLEAN NOT NULL DEFAULT 0,
    change_map_after_wipe BOOLEAN NOT NULL DEFAULT 0,
    map_after_wipe TEXT,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL,
    last_run_at INTEGER,
    next_run_at INTEGER,
    FOREIGN KEY (profile_uuid) REFERENCES profiles (uuid) ON DELETE CASCADE
))"));
    // Columns of later versions.
    VAM_TRY_VOID(add_column(conn, "server_wipe_schedules", "backup_before_wipe",
                            "backup_before_wipe BOOLEAN NOT NULL DEFAULT 0"));
    // SQLite adds a NOT NULL column to an existing table only with a non-null default, which the
    // existing rows then read.
    VAM_TRY_VOID(add_column(conn, "server_wipe_schedules", "change_map_after_wipe",
                            "change_map_after_wipe BOOLEAN NOT NULL DEFAULT 0"));
    VAM_TRY_VOID(add_column(conn, "server_wipe_schedules", "map_after_wipe", "map_after_wipe TEXT"));
    VAM_TRY_VOID(conn.execute_batch(R"(CREATE TABLE IF NOT EXISTS server_wipe_sessions (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    profile_uuid TEXT NOT NULL,
    schedule_id INTEGER NOT NULL,
    schedule_name TEXT NOT NULL,
    wipe_id TEXT NOT NULL UNIQUE,
    current_stage TEXT NOT NULL,
    progress_percentage INTEGER NOT NULL DEFAULT 0,
    current_message TEXT NOT NULL DEFAULT '',
    wipe_options TEXT NOT NULL,
    auto_restart BOOLEAN NOT NULL DEFAULT 0,
    started_at INTEGER NOT NULL,
    completed_at INTEGER,
    is_active BOOLEAN NOT NULL DEFAULT 1,
    error_message TEXT,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    updated_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY (profile_uuid) REFERENCES profiles (uuid) ON DELETE CASCADE,
    FOREIGN KEY (schedule_id) REFERENCES server_wipe_schedules (id) ON DELETE CASCADE
))"));
    // SQLite cannot add a UNIQUE column to an existing table, so an upgraded one gets `wipe_id`
    // nullable and without the constraint. Its old rows hold NULL, which the COALESCE in
    // kSessionColumns turns into empty text.
    VAM_TRY_VOID(add_column(conn, "server_wipe_sessions", "wipe_id", "wipe_id TEXT"));
    for (const char* sql : {
             "CREATE INDEX IF NOT EXISTS idx_server_wipe_schedules_profile_uuid ON "
             "server_wipe_schedules(profile_uuid)",
             "CREATE INDEX IF NOT EXISTS idx_server_wipe_schedules_enabled ON server_wipe_schedules(enabled)",
             "CREATE INDEX IF NOT EXISTS idx_server_wipe_sessions_profile_uuid ON "
             "server_wipe_sessions(profile_uuid)",
             "CREATE INDEX IF NOT EXISTS idx_server_wipe_sessions_active ON server_wipe_sessions(is_active)",
         })
        VAM_TRY_VOID(conn.execute_batch(sql));
    return {};
}

Result<std::int64_t> insert_wipe_schedule(Connection& conn, const std::string& profile_uuid,
                                          const WipeScheduleSettings& s,
                                          std::optional<std::int64_t> next_run_at, std::int64_t now) {
    VAM_TRY(std::string options, sealed_options_text(conn, s.wipe_options));
    // ?10 appears twice, so `created_at` and `updated_at` start equal. `enabled` and `last_run_at`
    // are not listed and take their defaults, 1 and NULL.
    VAM_TRY_VOID(conn.execute(
        "INSERT INTO server_wipe_schedules (profile_uuid, schedule_type, schedule_value, wipe_options, "
        "shutdown_reason, auto_restart, backup_before_wipe, change_map_after_wipe, map_after_wipe, "
        "created_at, "
        "updated_at, next_run_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?10, ?11)",
        profile_uuid, s.schedule_type, s.schedule_value, options, s.shutdown_reason, s.auto_restart,
        s.backup_before_wipe, s.change_map_after_wipe, s.map_after_wipe, now, next_run_at));
    // The rowid is the `id`, as an INTEGER PRIMARY KEY is an alias for it. SQLite keeps this value
    // per connection, so no other insert may run on `conn` in between.
    return conn.last_insert_rowid();
}

Status update_wipe_schedule(Connection& conn, std::int64_t id, const WipeScheduleSettings& s,
                            std::optional<std::int64_t> next_run_at, std::int64_t now) {
    // The passwords are sealed again on every update, from the clear ones in the settings.
    VAM_TRY(std::string options, sealed_options_text(conn, s.wipe_options));
    // ?1 is the id in the WHERE clause, so the SET list starts at ?2. An empty `next_run_at`
    // stores NULL, and list_wipe_schedules_for_pass then returns the row on every pass while it is
    // enabled.
    VAM_TRY_VOID(conn.execute(
        "UPDATE server_wipe_schedules SET schedule_type = ?2, schedule_value = ?3, wipe_options = ?4, "
        "shutdown_reason = ?5, auto_restart = ?6, backup_before_wipe = ?7, change_map_after_wipe = ?8, "
        "map_after_wipe = ?9, next_run_at = ?10, updated_at = ?11 WHERE id = ?1",
        id, s.schedule_type, s.schedule_value, options, s.shutdown_reason, s.auto_restart,
        s.backup_before_wipe, s.change_map_after_wipe, s.map_after_wipe, next_run_at, now));
    return {};
}

Result<ServerWipeSchedule> set_wipe_schedule_enabled(Connection& conn, std::int64_t id, bool enabled,
                                                     std::int64_t now) {
    // An update that matches no row still succeeds; the read below is what reports an unknown id.
    // That read also opens the passwords, so an error from it does not mean that the switch was
    // not written.
    VAM_TRY_VOID(conn.execute("UPDATE server_wipe_schedules SET enabled = ?2, updated_at = ?3 WHERE id = ?1",
                              id, enabled, now));
    return find_wipe_schedule(conn, id);
}

Status update_wipe_last_run_at(Connection& conn, std::int64_t id, std::int64_t last_run_at,
                               std::int64_t now) {
    VAM_TRY_VOID(
        conn.execute("UPDATE server_wipe_schedules SET last_run_at = ?2, updated_at = ?3 WHERE id = ?1", id,
                     last_run_at, now));
    return {};
}

Status update_wipe_next_run_at(Connection& conn, std::int64_t id, std::int64_t next_run_at,
                               std::int64_t now) {
    // Takes a plain integer and so cannot clear the next run; update_wipe_schedule can.
    VAM_TRY_VOID(
        conn.execute("UPDATE server_wipe_schedules SET next_run_at = ?2, updated_at = ?3 WHERE id = ?1", id,
                     next_run_at, now));
    return {};
}

Status delete_wipe_schedule(Connection& conn, std::int64_t id) {
    // The sessions go through ON DELETE CASCADE, which SQLite applies only while foreign key
    // enforcement is on for the connection.
    VAM_TRY_VOID(conn.execute("DELETE FROM server_wipe_schedules WHERE id = ?1", id));
    return {};
}

Result<ServerWipeSchedule> find_wipe_schedule(Connection& conn, std::int64_t id) {
    return only_row(schedules_where(conn, "WHERE id = ?1", id));
}

Result<std::vector<ServerWipeSchedule>> list_wipe_schedules_for_profile(Connection& conn,
                                                                        const std::string& profile_uuid) {
    // Times are whole seconds, so `id DESC` decides between schedules created within the same
    // second.
    return schedules_where(conn, "WHERE profile_uuid = ?1 ORDER BY created_at DESC, id DESC", profile_uuid);
}

Result<std::vector<ServerWipeSchedule>> list_all_wipe_schedules(Connection& conn) {
    return schedules_where(conn, "ORDER BY next_run_at ASC, id ASC");
}

Result<std::vector<ServerWipeSchedule>> list_enabled_wipe_schedules(Connection& conn) {
    return schedules_where(conn, "WHERE enabled = 1 ORDER BY next_run_at ASC, id ASC");
}

Result<std::vector<ServerWipeSchedule>> list_wipe_schedules_for_pass(Connection& conn, std::int64_t now) {
    // In SQL, NULL <= ?1 is not true, so rows without a next run need their own test. With `now`
    // at 1000, rows at NULL, 999 and 1000 are returned and one at 1001 is not.
    return schedules_where(
        conn,
        "WHERE enabled = 1 AND (next_run_at IS NULL OR next_run_at <= ?1) ORDER BY next_run_at ASC, id ASC",
        now);
}

Result<std::int64_t> insert_wipe_session(Connection& conn, const std::string& profile_uuid,
                                         std::int64_t schedule_id, const std::string& schedule_name,
                                         const std::string& wipe_id, const std::string& wipe_options,
                                         bool auto_restart, std::int64_t now) {
    // The text comes from a record whose passwords were opened on reading, so it must be sealed
    // again before it is stored.
    VAM_TRY(std::string options, sealed_options_text(conn, wipe_options));
    // `is_active` is left to its default of 1, which makes the new row visible to
    // find_active_wipe_session. In a table created with the UNIQUE constraint, a repeated
    // `wipe_id` fails the insert.
    VAM_TRY_VOID(conn.execute(
        "INSERT INTO server_wipe_sessions (profile_uuid, schedule_id, schedule_name, wipe_id, current_stage, "
        "progress_percentage, current_message, wipe_options, auto_restart, started_at) VALUES (?1, ?2, ?3, "
        "?4, "
        "?5, 0, 'Starting wipe...', ?6, ?7, ?8)",
        profile_uuid, schedule_id, schedule_name, wipe_id, wipe_stage::preparing_shutdown, options,
        auto_restart, now));
    return conn.last_insert_rowid();
}

Status update_wipe_session_progress(Connection& conn, std::int64_t id, std::string_view stage,
                                    std::uint32_t progress, std::string_view message) {
    // Leaves `is_active` alone, so storing the stage "completed" here would not end the session;
    // complete_wipe_session does that.
    VAM_TRY_VOID(conn.execute(
        "UPDATE server_wipe_sessions SET current_stage = ?2, progress_percentage = ?3, current_message = ?4 "
        "WHERE id = ?1",
        id, stage, progress, message));
    return {};
}

Status complete_wipe_session(Connection& conn, std::int64_t id, const std::optional<std::string>& error,
                             std::int64_t now) {
    // The presence of an error decides, not its text: an empty string still counts as a failure.
    const bool failed = error.has_value();
    // COALESCE keeps the stored text when ?3 is NULL. A run that recorded an error through
    // set_wipe_session_error and then ends without one becomes "completed" at 100 and still shows
    // that error. A failure at 60 percent goes back to 0.
    VAM_TRY_VOID(conn.execute(
        "UPDATE server_wipe_sessions SET is_active = 0, completed_at = ?2, error_message = COALESCE(?3, "
        "error_message), current_stage = ?4, progress_percentage = ?5, current_message = ?6 WHERE id = ?1",
        id, now, error, failed ? wipe_stage::failed : wipe_stage::completed, failed ? 0 : 100,
        failed ? std::string_view(*error) : std::string_view("Wipe completed successfully")));
    return {};
}

Status close_interrupted_wipe_session(Connection& conn, std::int64_t id, std::int64_t now) {
    // ?3 fills both the error and the message. `progress_percentage` is left out on purpose of the
    // record: it still shows how far the run had come.
    VAM_TRY_VOID(
        conn.execute("UPDATE server_wipe_sessions SET is_active = 0, completed_at = ?2, error_message = ?3, "
                     "current_stage = "
                     "?4, current_message = ?3 WHERE id = ?1",
                     id, now, std::string_view(kWipeInterruptedMessage), wipe_stage::interrupted));
    return {};
}

Status set_wipe_session_error(Connection& conn, std::int64_t id, std::string_view error) {
    // Stage, message and `is_active` stay, so the run goes on. A second call replaces the first
    // text, so several problems must be joined by the caller.
    VAM_TRY_VOID(conn.execute("UPDATE server_wipe_sessions SET error_message = ?2 WHERE id = ?1", id, error));
    return {};
}

Result<ServerWipeSession> find_wipe_session(Connection& conn, std::int64_t id) {
    return only_row(sessions_where(conn, "WHERE id = ?1", id));
}

Result<std::optional<ServerWipeSession>> find_active_wipe_session(Connection& conn,
                                                                  const std::string& profile_uuid) {
    // LIMIT 1 means that only the passwords of the row returned have to be opened, however many
    // sessions are active.
    VAM_TRY(auto rows,
            sessions_where(conn,
                           "WHERE profile_uuid = ?1 AND is_active = 1 ORDER BY started_at DESC, id "
                           "DESC LIMIT 1",
                           profile_uuid));
    // Having no active session is a normal answer here and not kNoRows, unlike in
    // find_wipe_session.
    if (rows.empty()) return std::optional<ServerWipeSession>();
    return std::optional<ServerWipeSession>(std::move(rows.front()));
}

Result<std::vector<ServerWipeSession>> list_wipe_sessions(Connection& conn) {
    return sessions_where(conn, "ORDER BY started_at DESC, id DESC");
}

Result<std::vector<ServerWipeSession>> list_wipe_sessions_for_profile(Connection& conn,
                                                                      const std::string& profile_uuid) {
    return sessions_where(conn, "WHERE profile_uuid = ?1 ORDER BY started_at DESC, id DESC", profile_uuid);
}

ServerWipeSession without_passwords(ServerWipeSession session) {
    // Works on a copy of the session, so the caller's record keeps its passwords for the run
    // itself.
    auto options = json_read_text<WipeOptions>(session.wipe_options);
    if (!options.ok()) {
        // Nothing the system writes is unreadable; a text that is cannot be shown to be free of one.
        session.wipe_options = "{}";
        return session;
    }
    // Only the password is emptied; the entries stay, so a listener still sees which databases the
    // wipe covers.
    for (auto& entry : options->database_wipes) entry.password.clear();
    session.wipe_options = json_write_wipe_options(*options);
    return session;
}

}  // namespace vam::database
