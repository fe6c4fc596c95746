// The crash detection commands of the running application, called over its page server the way
// the pages call them, on a database that a release without the last settings columns left behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "../support/profile_test_support.hpp"
// After the profile support, whose helpers name gtest's `testing` before vam::testing exists.
#include "../support/running_app.hpp"

namespace vam::test {
namespace {

namespace fs = std::filesystem;

// These are the fields the update command requires, with no profile_uuid among them: update takes
// that beside the request, while create expects it inside, so the test adds it there. Fields such
// as detect_terminated differ from their column default, which shows that the sent value was
// stored.
Json request_json() {
    return Json{{"enabled", false},
                {"discord_webhook_url", "https://hook/token"},
                {"check_interval_secs", 40},
                {"auto_restart_enabled", true},
                {"max_restart_attempts", 2},
                {"restart_window_minutes", 10},
                {"grace_period_secs", 60},
                {"ping_everyone", false},
                {"ping_role_ids", nullptr},
                {"detect_terminated", false},
                {"detect_hung", true},
                {"offline_restart_enabled", false},
                {"auto_restart_hung_enabled", true}};
}

// Each test runs its own copy of the application in its own home folder. The path members are
// built from app.home and from one another, so their order must stay as it is.
struct CrashApp : ::testing::Test {
    testing::RunningApp app;
    fs::path db_path = app.home / database::kDatabaseFileName;
    // The name holds spaces, an ampersand and a percent sign, which shells and command files treat
    // specially. It has no single quote, because the path is put between single quotes in SQL and
    // in a shell command.
    fs::path install = app.home / "srv" / "Island & 100% two";
    fs::path logs = install / "ShooterGame" / "Saved" / "Logs";
    fs::path archive = logs / "archived_crashes";
    fs::path opened_log = app.home / "opened.txt";

    // The schema of a release whose settings table had only its first thirteen columns. Its
    // connection is closed before the application starts, so the two never race over the file.
    void seed_database() {
        // The database is first created with the current schema, then one table is replaced by its
        // older form. The start of the application has to add the four columns that are absent
        // here.
        auto conn = database::init_database(db_path.string());
        ASSERT_TRUE(conn.ok()) << conn.error();
        exec(*conn, R"(
DROP TABLE crash_detection_settings;
CREATE TABLE crash_detection_settings (id INTEGER PRIMARY KEY AUTOINCREMENT, profile_uuid TEXT NOT NULL UNIQUE,
  enabled BOOLEAN NOT NULL DEFAULT 0, discord_webhook_url TEXT, check_interval_secs INTEGER NOT NULL DEFAULT 30,
  auto_restart_enabled BOOLEAN NOT NULL DEFAULT 0, max_restart_attempts INTEGER NOT NULL DEFAULT 3,
  restart_window_minutes INTEGER NOT NULL DEFAULT 15, grace_period_secs INTEGER NOT NULL DEFAULT 300,
  ping_everyone BOOLEAN NOT NULL DEFAULT 0, ping_role_ids TEXT,
  created_at TEXT NOT NULL DEFAULT (datetime('now')), updated_at TEXT NOT NULL DEFAULT (datetime('now')),
  FOREIGN KEY (profile_uuid) REFERENCES profiles (uuid) ON DELETE CASCADE);
)");
        // The profiles have different roles: p1 is the one worked on, p2 has no settings row, and
        // p3 owns the old row that must survive the upgrade.
        exec(*conn, "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('p1', 'Island', '" +
                        install.string() + "', 't1'), ('p2', 'Center', '" +
                        (app.home / "srv" / "c").string() +
                        "', 't2'), ('p3', 'Old', '/srv/old', 't3');"
                        "INSERT INTO crash_detection_settings (profile_uuid, enabled) VALUES ('p3', 1);");
    }

    void SetUp() override {
        seed_database();
        // A failed ASSERT in seed_database returns only from that function, so SetUp has to ask
        // for the failure before going on.
        if (HasFatalFailure()) return;
        fs::create_directories(archive);
        app.env = {{"PATH", std::string(VAM_SOURCE_DIR) + "/tests/fakes/file_manager:" +
                                platform::get_env("PATH").value_or("/usr/bin:/bin")},
                   {"VAM_FILE_MANAGER_LOG", opened_log.string()}};
        app.start({"--no-window", "--port", "0"});
        // This is set before the address is checked, so that an application which started but gave
        // no address is still ended by TearDown.
        started = true;
        ASSERT_FALSE(app.ui_url().empty()) << app.out() << app.err();
    }
    void TearDown() override {
        // GoogleTest calls TearDown even when SetUp failed fatally, and then there may be no
        // process to end.
        if (!started) return;
        if (HasFailure()) ADD_FAILURE() << app.out() << app.err();
        EXPECT_TRUE(app.terminate().ok());
        // An exit code of 0 means the program handled the request to end by itself and was not
        // simply killed by the signal.
        EXPECT_EQ(app.wait_exit(), 0);
    }
    bool started = false;

