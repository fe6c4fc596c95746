// The wipe schedule and session commands of the running application, called over its page server
// the way the pages call them, on a database that a release before the map change columns left
// behind with a MySQL password in the clear; the events are watched as a page sees them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../support/profile_test_support.hpp"
// After the profile support, whose helpers name gtest's `testing` before vam::testing exists.
#include "../support/app_calls.hpp"

namespace vam::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kAppWipeMarker = "pw-marker-7f3";

Json app_wipe_schedule(const std::string& profile, const std::string& value) {
    return Json{{"profile_uuid", profile},
                {"schedule_type", "interval"},
                {"schedule_value", value},
                {"wipe_options", Json{{"wipe_logs", true},
                                      {"wipe_saved_arks", false},
                                      {"wipe_cluster", false},
                                      {"database_wipes", Json::array({Json{{"enabled", true},
                                                                           {"host", "127.0.0.1"},
                                                                           {"user", "shop"},
                                                                           {"password", kAppWipeMarker},
                                                                           {"database", "shop"},
                                                                           {"port", 3306},
                                                                           {"tables", Json::array()},
                                                                           {"name", "Shop"}}})}}},
                {"auto_restart", false},
                {"backup_before_wipe", true}};
}

struct WipeApp : ::testing::Test {
    testing::RunningApp app;
    fs::path db_path = app.home / database::kDatabaseFileName;
    bool started = false;

    // The schedule table of a release without the backup and map change columns, one of its rows
    // with a password stored in the clear; closed before the application starts.
    void seed_database() {
        auto conn = database::init_database(db_path.string());
        ASSERT_TRUE(conn.ok()) << conn.error();
        exec(*conn, R"(
DROP TABLE server_wipe_sessions;
DROP TABLE server_wipe_schedules;
CREATE TABLE server_wipe_schedules (id INTEGER PRIMARY KEY AUTOINCREMENT, profile_uuid TEXT NOT NULL,
  enabled BOOLEAN NOT NULL DEFAULT 1, schedule_type TEXT NOT NULL, schedule_value TEXT NOT NULL,
  wipe_options TEXT NOT NULL, shutdown_reason TEXT, auto_restart BOOLEAN NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, last_run_at INTEGER, next_run_at INTEGER,
  FOREIGN KEY (profile_uuid) REFERENCES profiles (uuid) ON DELETE CASCADE);
INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('p1', 'Island', '/srv/a', 't1'),
  ('p2', 'Center', '/srv/b', 't2');
INSERT INTO server_wipe_schedules (profile_uuid, enabled, schedule_type, schedule_value, wipe_options,
  created_at, updated_at, next_run_at) VALUES ('p2', 0, 'daily', '{"time":"04:00"}',
  '{"wipe_logs":true,"wipe_saved_arks":true,"wipe_cluster":false,"database_wipes":[{"enabled":true,"host":"db","user":"u","password":"old-clear-pw","database":"d","port":3306,"tables":[]}]}',
  10, 10, 20);
)");
    }

    void SetUp() override {
        seed_database();
        if (HasFatalFailure()) return;
        app.start({"--no-window", "--port", "0"});
        started = true;
        ASSERT_FALSE(app.ui_url().empty()) << app.out() << app.err();
    }
    void TearDown() override {
        if (!started) return;
        if (HasFailure()) ADD_FAILURE() << app.out() << app.err();
        EXPECT_TRUE(app.terminate().ok());
        EXPECT_EQ(app.wait_exit(), 0);
    }

