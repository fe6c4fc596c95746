// The database file as start-up leaves it: every table, the seeded rows, and the migration of files
// written by older versions (made here with SQL in the old shapes).
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <thread>

#include "../support/database_fixture.hpp"
#include "database/alerts.hpp"
#include "database/discord.hpp"
#include "database/event_scheduler.hpp"
#include "database/map_database.hpp"
#include "database/rcon_manager.hpp"
#include "database/schema.hpp"
#include "platform/child_process.hpp"
#include "platform/environment.hpp"
#include "platform/local_time.hpp"

namespace vam::test {
namespace {

using database::Connection;
using database::init_database;

// Each table of the schema and the subsystem whose module builds it.
const std::set<std::string> kAllTables = {
    "profiles",
    "settings",
    "backup_settings",  // core
    "automated_restarts",
    "automated_shutdowns",  // restarts
    "change_stamps",        // stamps
    "mod_storage",
    "arkapi_settings",  // mods
    "auto_update_settings",
    "auto_update_sessions",  // updates
    "alert_settings",
    "alert_messages",
    "discord_appearance_settings",  // alerts
    "discord_settings",
    "discord_button_permissions",  // discord
    "rcon_command_history",
    "rcon_server_groups",
    "rcon_server_group_members",  // rcon
    "rcon_scheduled_commands",
    "rcon_preset_commands",
    "rcon_game_logs",  //
    "rcon_command_pools",
    "rcon_command_pool_items",  //
    "player_storage",
    "player_server_data",
    "player_profile_backups",  // players
    "firewall_settings",       // host
    "crash_detection_settings",
    "crash_events",  // crashes
    "banned_players",
    "ban_queue",  // bans
    "server_wipe_schedules",
    "server_wipe_sessions",  // wipes
    "config_scheduled_changes",
    "config_scheduler_history",  // config
    "startup_settings",
    "map_database",
    "event_scheduled_events",
    "event_scheduler_history",
    "interrupted_work",  // the program's own ends
};

// Runs the separate sqlite3 program on the file, so what it reports does not depend on the
// project's own Connection class. A run that fails comes back as text starting "sqlite3 failed: "
// instead of an exception, so the caller's comparison prints the cause. Two failed runs can
// therefore give equal texts; a caller that compares one output with another has to check the
// first one for real content.
std::string sqlite_cli(const std::string& path, const std::string& command) {
    platform::ChildCommand cmd("sqlite3", {path, command});
    // Puts a limit on the wait, so a shell that hangs does not block the whole test run.
    cmd.timeout = std::chrono::seconds(30);
    auto out = platform::run_child(cmd);
    if (!out.ok()) return "sqlite3 failed: " + out.error();
    return out->stdout_text;
}

// Turns the output of ".tables" into a set. The shell prints the names in padded columns, and
// reading word by word drops the padding, so neither layout nor order matters. SQLite's own
// tables, such as sqlite_sequence, are not in that listing. After a failed run the words of the
// error text end up in the set and show in the failed comparison.
std::set<std::string> cli_tables(const std::string& path) {
    std::istringstream in(sqlite_cli(path, ".tables"));
    std::set<std::string> names;
    for (std::string w; in >> w;) names.insert(w);
    return names;
}

// Pins what a first start leaves in an empty folder: tables, connection settings, seeds, column
// order and printed lines. The expected texts rely on the form query_rows gives: columns joined by
// "|", rows by a line break, and NULL written as the word NULL, so an empty field means an empty
// text.
TEST(DatabaseSchema, FreshStartBuildsEveryTableWithSeeds) {
    // Declared before the connection and so destroyed after it: the database is closed before the
    // folder object goes away.
    TempDir dir;
    const std::string path = dir.file("velkor_ark_manager.db");
    ::testing::internal::CaptureStdout();
    // Only this call runs while stdout is captured, so the text compared at the end of the test
    // holds the output of the start-up alone.
    auto conn = init_database(path);
    // Fetched before the first ASSERT, which would leave the test with the capture still running.
    // GoogleTest allows one stdout capture at a time, so a later test that starts its own would
    // then abort.
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(conn.ok()) << conn.error();
    EXPECT_TRUE(std::filesystem::exists(path));

    // Set equality works both ways: an extra table fails just like a missing one. Whoever adds a
    // table to the schema has to add its name to kAllTables too.
    EXPECT_EQ(cli_tables(path), kAllTables);
    // WAL mode is stored in the file, but foreign_keys and busy_timeout belong to a single
    // connection. They have to be read through conn itself; the sqlite3 program would report its
    // own values.
    EXPECT_EQ(query_text(*conn, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(query_text(*conn, "PRAGMA foreign_keys"), "1");
    EXPECT_EQ(query_text(*conn, "PRAGMA busy_timeout"), "5000");
    EXPECT_EQ(query_rows(*conn, "SELECT name FROM pragma_table_info('profiles')"),
              "uuid\nname\ninstall_path\ntracking_id\ncpu_affinity_cores\nprocess_priority");

    // The 34 seeds, in order, with their exact values.
    std::string expected;
    // Builds the expected text from seeded_settings(), one "key|value" line for each seed, so the
    // comparison below shows that the table matches that list in content and order. A wrong value
    // in the list itself would pass here; the fixed count and the three lengths below are the
    // independent checks.
    for (const auto& [k, v] : database::seeded_settings()) {
        if (!expected.empty()) expected += "\n";
        expected += std::string(k) + "|" + std::string(v);
    }
    // The number 34 is also written out in the tests for further connections and for edited seeds,
    // so adding or removing a seed means changing it in those places as well.
    EXPECT_EQ(database::seeded_settings().size(), 34u);
    EXPECT_EQ(query_rows(*conn, "SELECT key, value FROM settings ORDER BY id"), expected);
    // length() counts characters, not bytes, for a text value. The three long messages are pinned
    // by length so that their wording need not be repeated here; an edit that changes a length has
    // to change the number with it.
    EXPECT_EQ(query_text(*conn, "SELECT length(value) FROM settings WHERE key = 'shutdown_warning_message'"),
              "130");
    EXPECT_EQ(query_text(*conn, "SELECT length(value) FROM settings WHERE key = 'shutdown_cancel_message'"),
              "45");
    EXPECT_EQ(
        query_text(*conn, "SELECT length(value) FROM settings WHERE key = 'shutdown_final_minute_message'"),
        "122");

    // SELECT * covers the order of all 24 columns along with their defaults. The second field is
    // an empty text, not NULL. The upgrade test below relies on the same width: its old table has
    // 7 columns, so 17 must be added.
    EXPECT_EQ(query_rows(*conn, "SELECT * FROM backup_settings"),
              "1||0|60|0|30|[]|0|0|1|1|0|30|7|50|[]|1|0|50|interval|{}|1|1|0");

    // Seeded rows of the other subsystems.
    EXPECT_EQ(query_rows(*conn, "SELECT id, alert_type FROM alert_messages ORDER BY id"),
              "1|server_starting\n2|server_online\n3|server_stopping\n4|server_offline\n5|server_updating\n"
              "6|shutdown_cancelled\n7|server_checking_updates");
    // Compares the stored bytes, so a title that looks the same on screen but is encoded
    // differently still fails.
    EXPECT_EQ(query_text(*conn, "SELECT hex(title) FROM alert_messages WHERE alert_type = 'server_stopping'"),
              "E28FB9EFB88F205365727665722053746F7070696E67");
    // The placeholders in braces are stored unexpanded, and the "\n" pairs are real line breaks in
    // the row, not a backslash and a letter.
    EXPECT_EQ(query_text(*conn, "SELECT message FROM alert_messages WHERE alert_type = 'server_stopping'"),
              "Your ARK server '{server_name}' is shutting down...\n\n{reason}");
    // The reason label ends with a space, which is part of the value; the "|" right after it makes
    // a lost space visible.
    EXPECT_EQ(query_rows(*conn,
                         "SELECT id, custom_appearance_enabled, format_mode, embed_footer_text, "
                         "embed_include_timestamp, embed_settings, placeholder_reason_label, "
                         "placeholder_update_context_shutdown FROM discord_appearance_settings"),
              "1|0|embed|Kestrav's ARK: Reridore Ascended Server Manager|1|NULL|Reason: |after shutdown");
    EXPECT_EQ(query_rows(*conn,
                         "SELECT id, button_id, label, enabled, allowed_role_ids FROM "
                         "discord_button_permissions ORDER BY id"),
              "1|bulk_start|Bulk Start|1|NULL\n2|bulk_stop_safe|Bulk Stop (Safe)|1|NULL\n"
              "3|bulk_stop_graceful|Bulk Stop (Graceful)|1|NULL\n4|bulk_kill|Bulk Kill|1|NULL\n"
              "5|bulk_verify_update|Bulk Verify/Update (Offline)|1|NULL\n"
              "6|profile_select|Server Selection Dropdown|1|NULL");
    EXPECT_EQ(
        query_rows(*conn,
                   "SELECT enabled, bot_token, use_slash_commands, panel_update_interval_secs, "
                   "panel_mode, show_eos_status, show_player_count, sticky_panel FROM discord_settings"),
        "0|NULL|1|30|channel|1|1|0");
    // The parts in braces, such as {EOSID}, stay in the stored command as they are. Each of the
    // eight rows carries is_system 1, which sets them apart from a preset the user has made; the
    // upgrade test below has one of those.
    EXPECT_EQ(query_rows(*conn, "SELECT name, command, is_system FROM rcon_preset_commands ORDER BY id"),
              "Save World|SaveWorld|1\nList Players|ListPlayers|1\nBroadcast Message|Broadcast {message}|1\n"
              "Server Chat|ServerChat {message}|1\nKill All Wild Dinos|DestroyWildDinos|1\n"
              "Ban Player|BanPlayer {EOSID}|1\nUnban Player|UnbanPlayer {EOSID}|1\n"
              "Kick Player|KickPlayer {EOSID}|1");
    // The last three columns are ones the migration messages at the end of this test report as
    // added, in that order, so they sit behind the columns of the CREATE statement even in a new
    // file. save_world_before_execute stands in the middle because a new table already has it.
    EXPECT_EQ(query_rows(*conn, "SELECT name FROM pragma_table_info('rcon_scheduled_commands')"),
              "id\nprofile_uuids\nserver_group_id\ncommand\nsave_world_before_execute\nschedule_type\n"
              "schedule_value\nis_active\ncreated_at\nlast_run_at\nnext_run_at\nstartup_tracking\n"
              "shutdown_tracking\ncommand_pool_id");
    EXPECT_EQ(query_rows(*conn,
                         "SELECT map_id, label, mod_id, is_official, is_user_added FROM map_database "
                         "WHERE map_id IN ('BobsMissions_WP', 'Valguero_WP') ORDER BY id"),
              "BobsMissions_WP|Club ARK|NULL|1|0\nValguero_WP|Valguero|NULL|1|0");
    // Counts the whole table, because the query above looks at two maps only.
    EXPECT_EQ(query_text(*conn, "SELECT COUNT(*) FROM map_database"), "10");
    EXPECT_EQ(query_rows(*conn,
                         "SELECT enabled, check_interval_minutes, game_updates_enabled, "
                         "excluded_profile_uuids, length(combined_update_message) FROM auto_update_settings"),
              "0|60|1|[]|121");
    // Reads from the end of the table: trigger_source is last and updated_at comes just before it.
    // In an upgraded file the build id and error columns also follow updated_at, so the same
    // column can have a different position in the two kinds of file, and SQL on this table should
    // name its columns.
    EXPECT_EQ(query_rows(*conn,
                         "SELECT name FROM pragma_table_info('auto_update_sessions') ORDER BY cid DESC "
                         "LIMIT 2"),
              "trigger_source\nupdated_at");
    EXPECT_EQ(
        query_rows(*conn,
                   "SELECT name FROM pragma_table_info('automated_restarts') ORDER BY cid DESC LIMIT 1"),
        "update_before_start");

    // The five presets, dated in the current local year; Winter Wonderland ends in the next one.
    const int year =
        std::stoi(platform::format_tm(platform::to_local_tm(std::chrono::system_clock::now()), "%Y"));
    // All five presets are seeded with is_active 0, so a new installation has none of them
    // switched on. mod_ids is JSON array text, even for a single mod.
    EXPECT_EQ(query_rows(*conn,
                         "SELECT name, mod_ids, profile_uuids, is_preset, is_active FROM "
                         "event_scheduled_events ORDER BY id"),
              "Love Ascended|[\"927084\"]|NULL|1|0\nWinter Wonderland|[\"927090\"]|NULL|1|0\n"
              "Turkey Trial|[\"927083\"]|NULL|1|0\nFear Ascended|[\"877752\"]|NULL|1|0\n"
              "Summer Bash|[\"927091\"]|NULL|1|0");
    // The expected times come from the local calendar, because the stored values are seconds since
    // the epoch and depend on the time zone of the machine that runs the test.
    const auto ww_start = platform::local_midnight(year, 12, 18);
    const auto ww_end = platform::local_midnight(year + 1, 1, 5);
    // local_midnight may give no value, so both results are checked before they are dereferenced
    // below.
    ASSERT_TRUE(ww_start && ww_end);
    // The end is the last second of 5 January: its midnight plus 86399, which is 23:59:59 on a day
    // of 24 hours. The test on clock changes further down covers a day of another length.
    EXPECT_EQ(query_rows(*conn,
                         "SELECT start_datetime, end_datetime FROM event_scheduled_events WHERE name = "
                         "'Winter Wonderland'"),
              std::to_string(*ww_start) + "|" + std::to_string(*ww_end + 86399));

    // The RCON column migrations speak to a watching operator, once.
    EXPECT_EQ(printed,
              "Migration: Added 'source' column to rcon_game_logs table\n"
              "Migration: Added 'startup_tracking' column to rcon_scheduled_commands table\n"
              "Migration: Added 'shutdown_tracking' column to rcon_scheduled_commands table\n"
              "Migration: Added 'command_pool_id' column to rcon_scheduled_commands table\n"
              "Migration: Added 'grace_period_ms' column to rcon_command_pools table\n");
}

// Start-up runs its steps on every launch, so each step has to notice that its work is done. The
// proof is an SQL dump, which holds both the CREATE statements and the rows: it must be the same
// text before and after three more runs.
TEST(DatabaseSchema, LaterRunsChangeNothing) {
    TempDir dir;
    const std::string path = dir.file("velkor_ark_manager.db");
    {
        // The inner block closes this connection before the dump is taken, so the starting point
        // is a file that the test no longer has open.
        auto first = init_database(path);
        ASSERT_TRUE(first.ok()) << first.error();
    }
    const std::string before = sqlite_cli(path, ".dump");
    // Guards the comparison at the end: if the sqlite3 program could not run, both dumps would be
    // the same error text and the test would pass without having looked at the file.
    ASSERT_NE(before.find("CREATE TABLE settings"), std::string::npos) << before.substr(0, 400);
    LogCapture backup_log("database::backup_settings");
    ::testing::internal::CaptureStdout();
    // Each pass opens the file anew and closes it again at the end of the loop body, like separate
    // launches one after another.
    for (int i = 0; i < 3; ++i) {
        auto again = init_database(path);
        ASSERT_TRUE(again.ok()) << again.error();
    }
    // Checks the two ways a migration reports itself: lines on stdout and lines in the log. A step
    // that did its work again but left the same data would show up here, not in the dump.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(backup_log.contains("Added column"));
    EXPECT_EQ(sqlite_cli(path, ".dump"), before);
}

// Another connection that holds the whole file (here in exclusive locking mode) for a moment: a
// connection opened meanwhile waits for it from its very first statement instead of failing busy.
TEST(DatabaseSchema, ANewConnectionWaitsForTheLockOfAnother) {
    // The holder keeps the file for about 300 ms while the main thread opens it a second time.
    // That is far below the busy timeout of 5000 ms, so waiting must succeed, while a connection
    // that ran a statement before setting its timeout would fail at once.
    TempDir dir;
    const std::string path = dir.file("velkor_ark_manager.db");
    auto holder = init_database(path);
    ASSERT_TRUE(holder.ok()) << holder.error();
    // In WAL mode BEGIN EXCLUSIVE alone still lets other connections read. The exclusive locking
    // mode is what keeps readers out too, so even the first read of a new connection meets the
    // lock.
    ASSERT_TRUE(
        holder
            ->execute_batch("PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; "
                            "UPDATE settings SET value = 'held' WHERE key = 'shutdown_timer_minutes';")
            .ok());
    // The thread uses holder by reference, so it has to be joined before holder goes out of scope.
    // A failed ASSERT inside the lambda only leaves the lambda, not the test.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // COMMIT is not enough to let go of the file. Exclusive locking mode keeps the lock until
        // the mode is set back to NORMAL and the database is accessed once more, which is the
        // purpose of the SELECT.
        ASSERT_TRUE(
            holder->execute_batch("COMMIT; PRAGMA locking_mode = NORMAL; SELECT 1 FROM settings;").ok());
    });
    // Runs on the main thread while the other one sleeps, so it meets the lock and returns only
    // after the release, or with an error.
    auto waiting = init_database(path);
    // Joined before the ASSERT below, because ASSERT returns from the test on failure and
    // destroying a thread that is still joinable ends the whole process.
    release.join();
    ASSERT_TRUE(waiting.ok()) << waiting.error();
    // Reading "held" shows two things: the new connection sees the committed update, and its own
    // seeding did not put the default back over it.
    EXPECT_EQ(query_text(*waiting, "SELECT value FROM settings WHERE key = 'shutdown_timer_minutes'"),
              "held");
    // The check works on the error text and must find SQLite's wording behind a prefix too, while
    // an ordinary SQL error must not count as busy.
    EXPECT_TRUE(database::is_busy_error("Failed to open: database is locked"));
    EXPECT_FALSE(database::is_busy_error("no such table: x"));
}

// A service's connection opened while another connection writes (the start-up's connections do so
// together) needs no lock: it runs no table step, so it neither waits nor fails busy, and it has the
// connection settings. A missing file is made whole first.
TEST(DatabaseSchema, AFurtherConnectionOpensBesideAWriterWithoutItsLock) {
    TempDir dir;
    const std::string path = dir.file("velkor_ark_manager.db");
    auto writer = init_database(path);
    ASSERT_TRUE(writer.ok()) << writer.error();
    // BEGIN IMMEDIATE takes the write lock at once and keeps it until the COMMIT below. The
    // deleted row is a seed that init_database would put back, so a table step run by the further
    // connection would show, either as a wait for the lock or as a row that returns.
    ASSERT_TRUE(
        writer->execute_batch("BEGIN IMMEDIATE; DELETE FROM settings WHERE key = 'cache_directory';").ok());
    // Opened with the write transaction still pending. This has to succeed without any write to
    // the file, since in WAL mode readers can work beside a writer but a second writer cannot.
    auto further = database::open_initialised_database(path);
    ASSERT_TRUE(further.ok()) << further.error();
    // Skipping the table steps must not skip the settings of the connection: the timeout and
    // foreign_keys start at SQLite's defaults in each new connection and have to be set again.
    EXPECT_EQ(query_text(*further, "PRAGMA busy_timeout"), "5000");
    EXPECT_EQ(query_text(*further, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(query_text(*further, "PRAGMA foreign_keys"), "1");
    ASSERT_TRUE(writer->execute_batch("COMMIT").ok());
    // No seed came back behind the writer's back.
    EXPECT_EQ(query_text(*further, "SELECT COUNT(*) FROM settings WHERE key = 'cache_directory'"), "0");

    const std::string fresh = dir.file("fresh.db");
    // With no file at the path, the same call has to build the schema and the seeds itself; the 34
    // settings rows below are the sign that it did.
    auto made = database::open_initialised_database(fresh);
    ASSERT_TRUE(made.ok()) << made.error();
    EXPECT_EQ(query_text(*made, "SELECT COUNT(*) FROM settings"), "34");
}

// Each seed is looked up by its natural key, such as key, alert_type, button_id, map_id or name.
// If the key exists, the row stays as the user left it; if it is missing, the seed is inserted. To
// the seeding, a deleted row looks like one that never existed, so deleting a seed does not last
// beyond the next start.
TEST(DatabaseSchema, SeedsKeepEditedValuesAndReturnWhenDeleted) {
    Db db;
    exec(db.conn,
         "UPDATE settings SET value = '15' WHERE key = 'shutdown_timer_minutes';"
         "DELETE FROM settings WHERE key = 'cache_directory';"
         "UPDATE alert_messages SET title = 'Mine' WHERE alert_type = 'server_online';"
         "DELETE FROM alert_messages WHERE alert_type = 'server_offline';"
         "UPDATE discord_button_permissions SET label = 'Go', enabled = 0 WHERE button_id = 'bulk_kill';"
         "DELETE FROM rcon_preset_commands WHERE name = 'Kick Player';"
         "UPDATE map_database SET label = 'Island!' WHERE map_id = 'TheIsland_WP';"
         "DELETE FROM event_scheduled_events WHERE name = 'Turkey Trial';"
         "UPDATE event_scheduled_events SET name = 'Bash 2' WHERE name = 'Summer Bash';");
    // A second connection runs the start-up steps while db.conn stays open; the checks below read
    // through db.conn, so they see what the other one committed.
    auto again = init_database(db.path);
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(query_text(db.conn, "SELECT value FROM settings WHERE key = 'shutdown_timer_minutes'"), "15");
    EXPECT_EQ(query_text(db.conn, "SELECT value FROM settings WHERE key = 'cache_directory'"), "");
    // Back at 34, so the deleted key was inserted again and none of the others was doubled.
    EXPECT_EQ(query_text(db.conn, "SELECT COUNT(*) FROM settings"), "34");
    EXPECT_EQ(query_text(db.conn, "SELECT title FROM alert_messages WHERE alert_type = 'server_online'"),
              "Mine");
    EXPECT_EQ(query_text(db.conn, "SELECT title FROM alert_messages WHERE alert_type = 'server_offline'"),
              "\u274C Server Offline");
    EXPECT_EQ(query_rows(db.conn,
                         "SELECT label, enabled FROM discord_button_permissions WHERE button_id = "
                         "'bulk_kill'"),
              "Go|0");
    EXPECT_EQ(query_text(db.conn, "SELECT COUNT(*) FROM rcon_preset_commands WHERE name = 'Kick Player'"),
              "1");
    EXPECT_EQ(query_text(db.conn, "SELECT label FROM map_database WHERE map_id = 'TheIsland_WP'"), "Island!");
    // Events are matched by name, so renaming one counts as removing the preset. "Summer Bash"
    // returns beside the renamed "Bash 2" and "Turkey Trial" returns after its deletion, which
    // makes six rows from five presets.
    EXPECT_EQ(query_rows(db.conn, "SELECT name FROM event_scheduled_events ORDER BY name"),
              "Bash 2\nFear Ascended\nLove Ascended\nSummer Bash\nTurkey Trial\nWinter Wonderland");
}

// A file in the shapes that older versions wrote, with rows in each legacy table.
void write_old_layout(Connection& c) {
    // The SQL is a raw string, so the backslash in D:\Backups is a single character as written.
    // The rows are picked so that each conversion has input: a number with a plus sign, "True"
    // with a capital, the word "ten", ban end times in several notations, one player on two
    // servers, a server with no profile, and a custom map under an official id. The expectations
    // in the test below depend on these exact values, so the two have to change together.
    exec(c, R"(
CREATE TABLE profiles (uuid TEXT PRIMARY KEY, name TEXT NOT NULL, install_path TEXT NOT NULL);
INSERT INTO profiles VALUES ('p1', 'One', '/srv/one'), ('p2', 'Two', '/srv/two');
CREATE TABLE settings (id INTEGER PRIMARY KEY AUTOINCREMENT, key TEXT NOT NULL UNIQUE, value TEXT NOT NULL);
INSERT INTO settings (key, value) VALUES ('backups_directory', 'D:\Backups'), ('automated_backups_enabled', 'true'),
  ('automated_backups_interval_minutes', '+90'), ('backup_cleanup_enabled', 'True'),
  ('backup_cleanup_retention_days', 'ten');
CREATE TABLE backup_settings (id INTEGER PRIMARY KEY CHECK (id = 1), backups_directory TEXT NOT NULL DEFAULT '',
  automated_backups_enabled INTEGER NOT NULL DEFAULT 0, automated_backups_interval_minutes INTEGER NOT NULL DEFAULT 60,
  backup_cleanup_enabled INTEGER NOT NULL DEFAULT 0, backup_cleanup_retention_days INTEGER NOT NULL DEFAULT 30,
  excluded_profile_uuids TEXT NOT NULL DEFAULT '[]');
INSERT INTO backup_settings (id) VALUES (1);
CREATE TABLE firewall_settings (profile_uuid TEXT PRIMARY KEY, enabled INTEGER NOT NULL DEFAULT 0,
  profile_name TEXT NOT NULL, protocol TEXT NOT NULL DEFAULT 'Both', ports TEXT, rule_name TEXT NOT NULL,
  created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
INSERT INTO firewall_settings VALUES ('p1', 1, 'One', 'UDP', '7777,27015', 'ARK Server - One', 'c1', 'u1');
CREATE TABLE firewall_settings_backup (junk TEXT);
CREATE TABLE banned_players (id INTEGER PRIMARY KEY AUTOINCREMENT, player_name TEXT NOT NULL, eosid TEXT NOT NULL,
  ban_reason TEXT, banned_at INTEGER NOT NULL, banned_until TEXT, is_permanent INTEGER NOT NULL DEFAULT 0,
  banned_by TEXT NOT NULL DEFAULT 'user', server_uuids TEXT NOT NULL, is_active INTEGER NOT NULL DEFAULT 1,
  UNIQUE(eosid, server_uuids));
INSERT INTO banned_players VALUES (4, 'Ann', 'e1', 'grief', 100, '1700000000', 0, 'user', 'all', 1),
  (7, 'Bob', 'e2', NULL, 200, NULL, 1, 'user', '["p1"]', 1),
  (9, 'Cy', 'e3', 'spam', 300, '2024-01-02 03:04:05', 0, 'user', 'all', 0),
  (11, 'Di', 'e4', NULL, 400, 'soon', 0, 'user', 'all', 1);
CREATE TABLE ban_queue (id INTEGER PRIMARY KEY AUTOINCREMENT, eosid TEXT NOT NULL, server_uuid TEXT NOT NULL,
  command_type TEXT NOT NULL, queued_at INTEGER NOT NULL, status TEXT NOT NULL DEFAULT 'pending',
  error_message TEXT, retry_count INTEGER NOT NULL DEFAULT 0);
INSERT INTO ban_queue (eosid, server_uuid, command_type, queued_at) VALUES ('e1', 'p1', 'ban', 100);
CREATE TABLE discord_settings (id INTEGER PRIMARY KEY AUTOINCREMENT, enabled BOOLEAN NOT NULL DEFAULT 0,
  bot_token TEXT, channel_id TEXT, guild_id TEXT, created_at TEXT NOT NULL DEFAULT (datetime('now')),
  updated_at TEXT NOT NULL DEFAULT (datetime('now')));
INSERT INTO discord_settings (id, enabled, bot_token, channel_id, guild_id, created_at, updated_at)
  VALUES (5, 1, 'tok', '123', '999', 'c', 'u');
CREATE TABLE player_storage (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, eosid TEXT NOT NULL,
  server_uuid TEXT NOT NULL, server_name TEXT NOT NULL, first_seen INTEGER NOT NULL, last_seen INTEGER NOT NULL);
INSERT INTO player_storage (name, eosid, server_uuid, server_name, first_seen, last_seen) VALUES
  ('A', 'x', 'p1', 'One', 100, 500), ('B', 'x', 'p2', 'Two', 300, 900), ('C', 'y', 'gone', 'Old', 50, 60);
CREATE TABLE automated_restarts (id INTEGER PRIMARY KEY AUTOINCREMENT, profile_uuid TEXT NOT NULL,
  enabled BOOLEAN NOT NULL DEFAULT 0, restart_time TEXT NOT NULL, monday BOOLEAN NOT NULL DEFAULT 0,
  tuesday BOOLEAN NOT NULL DEFAULT 0, wednesday BOOLEAN NOT NULL DEFAULT 0, thursday BOOLEAN NOT NULL DEFAULT 0,
  friday BOOLEAN NOT NULL DEFAULT 0, saturday BOOLEAN NOT NULL DEFAULT 0, sunday BOOLEAN NOT NULL DEFAULT 0,
  created_at DATETIME DEFAULT CURRENT_TIMESTAMP, updated_at DATETIME DEFAULT CURRENT_TIMESTAMP,
  UNIQUE(profile_uuid));
INSERT INTO automated_restarts (profile_uuid, enabled, restart_time, monday) VALUES ('p1', 1, '04:00', 1);
CREATE TABLE auto_update_settings (id INTEGER PRIMARY KEY, enabled BOOLEAN NOT NULL DEFAULT 0);
INSERT INTO auto_update_settings (id, enabled) VALUES (1, 1);
CREATE TABLE auto_update_sessions (id INTEGER PRIMARY KEY AUTOINCREMENT, profile_uuid TEXT NOT NULL,
  tracking_id TEXT NOT NULL, update_type TEXT NOT NULL, start_time INTEGER NOT NULL,
  total_duration_seconds INTEGER NOT NULL DEFAULT 0, is_active BOOLEAN NOT NULL DEFAULT 1,
  current_stage TEXT NOT NULL DEFAULT 'checking_updates', updated_mods TEXT,
  created_at DATETIME DEFAULT CURRENT_TIMESTAMP, updated_at DATETIME DEFAULT CURRENT_TIMESTAMP);
CREATE TABLE alert_settings (id INTEGER PRIMARY KEY AUTOINCREMENT, profile_uuid TEXT NOT NULL,
  discord_webhook_url TEXT, enabled BOOLEAN NOT NULL DEFAULT 1, UNIQUE(profile_uuid));
INSERT INTO alert_settings (profile_uuid, discord_webhook_url) VALUES ('p1', 'https://hook');
CREATE TABLE discord_appearance_settings (id INTEGER PRIMARY KEY AUTOINCREMENT,
  custom_appearance_enabled BOOLEAN NOT NULL DEFAULT 0, format_mode TEXT NOT NULL DEFAULT 'embed',
  embed_footer_text TEXT, embed_include_timestamp BOOLEAN NOT NULL DEFAULT 1);
INSERT INTO discord_appearance_settings (id, custom_appearance_enabled) VALUES (1, 1);
CREATE TABLE crash_detection_settings (id INTEGER PRIMARY KEY AUTOINCREMENT, profile_uuid TEXT NOT NULL UNIQUE,
  enabled BOOLEAN NOT NULL DEFAULT 0, discord_webhook_url TEXT, check_interval_secs INTEGER NOT NULL DEFAULT 30,
  auto_restart_enabled BOOLEAN NOT NULL DEFAULT 0, max_restart_attempts INTEGER NOT NULL DEFAULT 3,
  restart_window_minutes INTEGER NOT NULL DEFAULT 15, grace_period_secs INTEGER NOT NULL DEFAULT 300,
  created_at TEXT NOT NULL DEFAULT (datetime('now')), updated_at TEXT NOT NULL DEFAULT (datetime('now')));
INSERT INTO crash_detection_settings (profile_uuid, enabled) VALUES ('p1', 1);
CREATE TABLE rcon_command_history (id INTEGER PRIMARY KEY AUTOINCREMENT, profile_uuid TEXT NULL,
  command TEXT NOT NULL, response TEXT NOT NULL DEFAULT '', success BOOLEAN NOT NULL DEFAULT 0,
  timestamp INTEGER NOT NULL, execution_type TEXT NOT NULL DEFAULT 'individual');
INSERT INTO rcon_command_history (command, success, timestamp) VALUES ('a', 'true', 1), ('b', 'false', 2), ('c', 'maybe', 3);
CREATE TABLE rcon_scheduled_commands (id INTEGER PRIMARY KEY AUTOINCREMENT, profile_uuids TEXT NULL,
  server_group_id INTEGER NULL, command TEXT NOT NULL, schedule_type TEXT NOT NULL, schedule_value TEXT NOT NULL,
  is_active BOOLEAN NOT NULL DEFAULT 1, created_at INTEGER NOT NULL, last_run_at INTEGER NULL, next_run_at INTEGER NULL);
INSERT INTO rcon_scheduled_commands (command, schedule_type, schedule_value, is_active, created_at)
  VALUES ('SaveWorld', 'interval', '{}', 'true', 1);
CREATE TABLE rcon_preset_commands (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE,
  command TEXT NOT NULL, description TEXT, is_system BOOLEAN NOT NULL DEFAULT 0, created_at INTEGER NOT NULL);
INSERT INTO rcon_preset_commands (name, command, is_system, created_at) VALUES ('Save World', 'MySave', 0, 1);
CREATE TABLE mod_storage (mod_id TEXT PRIMARY KEY, name TEXT NOT NULL, thumbnail_url TEXT NOT NULL,
  date_released TEXT NOT NULL, description TEXT, download_count INTEGER, author TEXT, website_url TEXT,
  last_updated TEXT NOT NULL);
INSERT INTO mod_storage (mod_id, name, thumbnail_url, date_released, last_updated) VALUES ('1', 'M', '', 'd', 'l');
CREATE TABLE config_scheduled_changes (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL,
  profile_uuids TEXT NULL, server_group_id INTEGER NULL, config_type TEXT NOT NULL, section TEXT NULL,
  key TEXT NOT NULL, value TEXT NOT NULL, schedule_type TEXT NOT NULL, schedule_value TEXT NOT NULL,
  apply_immediately BOOLEAN NOT NULL DEFAULT 0, auto_revert BOOLEAN NOT NULL DEFAULT 0,
  revert_schedule_type TEXT NULL, revert_schedule_value TEXT NULL, original_values TEXT NULL,
  original_values_captured BOOLEAN NOT NULL DEFAULT 0, is_active BOOLEAN NOT NULL DEFAULT 1,
  is_currently_applied BOOLEAN NOT NULL DEFAULT 0, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL,
  last_applied_at INTEGER NULL, last_reverted_at INTEGER NULL, next_apply_at INTEGER NULL, next_revert_at INTEGER NULL);
CREATE TABLE startup_settings (profile_uuid TEXT PRIMARY KEY, enabled INTEGER NOT NULL DEFAULT 0,
  delete_mods_before_start INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
INSERT INTO startup_settings VALUES ('p1', 1, 1, 'c', 'u');
CREATE TABLE map_database (id INTEGER PRIMARY KEY AUTOINCREMENT, map_id TEXT NOT NULL, label TEXT NOT NULL,
  mod_id TEXT, is_official INTEGER NOT NULL DEFAULT 0, is_user_added INTEGER NOT NULL DEFAULT 0, UNIQUE(map_id));
INSERT INTO map_database (id, map_id, label, mod_id, is_official, is_user_added) VALUES (42, 'Astraeos_WP', 'Mine', '55', 0, 1);
)");
}

// Runs one start-up over the complete old layout, then checks table by table that the new columns
// exist, the old rows survive and odd values end up as intended. All the migrations run in the
// same call, so a step that disturbs the result of another is caught too.
TEST(DatabaseSchema, OlderFilesAreBroughtUpToDateWithTheirRows) {
    TempDir dir;
    const std::string path = dir.file("velkor_ark_manager.db");
    {
        // Opened with Connection::open, not init_database, so that no table of the current schema
        // exists before the old ones are created. The block closes this connection before the
        // migration starts.
        auto old = Connection::open(path);
        ASSERT_TRUE(old.ok());
        // For the backup keys, "true" becomes 1 and "+90" becomes 90. "True" is not taken as true
        // and "ten" is not a number, so the cleanup switch ends at 0 and the retention at its
        // default of 30 days.
        write_old_layout(*old);
    }
    // The captures have to exist before init_database runs, since they can only hold lines logged
    // during their lifetime. Each is bound to the log name of one module.
    LogCapture backup_log("database::backup_settings");
    LogCapture restarts_log("database::automated_restarts");
    LogCapture startup_log("database::startup_settings");
    ::testing::internal::CaptureStdout();
    auto conn = init_database(path);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(conn.ok()) << conn.error();
    Connection& c = *conn;

    // profiles: the added columns, with a distinct tracking id for each existing row.
    EXPECT_EQ(
        query_text(c,
                   "SELECT COUNT(DISTINCT tracking_id) FROM profiles WHERE length(tracking_id) = 32 AND "
                   "tracking_id NOT GLOB '*[^0-9a-f]*'"),
        "2");
    // The other two added columns stay NULL for both old rows; only tracking_id gets a value made
    // for it.
    EXPECT_EQ(
        query_text(c,
                   "SELECT COUNT(*) FROM profiles WHERE cpu_affinity_cores IS NULL AND process_priority IS "
                   "NULL"),
        "2");

    // backup_settings: later columns with their defaults, older settings keys copied while untouched.
    EXPECT_EQ(
        query_rows(c,
                   "SELECT backups_directory, automated_backups_enabled, automated_backups_interval_minutes, "
                   "backup_cleanup_enabled, backup_cleanup_retention_days, backup_config_files, "
                   "backup_saved_arks, backup_save_games, player_profile_backup_on_connect FROM "
                   "backup_settings"),
        "D:\\Backups|1|90|0|30|1|1|0|1");
    const auto backup_lines = backup_log.lines();
    // rfind with position 0 tests whether a line starts with the text. The expected 17 is the
    // current width of 24 columns less the 7 of the old table, so a new column in backup_settings
    // raises this number by one.
    EXPECT_EQ(std::count_if(
                  backup_lines.begin(), backup_lines.end(),
                  [](const std::string& l) { return l.rfind("[BACKUP_SETTINGS] Added column: ", 0) == 0; }),
              17);
    EXPECT_TRUE(backup_log.contains("[BACKUP_SETTINGS] Migration completed successfully"));

    // firewall: rebuilt without "ports", row kept, stale backup table gone.
    EXPECT_EQ(query_rows(c, "SELECT * FROM firewall_settings"), "p1|1|One|UDP|ARK Server - One|c1|u1");
    EXPECT_EQ(
        query_text(c, "SELECT COUNT(*) FROM pragma_table_info('firewall_settings') WHERE name = 'ports'"),
        "0");
    // The old file already holds a table of this name, with one unrelated column. The rebuild must
    // neither stop at it nor take it for the copy of the real rows.
    EXPECT_EQ(query_text(c, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'firewall_settings_backup'"),
              "0");

    // bans: every ban kept with its id; the end times become numbers; the queue is untouched.
    EXPECT_EQ(
        query_text(c, "SELECT type FROM pragma_table_info('banned_players') WHERE name = 'banned_until'"),
        "INTEGER");
    // The ids 4, 7, 9 and 11 have gaps on purpose: a rebuild that numbered the rows afresh would
    // give 1 to 4. Digits in a text become that number, and "2024-01-02 03:04:05" is read as UTC,
    // giving 1704164645. "soon" cannot be read and becomes NULL, while is_permanent stays 0.
    // typeof() makes sure the values are stored as integers and do not just look like them.
    EXPECT_EQ(
        query_rows(c,
                   "SELECT id, player_name, banned_until, typeof(banned_until), is_permanent, server_uuids, "
                   "is_active FROM banned_players ORDER BY id"),
        "4|Ann|1700000000|integer|0|all|1\n7|Bob|NULL|null|1|[\"p1\"]|1\n"
        "9|Cy|1704164645|integer|0|all|0\n11|Di|NULL|null|0|all|1");
    EXPECT_EQ(query_rows(c, "SELECT eosid, server_uuid, status FROM ban_queue"), "e1|p1|pending");
    // SQLite drops the indexes of a table together with the table, so a rebuild has to leave both
    // of them on the new one.
    EXPECT_EQ(query_text(c,
                         "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('idx_banned_players_eosid', "
                         "'idx_banned_players_active')"),
              "2");

    // discord: rebuilt without guild_id, row and id kept, trigger present, no second seed row.
    EXPECT_EQ(
        query_text(c, "SELECT COUNT(*) FROM pragma_table_info('discord_settings') WHERE name = 'guild_id'"),
        "0");
    // The row keeps id 5. Being the only row, it also shows that seeding looks for an existing row
    // and not for id 1. The columns the old table lacked are filled with their defaults.
    EXPECT_EQ(query_rows(c,
                         "SELECT id, enabled, bot_token, channel_id, panel_mode, show_player_count FROM "
                         "discord_settings"),
              "5|1|tok|123|channel|1");
    // Like an index, a trigger disappears with its table, so it has to exist again after the
    // rebuild.
    EXPECT_EQ(query_text(c,
                         "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name = "
                         "'update_discord_settings_timestamp'"),
              "1");

    // players: one row per EOS id, newest names, widest times; a vanished server is dropped from the row.
    EXPECT_EQ(
        query_rows(c,
                   "SELECT name, eosid, server_uuid, server_name, first_seen, last_seen FROM player_storage "
                   "ORDER BY eosid"),
        "B|x|p2|Two|100|900\nC|y|NULL|Old|50|60");
    // The two rows for "x" merge into one: the earlier first_seen of 100, the later last_seen of
    // 900, and the name and server of the row seen last. Server "gone" has no profile, so its uuid
    // becomes NULL while the name "Old" stays. That needs a nullable column, which is checked here
    // in the stored CREATE TABLE text.
    EXPECT_EQ(query_text(c,
                         "SELECT sql LIKE '%server_uuid TEXT NOT NULL%' FROM sqlite_master WHERE name = "
                         "'player_storage'"),
              "0");

    // restarts: old rows read as weekly schedules with "{}".
    EXPECT_EQ(query_rows(c,
                         "SELECT profile_uuid, schedule_type, schedule_value, restart_time, monday, "
                         "skip_if_offline, update_before_start FROM automated_restarts"),
              "p1|weekly|{}|04:00|1|0|0");
    EXPECT_TRUE(restarts_log.contains("[AUTOMATED_RESTARTS] Added column: schedule_type"));

    // updates, alerts, crash detection, mods, config scheduler, start-up settings.
    EXPECT_EQ(query_rows(c, "SELECT name FROM pragma_table_info('auto_update_sessions') WHERE cid >= 11"),
              "previous_build_id\nnew_build_id\nerror_message\ntrigger_source");
    // The old row keeps its enabled flag, and the new list column starts as "[]", an empty JSON
    // array, not NULL.
    EXPECT_EQ(query_rows(c, "SELECT id, enabled, excluded_profile_uuids FROM auto_update_settings"),
              "1|1|[]");
    // The added columns have no default, so the old row holds NULL in them and keeps its webhook.
    EXPECT_EQ(
        query_rows(c, "SELECT discord_webhook_url, server_prefix, make_webhook_url FROM alert_settings"),
        "https://hook|NULL|NULL");
    // The placeholder texts are filled in for the existing row as well, so it has the same wording
    // as a newly seeded one, while its own choice of custom_appearance_enabled stays 1.
    EXPECT_EQ(query_rows(c,
                         "SELECT custom_appearance_enabled, embed_settings, placeholder_game_update_active, "
                         "placeholder_mod_update_list_prefix, placeholder_update_context_startup FROM "
                         "discord_appearance_settings"),
              "1|NULL|Game update in progress.|Mods updating:|before starting");
    // Both kinds of detection are on after the upgrade, but the added switches for restarting and
    // for pinging everyone are off, so updating the program does not start such actions by itself.
    EXPECT_EQ(query_rows(c,
                         "SELECT detect_terminated, detect_hung, offline_restart_enabled, "
                         "auto_restart_hung_enabled, ping_everyone FROM crash_detection_settings"),
              "1|1|0|0|0");
    // The size of an already stored mod is left as NULL, which can be told apart from a real size
    // of 0.
    EXPECT_EQ(query_rows(c, "SELECT mod_id, file_size_on_disk FROM mod_storage"), "1|NULL");
    // The old table has 24 columns, numbered 0 to 23, so cid 24 and up are exactly the added ones,
    // in the order in which they were added.
    EXPECT_EQ(query_rows(c, "SELECT name FROM pragma_table_info('config_scheduled_changes') WHERE cid >= 24"),
              "global_group_name\nconfig_entries\nis_multikey");
    EXPECT_EQ(query_rows(c, "SELECT profile_uuid, update_before_start FROM startup_settings"), "p1|0");
    EXPECT_TRUE(startup_log.contains("[STARTUP_SETTINGS] Added column: update_before_start"));

    // rcon: texts turned into numbers where they are "true"/"false"; a user preset blocks its seed.
    EXPECT_EQ(query_rows(c, "SELECT success FROM rcon_command_history ORDER BY id"), "1\n0\nmaybe");
    // The text "true" in is_active has become 1, and the column added for saving first starts at
    // 0, so the old command runs as it did before.
    EXPECT_EQ(query_rows(c, "SELECT is_active, save_world_before_execute FROM rcon_scheduled_commands"),
              "1|0");
    // The user's row has the name of a seed but its own command. Presets are matched by name, so
    // the seed is left out and the row is not turned into a system preset.
    EXPECT_EQ(query_rows(c, "SELECT command, is_system FROM rcon_preset_commands WHERE name = 'Save World'"),
              "MySave|0");
    // Searched for, not compared as a whole, because this run prints the lines of several
    // migrations and their order among each other is not fixed here.
    EXPECT_NE(printed.find(
                  "Migration: Added 'save_world_before_execute' column to rcon_scheduled_commands table\n"),
              std::string::npos);
    // The two lines are searched as one text, so the success line has to follow its announcement
    // directly, with nothing printed in between.
    EXPECT_NE(printed.find("Migration: Adding account_name column to player_storage...\n"
                           "Migration: account_name column added successfully!\n"),
              std::string::npos);
    EXPECT_NE(printed.find("Migration: Converting player_storage to global tracking for cluster support...\n"
                           "Migration: Successfully converted to global player tracking!\n"),
              std::string::npos);

    // maps: a custom row holding an official id becomes the official row, keeping its id.
    EXPECT_EQ(
        query_rows(c,
                   "SELECT id, label, mod_id, is_official, is_user_added FROM map_database WHERE map_id = "
                   "'Astraeos_WP'"),
        "42|Astraeos|NULL|1|0");

    // Nothing more happens on the next start.
    const std::string before = sqlite_cli(path, ".dump");
    ::testing::internal::CaptureStdout();
    // The temporary result closes its connection at the end of the statement, while conn from the
    // first run is still open. An upgraded file has to satisfy each step's check for pending work
    // just as a new one does, although its columns may be in another order.
    ASSERT_TRUE(init_database(path).ok());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(sqlite_cli(path, ".dump"), before);
}

// An end computed as midnight plus 86399 seconds is wrong on a day that is longer or shorter than
// 24 hours. The test picks a time zone where the last day of a preset has 25 hours, so the two
// ways of computing give different results.
TEST(DatabaseSchema, PresetEventsEndAtTheLastLocalSecondEvenWhenTheClocksChangeThatDay) {
    // Summer time from 1 March to 3 November (02:00) every year: "Fear Ascended" ends on that day.
    const auto old_tz = platform::get_env("TZ");
    // In this notation J60 is 1 March and J307 is 3 November. The J form never counts 29 February,
    // so the dates are the same in leap years and the test works in whatever year it runs.
    ASSERT_TRUE(platform::set_env("TZ", "XST5XDT,J60/2,J307/2").ok());
    // The C library keeps the zone it has already read, so a changed TZ has to be loaded before
    // any local time is computed.
    platform::reload_time_zone();
    TempDir dir;
    auto conn = init_database(dir.file("velkor_ark_manager.db"));
    const int year =
        std::stoi(platform::format_tm(platform::to_local_tm(std::chrono::system_clock::now()), "%Y"));
    // The expected times have to be computed here, while the test's zone is still in force; after
    // the reset below the same calls would give midnights of the machine's own zone.
    const auto start = platform::local_midnight(year, 10, 24);
    const auto next_day = platform::local_midnight(year, 11, 4);
    const auto same_day = platform::local_midnight(year, 11, 3);
    // Put back before the first ASSERT, because a failure there leaves the test and the changed
    // zone would stay for the tests that follow in this process. If TZ was not set it is removed
    // again, not set to an empty text, since an empty TZ does not stand for the system's own zone.
    if (old_tz)
        (void)platform::set_env("TZ", *old_tz);
    else
        (void)platform::unset_env("TZ");
    platform::reload_time_zone();

    ASSERT_TRUE(conn.ok()) << conn.error();
    ASSERT_TRUE(start && next_day && same_day);
    // Checks the set-up itself: 25 times 3600 is 90000. If the platform ignored the zone rule, the
    // day would have 86400 seconds and the comparison below would prove nothing.
    ASSERT_EQ(*next_day - *same_day, 90000);  // the day has 25 hours
    // The end is one second before the next local midnight. Midnight of 3 November plus 86399
    // would be 22:59:59 on that day, an hour too early.
    EXPECT_EQ(query_rows(*conn,
                         "SELECT start_datetime, end_datetime FROM event_scheduled_events WHERE name = "
                         "'Fear Ascended'"),
              std::to_string(*start) + "|" + std::to_string(*next_day - 1));
}

// Tracking ids are made in the same step that adds the column. Here the column already exists, so
// the step has nothing to do, and a NULL in it stays NULL instead of being replaced on a later
// start.
TEST(DatabaseSchema, ExistingNullTrackingIdIsNotTouchedByTheMigration) {
    TempDir dir;
    const std::string path = dir.file("velkor_ark_manager.db");
    {
        auto old = Connection::open(path);
        ASSERT_TRUE(old.ok());
        // Compared with the old layout above, the difference is that tracking_id is already there,
        // while the two later columns of profiles are still missing.
        exec(*old,
             "CREATE TABLE profiles (uuid TEXT PRIMARY KEY, name TEXT NOT NULL, install_path TEXT NOT NULL, "
             "tracking_id TEXT); INSERT INTO profiles VALUES ('p', 'n', '/i', NULL);");
    }
    auto conn = init_database(path);
    ASSERT_TRUE(conn.ok()) << conn.error();
    EXPECT_EQ(query_text(*conn, "SELECT tracking_id FROM profiles"), "NULL");
}

// A failing step must stop the start-up, hand its error to the caller and leave the old data
// readable. The failure is set off with a table whose rebuild asks for a column that does not
// exist.
TEST(DatabaseSchema, FailingStepEndsTheRunWithItsErrorAndKeepsTheRows) {
    TempDir dir;
    const std::string path = dir.file("velkor_ark_manager.db");
    {
        auto old = Connection::open(path);
        ASSERT_TRUE(old.ok());
        // A legacy firewall table that lacks one of the columns the rebuild copies.
        exec(*old,
             "CREATE TABLE firewall_settings (profile_uuid TEXT PRIMARY KEY, enabled INTEGER, "
             "profile_name TEXT, ports TEXT); INSERT INTO firewall_settings VALUES ('p', 1, 'n', '1');");
    }
    auto conn = init_database(path);
    ASSERT_FALSE(conn.ok());
    // The text is SQLite's own message, passed on without a prefix, so a change in how errors are
    // wrapped shows up here.
    EXPECT_EQ(conn.error(), "no such column: protocol");
    // A plain open, so that looking at the file does not start the same steps again.
    auto check = Connection::open(path);
    ASSERT_TRUE(check.ok());
    // Selecting ports works only if the table still has its old shape, so this checks more than
    // the row: the failed rebuild left no half-converted table under that name.
    EXPECT_EQ(query_rows(*check, "SELECT profile_uuid, ports FROM firewall_settings"), "p|1");
    // Steps after the failing one did not run.
    EXPECT_EQ(query_text(*check, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'crash_events'"), "0");
    // Steps before it did.
    EXPECT_EQ(query_text(*check, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'player_profile_backups'"),
              "1");

    // SQLite creates a missing file but not a missing folder, and init_database does not create
    // one either, so this fails at the opening, before any step on the tables.
    auto missing = init_database(dir.file("no-such-folder/velkor_ark_manager.db"));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "unable to open database file");
}

}  // namespace
}  // namespace vam::test