    // The reply body; errors carry "ERR " and their status must be a refusal.
    std::string call(const std::string& command, const Json& args = Json::object()) {
        // A successful body is returned as raw JSON text, so a string keeps its quotes. An error
        // body is a JSON string and is decoded: "Profile not found: nobody" in quotes becomes ERR
        // Profile not found: nobody.
        auto [status, body] = app.invoke(command, json_write(args));
        if (status == 200) return body;
        EXPECT_GE(status, 400) << command << ": " << body;
        return "ERR " + Json::parse(body).get<std::string>();
    }
    Json call_json(const std::string& command, const Json& args = Json::object()) {
        const auto body = call(command, args);
        // With position 0, rfind can match only at the very start. After an error a null value is
        // returned, because parsing the ERR text would throw and hide the message.
        EXPECT_NE(body.rfind("ERR ", 0), 0u) << command << ": " << body;
        return body.rfind("ERR ", 0) == 0 ? Json() : Json::parse(body);
    }
    // A connection of the test's own to the application's database file.
    std::string sql(const std::string& query) {
        auto conn = database::Connection::open(db_path.string());
        // The error text is returned in place of rows, so the comparison in the test fails and
        // shows the reason.
        if (!conn.ok()) return conn.error();
        (void)conn->execute_batch("PRAGMA busy_timeout = 5000; PRAGMA foreign_keys = ON");
        // The rows come back as text, with | between columns and a line break between rows.
        return query_rows(*conn, query);
    }
    void run(const std::string& statements) {
        auto conn = database::Connection::open(db_path.string());
        ASSERT_TRUE(conn.ok()) << conn.error();
        // SQLite keeps both settings per connection, so they are repeated for each new one. The
        // timeout lets a statement wait up to five seconds while the application holds the lock.
        exec(*conn, "PRAGMA busy_timeout = 5000; PRAGMA foreign_keys = ON;" + statements);
    }
    std::vector<std::string> opened(std::size_t count) {
        testing::eventually([&] { return lines_of(slurp(opened_log)).size() >= count; });
        return lines_of(slurp(opened_log));
    }
};

TEST_F(CrashApp, SettingsThroughThePageServer) {
    // The older row gained the four columns at start-up with their defaults.
    const Json old_row = call_json("get_crash_detection_settings_by_profile", {{"profileUuid", "p3"}});
    EXPECT_EQ(old_row["detect_terminated"], true);
    EXPECT_EQ(old_row["detect_hung"], true);
    EXPECT_EQ(old_row["offline_restart_enabled"], false);
    EXPECT_EQ(old_row["auto_restart_hung_enabled"], false);
    // The thirteen old columns and the four new ones make seventeen, so nothing was lost or added
    // twice.
    EXPECT_EQ(sql("SELECT count(*) FROM pragma_table_info('crash_detection_settings')"), "17");

    const Json request = request_json();
    const Json created =
        call_json("update_crash_detection_settings", {{"profileUuid", "p1"}, {"request", request}});
    for (const auto& [key, value] : request.items()) EXPECT_EQ(created[key], value) << key;
    std::vector<std::string> keys;
    for (auto it = created.begin(); it != created.end(); ++it) keys.push_back(it.key());
    // The order of the keys is part of the check. The timestamps close the reply, although the
    // seeded table has them directly after ping_role_ids.
    EXPECT_EQ(keys,
              (std::vector<std::string>{
                  "id", "profile_uuid", "enabled", "discord_webhook_url", "check_interval_secs",
                  "auto_restart_enabled", "max_restart_attempts", "restart_window_minutes",
                  "grace_period_secs", "ping_everyone", "ping_role_ids", "detect_terminated", "detect_hung",
                  "offline_restart_enabled", "auto_restart_hung_enabled", "created_at", "updated_at"}));

    // SQLite's datetime('now') counts whole seconds, so two updates in a row could carry the same
    // time. The old date makes sure that a rewritten value is seen as different.
    run("UPDATE crash_detection_settings SET updated_at = '2020-01-01 00:00:00' WHERE profile_uuid = 'p1'");
    Json again =
        call_json("update_crash_detection_settings", {{"profileUuid", "p1"}, {"request", request_json()}});
    EXPECT_NE(again["updated_at"], "2020-01-01 00:00:00");
    // Once the one field that may differ is levelled, all the others must match, including id and
    // created_at. The second update therefore changed the row in place and did not replace it.
    again["updated_at"] = created["updated_at"];
    EXPECT_EQ(again, created);
    EXPECT_EQ(call("get_crash_detection_settings_by_profile", {{"profileUuid", "p2"}}), "null");

    // An update for a profile without settings inserts a row, which is why an unknown profile
    // fails with the message for creating and on the foreign key.
    EXPECT_EQ(
        call("update_crash_detection_settings", {{"profileUuid", "nobody"}, {"request", request_json()}}),
        "ERR Failed to create crash detection settings: FOREIGN KEY constraint failed");
    Json create = request_json();
    create["profile_uuid"] = "p1";
    // The value differs from the stored one, so a create that overwrote the row in spite of its
    // error would be visible in the later query.
    create["enabled"] = true;
    EXPECT_EQ(call("create_crash_detection_settings", {{"request", create}}),
              "ERR Failed to create crash detection settings: UNIQUE constraint failed: "
              "crash_detection_settings.profile_uuid");
    Json no_hung = request_json();
    no_hung.erase("detect_hung");
    EXPECT_EQ(call("update_crash_detection_settings", {{"profileUuid", "p2"}, {"request", no_hung}}),
              "ERR invalid args `request` for command `update_crash_detection_settings`: missing field "
              "`detect_hung`");
    // Only the seeded row and the one for p1 exist: the refused calls left nothing for p2 or
    // nobody, and p1 is still disabled.
    EXPECT_EQ(sql("SELECT profile_uuid, enabled FROM crash_detection_settings ORDER BY id"), "p3|1\np1|0");

    EXPECT_EQ(call("delete_crash_detection_settings", {{"profileUuid", "p1"}}), "null");
    // Deleting settings that are already gone is not an error.
    EXPECT_EQ(call("delete_crash_detection_settings", {{"profileUuid", "p1"}}), "null");
    EXPECT_EQ(call("get_crash_detection_settings_by_profile", {{"profileUuid", "p1"}}), "null");

    // The webhook address never reached the day's log.
    std::string logged;
    for (const auto& entry : fs::directory_iterator(app.home / "logs")) logged += slurp(entry.path());
    // The line about the update must be present first. Without it, an empty or unwritten log would
    // pass the search for the address.
    EXPECT_NE(logged.find("[CRASH-DETECTION] [Island (p1)] Updating crash detection settings"),
              std::string::npos);
    EXPECT_EQ(logged.find("hook/token"), std::string::npos);
}

TEST_F(CrashApp, EventsThroughThePageServer) {
    run(R"(
INSERT INTO crash_events (profile_uuid, tracking_id, crash_type, created_at) VALUES
  ('p1', 't1', 'terminated', '2024-01-01 00:00:00'), ('p1', 't1', 'hung', '2024-02-01 00:00:00'),
  ('p2', 't2', 'offline', '2024-03-01 00:00:00');
)");
    const Json all = call_json("get_crash_events_by_profile", {{"profileUuid", "p1"}});
    ASSERT_EQ(all.size(), 2u);
    // The newest event comes first: the one from February stands before the one from January.
    EXPECT_EQ(all[0]["crash_type"], "hung");
    // A limit of 0 gives no events, while a negative or null limit gives them all.
    EXPECT_EQ(call("get_crash_events_by_profile", {{"profileUuid", "p1"}, {"limit", 0}}), "[]");
    EXPECT_EQ(call_json("get_crash_events_by_profile", {{"profileUuid", "p1"}, {"limit", -1}}), all);
    EXPECT_EQ(call_json("get_crash_events_by_profile", {{"profileUuid", "p1"}, {"limit", nullptr}}), all);
    EXPECT_EQ(call("get_recent_crash_count", {{"profileUuid", "p1"}, {"windowMinutes", -10}}), "0");
    EXPECT_EQ(call_json("get_all_crash_events").size(), 3u);

    // An event exactly on the retention bound stays (retried should the clock tick during a try).
    bool same_second = false;
    for (int attempt = 0; attempt < 10 && !same_second; ++attempt) {
        // The times are compared as text, so everything from 2024 sorts before '2025' and stays.
        // Only an event left over from an earlier try is removed.
        run("DELETE FROM crash_events WHERE created_at > '2025'; INSERT INTO crash_events (profile_uuid, "
            "tracking_id, crash_type, created_at) VALUES ('p1', 't1', 'hung', datetime('now', '-7 days'))");
        const auto before = sql("SELECT datetime('now', '-7 days')");
        const auto inserted = sql("SELECT max(created_at) FROM crash_events");
        const auto deleted = call("cleanup_old_crash_events", {{"retentionDays", 7}});
        // The bound moves with the clock. Only if the inserted time equals the bound both before
        // and after the cleanup did the cleanup use that same bound.
        same_second = inserted == before && sql("SELECT datetime('now', '-7 days')") == before;
        if (same_second) {
            // The first try removes the three events from 2024. A later try finds them already
            // gone and removes none, and in both cases the event on the bound is the one that
            // remains.
            EXPECT_EQ(deleted, attempt == 0 ? "3" : "0");
            EXPECT_EQ(sql("SELECT count(*) FROM crash_events"), "1");
        }
    }
    // Ten tries that all met a tick of the clock would have checked nothing, so that counts as a
    // failure.
    EXPECT_TRUE(same_second);

    // The remaining event belongs to p1 and has to disappear together with its profile.
    EXPECT_EQ(call("delete_profile", {{"uuid", "p1"}}), "null");
    EXPECT_EQ(call("get_all_crash_events"), "[]");
}

// A FIFO and a long stack under crash-stack names: each read answers at once, every other command
// goes on answering, and the program still ends on SIGTERM (the tear-down's check).
TEST_F(CrashApp, HostileCrashstackFilesFreezeNothing) {
    // Opening a FIFO for reading normally blocks until somebody opens it for writing, and nobody
    // does here. The command must therefore recognise it without waiting on it.
    ASSERT_EQ(std::system(("mkfifo '" + (logs / "pipe.crashstack").string() + "'").c_str()), 0);
    {
        // The inner block closes the stream, so all 300 MiB are handed to the file system before
        // the command reads the file.
        std::ofstream big(logs / "big.crashstack", std::ios::binary);
        const std::string block(1 << 20, 's');
        for (int i = 0; i < 300; ++i) big << block;
    }
    EXPECT_EQ(
        call("read_crashstack_file", {{"profileUuid", "p1"}, {"crashstackFilename", "pipe.crashstack"}}),
        "ERR Failed to read crashstack file: Not a regular file");
    const std::string cut =
        call("read_crashstack_file", {{"profileUuid", "p1"}, {"crashstackFilename", "big.crashstack"}});
    // The reply has two quotes, 1048576 characters of content and the 17 characters of the closing
    // note, 1048595 in all. The line break in the note counts as two because JSON writes it as a
    // backslash and an n.
    EXPECT_EQ(cut.size(), 2 + (1u << 20) + std::string("\\n... (truncated)").size());
    EXPECT_TRUE(cut.ends_with("\\n... (truncated)\"")) << cut.substr(cut.size() - 40);
    EXPECT_EQ(call("get_crash_events_by_profile", {{"profileUuid", "p1"}}).substr(0, 1), "[");
}

TEST_F(CrashApp, CrashstackFilesThroughThePageServer) {
    // This is "ok" in UTF-16, little endian, behind its byte order mark. The length is given
    // because the text contains zero bytes, at which a plain C string would end.
    spit(archive / "old.crashstack", std::string("\xFF\xFE"
                                                 "o\0k\0",
                                                 6));
    spit(archive / "both.crashstack", "archived");
    // The same name now exists in both folders, and the live one must win. The other file exists
    // only in the archive, so reading it shows that the archive is searched as well.
    spit(logs / "both.crashstack", "live");
    EXPECT_EQ(call("read_crashstack_file", {{"profileUuid", "p1"}, {"crashstackFilename", "old.crashstack"}}),
              "\"ok\"");
    EXPECT_EQ(
        call("read_crashstack_file", {{"profileUuid", "p1"}, {"crashstackFilename", "both.crashstack"}}),
        "\"live\"");
    // The second name is the full path of a file that does exist, so it is turned down for being a
    // path and not for being absent.
    for (const std::string& name : {std::string("../x.crashstack"), (logs / "both.crashstack").string()})
        EXPECT_EQ(call("read_crashstack_file", {{"profileUuid", "p1"}, {"crashstackFilename", name}}),
                  "ERR Crashstack file not found: " + name + ". It may have been deleted or moved.");
    EXPECT_EQ(
        call("read_crashstack_file", {{"profileUuid", "nobody"}, {"crashstackFilename", "old.crashstack"}}),
        "ERR Profile not found: nobody");

    EXPECT_EQ(call("open_crashstack_file", {{"profileUuid", "p1"}, {"crashstackFilename", "old.crashstack"}}),
              "null");
    EXPECT_EQ(opened(1), std::vector<std::string>{(archive / "old.crashstack").string()});
    EXPECT_EQ(
        call("open_crashstack_directory", {{"profileUuid", "p1"}, {"crashstackFilename", "old.crashstack"}}),
        "null");
    // The folder opened is the one that holds the file, here the archive.
    EXPECT_EQ(opened(2).back(), archive.string());
    EXPECT_EQ(
        call("open_crashstack_directory", {{"profileUuid", "p1"}, {"crashstackFilename", "none.crashstack"}}),
        "null");
    // For a file found in neither folder, the live log folder is opened and no error is given.
    EXPECT_EQ(opened(3).back(), logs.string());
}

}  // namespace
}  // namespace vam::test