    AppCalls calls{app};
    std::string call(const std::string& command, const Json& args = Json::object()) {
        return calls.call(command, args);
    }
    Json call_json(const std::string& command, const Json& args = Json::object()) {
        return calls.call_json(command, args);
    }
    std::string sql(const std::string& query) { return calls.sql(query); }
    void run(const std::string& statements) { calls.run(statements); }
    // Every byte the application has logged so far.
    std::string logged() {
        std::string all;
        for (const auto& f : fs::recursive_directory_iterator(app.home / "logs")) {
            if (!f.is_regular_file()) continue;
            std::ifstream in(f.path(), std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            all += text.str();
        }
        return all;
    }
};

TEST_F(WipeApp, SchedulesThroughThePageServer) {
    // The old table gained its columns at start-up; its clear password reads as stored.
    EXPECT_EQ(sql("SELECT count(*) FROM pragma_table_info('server_wipe_schedules')"), "15");
    const Json old_row = call_json("get_server_wipe_schedules", {{"profileUuid", "p2"}})[0];
    EXPECT_EQ(old_row["change_map_after_wipe"], false);
    EXPECT_TRUE(old_row["map_after_wipe"].is_null());
    EXPECT_NE(old_row["wipe_options"].get<std::string>().find("old-clear-pw"), std::string::npos);

    const Json created =
        call_json("create_server_wipe_schedule", app_wipe_schedule("p1", R"({"interval":6,"unit":"hours"})"));
    std::vector<std::string> keys;
    for (auto it = created.begin(); it != created.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "id", "profile_uuid", "enabled", "schedule_type", "schedule_value", "wipe_options",
                        "shutdown_reason", "auto_restart", "backup_before_wipe", "change_map_after_wipe",
                        "map_after_wipe", "created_at", "updated_at", "last_run_at", "next_run_at"}));
    EXPECT_EQ(created["enabled"], true);
    EXPECT_TRUE(created["last_run_at"].is_null());
    EXPECT_EQ(created["next_run_at"], created["created_at"].get<std::int64_t>() + 21600);
    EXPECT_NE(created["wipe_options"].get<std::string>().find(kAppWipeMarker), std::string::npos);
    const auto stored =
        sql("SELECT wipe_options FROM server_wipe_schedules WHERE id = " + created["id"].dump());
    EXPECT_NE(stored.find("enc:v1:"), std::string::npos) << stored;
    EXPECT_EQ(stored.find(kAppWipeMarker), std::string::npos) << stored;

    // Refusals store nothing.
    const Json before = call_json("get_all_server_wipe_schedules");
    Json far_port = app_wipe_schedule("p1", R"({"interval":1})");
    far_port["wipe_options"]["database_wipes"][0]["port"] = 70000;
    Json capital = app_wipe_schedule("p1", R"({"time":"04:00"})");
    capital["schedule_type"] = "Daily";
    EXPECT_EQ(call("create_server_wipe_schedule", app_wipe_schedule("p1", R"({"interval":0})")),
              "ERR Invalid wipe schedule: Interval must be at least 1");
    EXPECT_EQ(call("create_server_wipe_schedule", capital),
              "ERR Invalid wipe schedule: Unknown schedule type: Daily");
    EXPECT_EQ(call("create_server_wipe_schedule", far_port)
                  .rfind("ERR invalid args `wipe_options` for command `create_server_wipe_schedule`: ", 0),
              0u);
    EXPECT_EQ(call("create_server_wipe_schedule", app_wipe_schedule("nobody", R"({"interval":1})")),
              "ERR Failed to create wipe schedule: FOREIGN KEY constraint failed");
    EXPECT_EQ(call_json("get_all_server_wipe_schedules"), before);

    // Update, toggle, status and delete.
    Json update = app_wipe_schedule("p1", R"({"interval":2,"unit":"days"})");
    update.erase("profile_uuid");
    update["id"] = 999;
    EXPECT_EQ(call("update_server_wipe_schedule", update),
              "ERR Failed to update wipe schedule: Query returned no rows");
    update["id"] = old_row["id"];
    const Json updated = call_json("update_server_wipe_schedule", update);
    EXPECT_NE(updated["wipe_options"].get<std::string>().find(kAppWipeMarker), std::string::npos);
    const Json off = call_json("toggle_server_wipe_schedule", {{"id", created["id"]}, {"enabled", false}});
    const Json on = call_json("toggle_server_wipe_schedule", {{"id", created["id"]}, {"enabled", true}});
    EXPECT_EQ(off["next_run_at"], created["next_run_at"]);
    EXPECT_EQ(on["next_run_at"], created["next_run_at"]);
    // The scheduler starts a few seconds after the application.
    EXPECT_TRUE(testing::eventually(
        [&] { return call_json("get_server_wipe_scheduler_status")["is_running"] == true; }));
    EXPECT_EQ(call_json("get_server_wipe_scheduler_status"),
              (Json{{"is_running", true}, {"total_schedules", 2}, {"enabled_schedules", 1}}));
    run("INSERT INTO server_wipe_sessions (profile_uuid, schedule_id, schedule_name, wipe_id, current_stage, "
        "wipe_options, started_at) VALUES ('p1', " +
        created["id"].dump() + ", 'Interval Wipe', 'dead0001', 'shutting_down', '{}', 5)");
    EXPECT_EQ(call("delete_server_wipe_schedule", {{"id", created["id"]}}), "null");
    EXPECT_EQ(sql("SELECT count(*) FROM server_wipe_sessions"), "0");

    // No password reached the log, neither the new one nor the old one now sealed.
    EXPECT_EQ(sql("SELECT instr(wipe_options, 'old-clear-pw') FROM server_wipe_schedules"), "0");
    const auto log = logged();
    EXPECT_EQ(log.find(kAppWipeMarker), std::string::npos);
    EXPECT_EQ(log.find("old-clear-pw"), std::string::npos);
}

