/*
 * Keeps the per-profile crash watch settings and the recorded crash events in SQLite, turning rows
 * into model records and back. The two column lists fix the order in which the row readers take
 * their values, so a query that uses a reader selects through the matching list. The webhook
 * address is sealed on its way into the settings table and opened on its way out, while events are
 * stored as given. Inserts and the settings update end by reading the row back, so callers get
 * what the database holds, defaults and times included. The tables must have been set up first,
 * since the column list names columns that are added after the table is created.
 */
#include "database/crash_detection.hpp"

#include "database/rows.hpp"
#include "database/secret_store.hpp"
#include "logging/log.hpp"

namespace vam::database {

namespace {

// The order is a contract with fill_crash_settings_row, which reads by position, not by name.
// These are 17 columns, at positions 0 to 16, and the join in
// read_watched_crash_detection_settings counts on that number. That join also finds the names by
// their ", " separator, so every pair must be parted by exactly a comma and one space.
constexpr const char* kCrashSettingsColumns =
    "id, profile_uuid, enabled, discord_webhook_url, check_interval_secs, auto_restart_enabled, "
    "max_restart_attempts, restart_window_minutes, grace_period_secs, ping_everyone, ping_role_ids, "
    "detect_terminated, detect_hung, offline_restart_enabled, auto_restart_hung_enabled, created_at, "
    "updated_at";
// Read by position in read_event_row; a column added or moved here must be added or moved there
// too.
constexpr const char* kEventColumns =
    "id, profile_uuid, tracking_id, crash_type, crashstack_file, auto_restarted, restart_attempt, created_at";

// The row's columns into `s`, its strings keeping their storage; the webhook address as stored.
Status fill_crash_settings_row(const Statement& st, CrashDetectionSettings& s) {
    // The index runs on with each read, so these lines must stay in the order of
    // kCrashSettingsColumns. Swapping two columns of the same type would raise no error and just
    // exchange their values.
    int i = 0;
    VAM_TRY(s.id, st.get_i64(i++));
    VAM_TRY_VOID(st.read_text(i++, s.profile_uuid));
    VAM_TRY(s.enabled, st.get_bool(i++));
    VAM_TRY_VOID(st.read_opt_text(i++, s.discord_webhook_url));
    VAM_TRY(s.check_interval_secs, st.get_i32(i++));
    VAM_TRY(s.auto_restart_enabled, st.get_bool(i++));
    VAM_TRY(s.max_restart_attempts, st.get_i32(i++));
    VAM_TRY(s.restart_window_minutes, st.get_i32(i++));
    VAM_TRY(s.grace_period_secs, st.get_i32(i++));
    VAM_TRY(s.ping_everyone, st.get_bool(i++));
    VAM_TRY_VOID(st.read_opt_text(i++, s.ping_role_ids));
    VAM_TRY(s.detect_terminated, st.get_bool(i++));
    VAM_TRY(s.detect_hung, st.get_bool(i++));
    VAM_TRY(s.offline_restart_enabled, st.get_bool(i++));
    VAM_TRY(s.auto_restart_hung_enabled, st.get_bool(i++));
    VAM_TRY_VOID(st.read_text(i++, s.created_at));
    VAM_TRY_VOID(st.read_text(i++, s.updated_at));
    return {};
}

// The webhook address is sealed at rest, like every stored secret.
Result<CrashDetectionSettings> read_crash_settings_row(const Connection& conn, const Statement& st) {
    CrashDetectionSettings s;
    VAM_TRY_VOID(fill_crash_settings_row(st, s));
    // Opening is kept apart from fill_crash_settings_row so that the watch list can fill many rows
    // and open their addresses with one shared opener.
    VAM_TRY(s.discord_webhook_url, open_secret(conn, s.discord_webhook_url));
    return s;
}

// Events hold nothing sealed, so no connection is needed and the function can be handed to
// query_rows as it is.
Result<CrashEvent> read_event_row(const Statement& st) {
    CrashEvent e;
    int i = 0;
    VAM_TRY(e.id, st.get_i64(i++));
    VAM_TRY(e.profile_uuid, st.get_text(i++));
    VAM_TRY(e.tracking_id, st.get_text(i++));
    VAM_TRY(e.crash_type, st.get_text(i++));
    VAM_TRY(e.crashstack_file, st.get_opt_text(i++));
    VAM_TRY(e.auto_restarted, st.get_bool(i++));
    VAM_TRY(e.restart_attempt, st.get_i32(i++));
    VAM_TRY(e.created_at, st.get_text(i++));
    return e;
}

Result<CrashDetectionSettings> settings_by_id(Connection& conn, std::int64_t id) {
    VAM_TRY(Statement st, conn.prepare(std::string("SELECT ") + kCrashSettingsColumns +
                                       " FROM crash_detection_settings WHERE id = ?1"));
    st.bind_all(id);
    VAM_TRY_VOID(st.step_row());
    return read_crash_settings_row(conn, st);
}

Result<CrashEvent> event_by_id(Connection& conn, std::int64_t id) {
    VAM_TRY(Statement st,
            conn.prepare(std::string("SELECT ") + kEventColumns + " FROM crash_events WHERE id = ?1"));
    st.bind_all(id);
    VAM_TRY_VOID(st.step_row());
    return read_event_row(st);
}

// `definition` is the whole column clause and so repeats the name in `column`, which is the name
// that gets probed. The log line appears only when a column was really added, so a start with a
// complete table stays silent.
Status add_settings_column(Connection& conn, std::string_view column, std::string_view definition) {
    VAM_TRY(bool added, add_column_if_missing(conn, "crash_detection_settings", column, definition));
    if (added) VAM_LOG_INFO("database::crash_detection", "[CRASH-DETECTION] Added column: {}", column);
    return {};
}

}  // namespace

Status init_crash_detection_tables(Connection& conn) {
    // SQLite keeps this switch per connection and ignores it inside an open transaction. Without
    // it the ON DELETE CASCADE clauses below do nothing, and the settings and events of a deleted
    // profile would stay behind.
    VAM_TRY_VOID(conn.execute_batch("PRAGMA foreign_keys = ON"));
    // IF NOT EXISTS leaves an existing table exactly as it is, so a column written into this
    // statement reaches new databases only. The steps after it bring older tables up to date.
    VAM_TRY_VOID(conn.execute_batch(R"(CREATE TABLE IF NOT EXISTS crash_detection_settings (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    profile_uuid TEXT NOT NULL UNIQUE,
    enabled BOOLEAN NOT NULL DEFAULT 0,
    discord_webhook_url TEXT,
    check_interval_secs INTEGER NOT NULL DEFAULT 30,
    auto_restart_enabled BOOLEAN NOT NULL DEFAULT 0,
    max_restart_attempts INTEGER NOT NULL DEFAULT 3,
    restart_window_minutes INTEGER NOT NULL DEFAULT 15,
    grace_period_secs INTEGER NOT NULL DEFAULT 300,
    ping_everyone BOOLEAN NOT NULL DEFAULT 0,
    ping_role_ids TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now')),
    FOREIGN KEY (profile_uuid) REFERENCES profiles (uuid) ON DELETE CASCADE
))"));
    // Each column is probed before it is added, and a failure to add one stops the start: a busy
    // database must not leave a column missing that every later read of the row needs.
    VAM_TRY_VOID(add_settings_column(conn, "ping_everyone", "ping_everyone BOOLEAN NOT NULL DEFAULT 0"));
    VAM_TRY_VOID(add_settings_column(conn, "ping_role_ids", "ping_role_ids TEXT"));
    // This column and the three after it are not in the CREATE statement, so a new table gets them
    // here as well. SQLite accepts a NOT NULL column on an existing table only with a default that
    // is not null, and rows already there take that default: both detections on, both restart
    // options off.
    VAM_TRY_VOID(
        add_settings_column(conn, "detect_terminated", "detect_terminated BOOLEAN NOT NULL DEFAULT 1"));
    VAM_TRY_VOID(add_settings_column(conn, "detect_hung", "detect_hung BOOLEAN NOT NULL DEFAULT 1"));
    VAM_TRY_VOID(add_settings_column(conn, "offline_restart_enabled",
                                     "offline_restart_enabled BOOLEAN NOT NULL DEFAULT 0"));
    VAM_TRY_VOID(add_settings_column(conn, "auto_restart_hung_enabled",
                                     "auto_restart_hung_enabled BOOLEAN NOT NULL DEFAULT 0"));
    VAM_TRY_VOID(conn.execute_batch(R"(CREATE TABLE IF NOT EXISTS crash_events (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    profile_uuid TEXT NOT NULL,
    tracking_id TEXT NOT NULL,
    crash_type TEXT NOT NULL,
    crashstack_file TEXT,
    auto_restarted BOOLEAN NOT NULL DEFAULT 0,
    restart_attempt INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    FOREIGN KEY (profile_uuid) REFERENCES profiles (uuid) ON DELETE CASCADE
))"));
    // The key order suits the queries by profile: the uuid picks the profile, then the times lie
    // newest first for the list and as one range for the recent count.
    return conn.execute_batch(
        "CREATE INDEX IF NOT EXISTS idx_crash_events_profile ON crash_events (profile_uuid, created_at "
        "DESC)");
}

Result<CrashDetectionSettings> insert_crash_detection_settings(Connection& conn,
                                                               const CreateCrashDetectionSettingsRequest& r) {
    // Sealing comes before the statement, so a failure to seal leaves the table untouched.
    VAM_TRY(auto webhook, seal_secret(conn, r.discord_webhook_url));
    // `profile_uuid` is UNIQUE, so a second insert for the same profile fails instead of replacing
    // the first row; changes go through the update.
    VAM_TRY_VOID(conn.execute(
        "INSERT INTO crash_detection_settings (profile_uuid, enabled, discord_webhook_url, "
        "check_interval_secs, auto_restart_enabled, max_restart_attempts, restart_window_minutes, "
        "grace_period_secs, ping_everyone, ping_role_ids, detect_terminated, detect_hung, "
        "offline_restart_enabled, auto_restart_hung_enabled) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)",
        r.profile_uuid, r.enabled, webhook, r.check_interval_secs, r.auto_restart_enabled,
        r.max_restart_attempts, r.restart_window_minutes, r.grace_period_secs, r.ping_everyone,
        r.ping_role_ids, r.detect_terminated, r.detect_hung, r.offline_restart_enabled,
        r.auto_restart_hung_enabled));
    // The row id belongs to the connection's latest insert, so no other insert may run on this
    // connection in between.
    return settings_by_id(conn, conn.last_insert_rowid());
}

Result<std::optional<CrashDetectionSettings>> find_crash_detection_settings(Connection& conn,
                                                                            const std::string& profile_uuid) {
    return query_first_row(
        conn,
        std::string("SELECT ") + kCrashSettingsColumns +
            " FROM crash_detection_settings WHERE profile_uuid = ?1",
        [&](const Statement& row) { return read_crash_settings_row(conn, row); }, profile_uuid);
}

Result<std::vector<CrashDetectionSettings>> list_enabled_crash_detection_settings(Connection& conn) {
    return query_rows(
        conn,
        std::string("SELECT ") + kCrashSettingsColumns + " FROM crash_detection_settings WHERE enabled = 1",
        [&](const Statement& row) { return read_crash_settings_row(conn, row); });
}

Status read_watched_crash_detection_settings(Connection& conn, std::vector<WatchedCrashSettings>& rows) {
    // The settings' columns named by their table, for the join.
    static const std::string sql = [] {
        // The first name gets its prefix here, the others in the loop. The search resumes 4
        // characters on, past the ", s." just made: in "s.id, profile_uuid" the separator is at 4,
        // "s." goes in at 6, and the search goes on from 8. The prefix is needed because a bare
        // name could be ambiguous in the join.
        std::string columns = std::string("s.") + kCrashSettingsColumns;
        for (std::size_t at = columns.find(", "); at != std::string::npos; at = columns.find(", ", at + 4))
            columns.insert(at + 2, "s.");
        return "SELECT " + columns +
               ", p.uuid, p.name, p.install_path, p.tracking_id FROM crash_detection_settings s LEFT JOIN "
               "profiles p ON p.uuid = s.profile_uuid WHERE s.enabled = 1";
    }();
    // One past the last settings column, so 17 is the profile's uuid, 18 its name, 19 its folder
    // and 20 its tracking id. It must grow with kCrashSettingsColumns.
    constexpr int kProfileColumn = 17;
    VAM_TRY(Statement st, conn.prepare_kept(sql));
    // The key file is read once for the whole list, at its first sealed address.
    std::optional<SecretOpener> opener;
    std::size_t n = 0;
    for (;;) {
        VAM_TRY(bool more, st.step());
        if (!more) break;
        // Records left from an earlier read are used first and the vector grows only past them.
        // The reference below is taken after the growth, which may move the records.
        if (n == rows.size()) rows.emplace_back();
        WatchedCrashSettings& w = rows[n++];
        VAM_TRY_VOID(fill_crash_settings_row(st, w.settings));
        // The fill has just overwritten any address opened in an earlier read with the stored
        // text, so this test sees the stored form. An address that is not sealed is passed on
        // unchanged.
        if (auto& url = w.settings.discord_webhook_url; url && is_sealed(*url)) {
            if (!opener) {
                VAM_TRY(SecretStore store, SecretStore::beside(conn));
                opener.emplace(std::move(store));
            }
            VAM_TRY(*url, opener->open(*url));
        }
        // A profile without a tracking id yet (the profile list gives it one) has no process to find.
        if (st.is_null(kProfileColumn) || st.is_null(kProfileColumn + 3)) {
            VAM_TRY_VOID(st.get_opt_text(kProfileColumn + 3));  // a tracking id that is no text fails
            // Drops a profile left in this record by an earlier read. The settings row itself
            // stays in the list, without a profile.
            w.profile.reset();
            continue;
        }
        WatchedProfile& p = w.profile ? *w.profile : w.profile.emplace();
        VAM_TRY_VOID(st.read_text(kProfileColumn + 3, p.tracking_id));
        VAM_TRY_VOID(st.read_text(kProfileColumn + 1, p.name));
        VAM_TRY_VOID(st.read_text(kProfileColumn + 2, p.install_path));
    }
    // With 5 records from before and 3 rows now, the last 2 are stale and are cut here.
    rows.resize(n);
    return {};
}

Result<std::vector<WatchedCrashSettings>> list_watched_crash_detection_settings(Connection& conn) {
    std::vector<WatchedCrashSettings> rows;
    VAM_TRY_VOID(read_watched_crash_detection_settings(conn, rows));
    return rows;
}

Result<CrashDetectionSettings> update_crash_detection_settings_row(
    Connection& conn, const std::string& profile_uuid, const UpdateCrashDetectionSettingsRequest& r) {
    // Every setting is written from the request, so a caller who wants to change one must send the
    // current values of the others as well.
    VAM_TRY(auto webhook, seal_secret(conn, r.discord_webhook_url));
    VAM_TRY_VOID(conn.execute(
        "UPDATE crash_detection_settings SET enabled = ?1, discord_webhook_url = ?2, check_interval_secs = "
        "?3, "
        "auto_restart_enabled = ?4, max_restart_attempts = ?5, restart_window_minutes = ?6, "
        "grace_period_secs = ?7, ping_everyone = ?8, ping_role_ids = ?9, detect_terminated = ?10, "
        "detect_hung = ?11, offline_restart_enabled = ?12, auto_restart_hung_enabled = ?13, "
        "updated_at = datetime('now') WHERE profile_uuid = ?14",
        r.enabled, webhook, r.check_interval_secs, r.auto_restart_enabled, r.max_restart_attempts,
        r.restart_window_minutes, r.grace_period_secs, r.ping_everyone, r.ping_role_ids, r.detect_terminated,
        r.detect_hung, r.offline_restart_enabled, r.auto_restart_hung_enabled, profile_uuid));
    // An UPDATE that matches no row is a success for SQLite, so a missing profile row shows only
    // in this read.
    VAM_TRY(auto row, find_crash_detection_settings(conn, profile_uuid));
    if (!row) return err(kNoRows);
    return std::move(*row);
}

Status delete_crash_detection_settings_row(Connection& conn, const std::string& profile_uuid) {
    // The profile's events stay, as they refer to the profile and not to its settings.
    VAM_TRY_VOID(conn.execute("DELETE FROM crash_detection_settings WHERE profile_uuid = ?1", profile_uuid));
    return {};
}

Result<CrashEvent> insert_crash_event(Connection& conn, const std::string& profile_uuid,
                                      const std::string& tracking_id, const std::string& crash_type,
                                      const std::optional<std::string>& crashstack_file, bool auto_restarted,
                                      std::int32_t restart_attempt) {
    // `created_at` is left to the database, which stamps it in UTC to the second. The window and
    // retention queries compare against text in the same format, so plain string order is time
    // order.
    VAM_TRY_VOID(conn.execute(
        "INSERT INTO crash_events (profile_uuid, tracking_id, crash_type, crashstack_file, auto_restarted, "
        "restart_attempt) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
        profile_uuid, tracking_id, crash_type, crashstack_file, auto_restarted, restart_attempt));
    return event_by_id(conn, conn.last_insert_rowid());
}

Result<std::vector<CrashEvent>> list_crash_events_by_profile(Connection& conn,
                                                             const std::string& profile_uuid,
                                                             std::optional<std::int32_t> limit) {
    std::string sql = std::string("SELECT ") + kEventColumns +
                      " FROM crash_events WHERE profile_uuid = ?1 ORDER BY created_at DESC";
    // A number the program formats itself, never text from the caller.
    if (limit) sql += " LIMIT " + std::to_string(*limit);
    return query_rows(conn, sql, read_event_row, profile_uuid);
}

Result<std::vector<CrashEvent>> list_all_crash_events(Connection& conn) {
    return query_rows(conn,
                      std::string("SELECT ") + kEventColumns + " FROM crash_events ORDER BY created_at DESC",
                      read_event_row);
}

Result<std::int32_t> count_recent_crash_events(Connection& conn, const std::string& profile_uuid,
                                               std::int32_t window_minutes) {
    // The modifier is put together in SQL: a window of 15 becomes "-15 minutes", so at 12:00:00
    // events from 11:45:00 on count. A window of -5 would become "--5 minutes", which SQLite
    // cannot read as a modifier.
    VAM_TRY(Statement st, conn.prepare("SELECT COUNT(*) FROM crash_events WHERE profile_uuid = ?1 AND "
                                       "created_at >= datetime('now', '-' || ?2 || ' minutes')"));
    st.bind_all(profile_uuid, window_minutes);
    // COUNT(*) without grouping yields one row even when no event matches, so a profile without
    // events gives 0.
    VAM_TRY_VOID(st.step_row());
    return st.get_i32(0);
}

Result<std::uint64_t> delete_crash_events_older_than(Connection& conn, std::int32_t retention_days) {
    // A retention of 30 becomes "-30 days"; 0 puts the bound at the current second and deletes
    // everything stamped before it.
    VAM_TRY(int deleted,
            conn.execute("DELETE FROM crash_events WHERE created_at < datetime('now', '-' || ?1 || ' days')",
                         retention_days));
    return static_cast<std::uint64_t>(deleted);
}

Result<std::string> find_profile_uuid_by_tracking_id(Connection& conn, const std::string& tracking_id) {
    // The results are checked by hand here, not passed on with VAM_TRY, because callers get this
    // function's own wording. Should several profiles share the tracking id, the query sets no
    // order to choose between them.
    auto st = conn.prepare("SELECT uuid FROM profiles WHERE tracking_id = ?1 LIMIT 1");
    if (!st.ok()) return err("Failed to prepare query: " + st.error());
    st->bind_all(tracking_id);
    const std::string not_found = "Profile not found for tracking ID: " + tracking_id;
    auto row = st->step();
    if (!row.ok() || !*row) return err(not_found);
    auto uuid = st->get_text(0);
    if (!uuid.ok()) return err(not_found);
    return std::move(uuid).value();
}

}  // namespace vam::database