TEST_F(WipeApp, StagedSessionsAreConfirmedAndCancelledWithTheirEvents) {
    // The session names another server's schedule: the running scheduler cannot take it up, so the
    // commands are seen on their own.
    run(R"(INSERT INTO server_wipe_schedules (id, profile_uuid, schedule_type, schedule_value, wipe_options,
  created_at, updated_at) VALUES (50, 'p2', 'interval', '{"interval":1}', '{}', 1, 1);
INSERT INTO server_wipe_sessions (profile_uuid, schedule_id, schedule_name, wipe_id, current_stage, wipe_options,
  started_at) VALUES ('p1', 50, 'Interval Wipe', 'beef0001', 'preparing_shutdown', '{}', 100);)");
    testing::EventWatcher events(app.port(), app.token());

    EXPECT_EQ(call("confirm_staged_server_wipe", {{"profile_uuid", "p1"}}), "null");
    const Json confirmed = call_json("get_all_wipe_sessions")[0];
    EXPECT_EQ(confirmed["current_stage"], "deleting");
    EXPECT_EQ(confirmed["progress_percentage"], 10);
    EXPECT_EQ(confirmed["current_message"], "User confirmed wipe, starting deletion operations...");
    EXPECT_EQ(confirmed["is_active"], true);

    EXPECT_EQ(call("cancel_staged_server_wipe", {{"profile_uuid", "p1"}}), "null");
    const Json cancelled = call_json("get_wipe_sessions", {{"profileUuid", "p1"}})[0];
    EXPECT_EQ(cancelled["current_stage"], "failed");
    EXPECT_EQ(cancelled["error_message"], "User cancelled staged wipe");
    EXPECT_EQ(cancelled["is_active"], false);
    EXPECT_EQ(call("cancel_staged_server_wipe", {{"profile_uuid", "p1"}}),
              "ERR No active wipe session found");
    EXPECT_EQ(call("get_active_server_wipe_session", {{"profileUuid", "p1"}}), "null");

    EXPECT_TRUE(testing::eventually([&] {
        return events.count(R"({"event":"wipe_confirmed","payload":"p1"})") == 1 &&
               events.count(R"({"event":"wipe_cancelled","payload":"p1"})") == 1;
    })) << events.frames().size();
}

}  // namespace
}  // namespace vam::test
