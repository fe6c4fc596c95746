// The wipe schedule and session commands called by name through the router with the JSON a page
// sends, on a real database file (some made in the layout of older releases), with the wipe
// feature's clock set by the test and the pushed events heard on the hub.
#include <gtest/gtest.h>

#include <mutex>

#include "../support/command_harness.hpp"
#include "../support/database_fixture.hpp"
#include "database/db_conn.hpp"
#include "database/server_wipe.hpp"
#include "database/sqlite.hpp"
#include "ipc/events.hpp"
#include "markers/server_state.hpp"
#include "services/server_wipe_scheduler_service.hpp"

namespace vam::test {
namespace {

constexpr const char* kWipePassword = "pw-marker-7f3";
constexpr std::int64_t kWipeNow = 1900000000;  // 2030-03-17 17:46:40 UTC

Json wipe_options_json(const std::string& password = kWipePassword) {
    return Json{{"wipe_logs", true},
                {"wipe_saved_arks", true},
                {"wipe_cluster", false},
                {"database_wipes", Json::array({Json{{"enabled", true},
                                                     {"host", "127.0.0.1"},
                                                     {"user", "game"},
                                                     {"password", password},
                                                     {"database", "shop"},
                                                     {"port", 3306},
                                                     {"tables", Json::array({"orders"})}}})}};
}

Json six_hourly(const std::string& profile = "p1") {
    return Json{{"profile_uuid", profile},
                {"schedule_type", "interval"},
                {"schedule_value", R"({"interval":6,"unit":"hours"})"},
                {"wipe_options", wipe_options_json()},
                {"shutdown_reason", "Weekly wipe"},
                {"auto_restart", true},
                {"backup_before_wipe", false},
                {"change_map_after_wipe", true},
                {"map_after_wipe", "TheCenter_WP"}};
}

// A database file behind the router, brought up from `old_layout` (SQL run before the schema) when
// given, with the markers, the event hub and a wipe scheduler whose clock the test sets.
struct WipeRouter {
    testing::TempDir dir{"wipe-commands"};
    std::string path = dir.file(database::kDatabaseFileName);
    std::shared_ptr<AppState> state = std::make_shared<AppState>();
    std::shared_ptr<ipc::EventHub> hub = std::make_shared<ipc::EventHub>();
    std::shared_ptr<DbConn> shared;
    MarkerManager markers;
    std::shared_ptr<ServerWipeSchedulerService> scheduler =
        std::make_shared<ServerWipeSchedulerService>(markers);
    std::int64_t now = kWipeNow;
    std::mutex events_m;
    std::vector<std::string> events;

    explicit WipeRouter(const std::string& old_layout = "") {
        if (!old_layout.empty()) {
            auto old = database::Connection::open(path);
            EXPECT_TRUE(old.ok()) << old.error();
            exec(*old, old_layout);
        }
        auto conn = database::init_database(path);
        EXPECT_TRUE(conn.ok()) << conn.error();
        shared = std::make_shared<DbConn>(std::move(conn).value());
        state->manage<DbConn>(shared);
        state->manage<MarkerManager>(std::make_shared<MarkerManager>(markers));
        scheduler->clock = [this] {
            return std::chrono::system_clock::time_point(std::chrono::seconds(now));
        };
        for (const char* name : {"wipe_confirmed", "wipe_cancelled"})
            hub->listen(name, [this, name](const std::string& payload) {
                std::lock_guard l(events_m);
                events.push_back(std::string(name) + " " + payload);
            });
        run("INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('p1', 'Island', '/srv/a', "
            "'t1'), ('p2', 'Center', '/srv/b', 't2')");
    }
    void register_scheduler() { state->manage<ServerWipeSchedulerService>(scheduler); }

    testing::CommandHarness harness{ipc::AppHandle{state, hub}};
    std::string call(const std::string& name, const Json& payload = Json::object()) {
        return harness.call(name, payload);
    }
    Json call_json(const std::string& name, const Json& payload = Json::object()) {
        const auto body = call(name, payload);
        EXPECT_NE(body.rfind("ERR ", 0), 0u) << name << ": " << body;
        return body.rfind("ERR ", 0) == 0 ? Json() : Json::parse(body);
    }
    std::string error_of(const std::string& name, const Json& payload) {
        return harness.error_of(name, payload);
    }
    std::string sql(const std::string& query) {
        auto g = shared->lock();
        return query_rows(**g, query);
    }
    void run(const std::string& statements) {
        auto g = shared->lock();
        exec(**g, statements);
    }
    std::vector<std::string> heard() {
        std::lock_guard l(events_m);
        return events;
    }
};

std::vector<std::string> wipe_keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [k, v] : object.items()) keys.push_back(k);
    return keys;
}

TEST(WipeScheduleCommands, CreateRepliesTheRowWithItsPasswordClearAndSealedAtRest) {
    WipeRouter r;
    r.register_scheduler();
    // Beside the marker: a password that JSON must escape, and an empty one (nothing to seal).
    Json request = six_hourly();
    Json odd = request["wipe_options"]["database_wipes"][0];
    odd["password"] = "we\"ird\\pw-odd-1";
    Json none = odd;
    none["password"] = "";
    request["wipe_options"]["database_wipes"].push_back(odd);
    request["wipe_options"]["database_wipes"].push_back(none);
    const Json created = r.call_json("create_server_wipe_schedule", request);
    EXPECT_EQ(wipe_keys_of(created),
              (std::vector<std::string>{"id", "profile_uuid", "enabled", "schedule_type", "schedule_value",
                                        "wipe_options", "shutdown_reason", "auto_restart",
                                        "backup_before_wipe", "change_map_after_wipe", "map_after_wipe",
                                        "created_at", "updated_at", "last_run_at", "next_run_at"}));
    EXPECT_EQ(created["enabled"], true);
    EXPECT_TRUE(created["last_run_at"].is_null());
    EXPECT_EQ(created["created_at"], kWipeNow);
    EXPECT_EQ(created["updated_at"], kWipeNow);
    EXPECT_EQ(created["next_run_at"], kWipeNow + 21600);
    EXPECT_EQ(created["map_after_wipe"], "TheCenter_WP");
    // The options come back whole, every key written, the password as the page sent it.
    const Json options = Json::parse(created["wipe_options"].get<std::string>());
    EXPECT_EQ(wipe_keys_of(options),
              (std::vector<std::string>{"wipe_logs", "wipe_saved_arks", "wipe_cluster", "wipe_save_games",
                                        "wipe_crashes", "database_wipes"}));
    EXPECT_EQ(options["database_wipes"][0]["password"], kWipePassword);
    EXPECT_EQ(options["database_wipes"][1]["password"], "we\"ird\\pw-odd-1");
    EXPECT_EQ(options["database_wipes"][2]["password"], "");
    EXPECT_TRUE(options["database_wipes"][0]["name"].is_null());
    EXPECT_EQ(r.call_json("get_all_server_wipe_schedules"), Json::array({created}));

    const auto stored = r.sql("SELECT wipe_options FROM server_wipe_schedules");
    EXPECT_NE(stored.find("\"password\":\"enc:v1:"), std::string::npos) << stored;
    EXPECT_EQ(stored.find(kWipePassword), std::string::npos) << stored;
    EXPECT_EQ(stored.find("pw-odd-1"), std::string::npos) << stored;
    EXPECT_NE(stored.find("\"password\":\"\""), std::string::npos) << stored;
}

TEST(WipeScheduleCommands, RefusalsStoreNothing) {
    struct Case {
        const char* what;
        Json payload;
        std::string error;
    };
    auto with = [](const char* key, Json value) {
        Json p = six_hourly();
        p[key] = std::move(value);
        return p;
    };
    Json far_port = six_hourly();
    far_port["wipe_options"]["database_wipes"][0]["port"] = 70000;
    Json cron_of_four = with("schedule_type", "cron");
    cron_of_four["schedule_value"] = R"({"expression":"0 4 * *"})";
    Json no_cluster = six_hourly();
    no_cluster["wipe_options"].erase("wipe_cluster");
    const std::vector<Case> cases = {
        {"interval 0", with("schedule_value", R"({"interval":0,"unit":"hours"})"),
         "Invalid wipe schedule: Interval must be at least 1"},
        {"negative interval", with("schedule_value", R"({"interval":-3})"),
         "Invalid wipe schedule: Interval must be at least 1"},
        {"type in capitals", with("schedule_type", "Daily"),
         "Invalid wipe schedule: Unknown schedule type: Daily"},
        {"broken value", with("schedule_value", "{"), "Invalid wipe schedule: Invalid schedule value JSON: "},
        {"cron without expression", with("schedule_type", "cron"),
         "Invalid wipe schedule: Missing cron expression"},
        {"cron of four fields", cron_of_four, "Invalid wipe schedule: Invalid cron expression '0 4 * *': "},
        {"port 70000", far_port, "invalid args `wipe_options` for command `create_server_wipe_schedule`: "},
        {"no wipe_cluster", no_cluster,
         "invalid args `wipe_options` for command `create_server_wipe_schedule`: "},
        {"unknown profile", with("profile_uuid", "nobody"),
         "Failed to create wipe schedule: FOREIGN KEY constraint failed"},
    };
    WipeRouter r;
    for (const auto& c : cases) {
        const auto error = r.error_of("create_server_wipe_schedule", c.payload);
        EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.what << ": " << error;
        EXPECT_EQ(error.find(kWipePassword), std::string::npos) << c.what;
    }
    EXPECT_EQ(r.call("get_all_server_wipe_schedules"), "[]");

    // The same judgement on update, before the row is touched.
    const Json created = r.call_json("create_server_wipe_schedule", six_hourly());
    Json update = six_hourly();
    update.erase("profile_uuid");
    update["id"] = created["id"];
    update["schedule_value"] = R"({"interval":0})";
    EXPECT_EQ(r.error_of("update_server_wipe_schedule", update),
              "Invalid wipe schedule: Interval must be at least 1");
    update["schedule_value"] = R"({"interval":1})";
    update["id"] = 999;
    EXPECT_EQ(r.error_of("update_server_wipe_schedule", update),
              "Failed to update wipe schedule: Query returned no rows");
    EXPECT_EQ(r.error_of("toggle_server_wipe_schedule", Json{{"id", 999}, {"enabled", false}}),
              "Failed to toggle wipe schedule: Query returned no rows");
    EXPECT_EQ(r.call("delete_server_wipe_schedule", Json{{"id", 999}}), "null");
    EXPECT_EQ(r.call_json("get_all_server_wipe_schedules"), Json::array({created}));
}

TEST(WipeScheduleCommands, UpdateToggleDeleteAndStatus) {
    WipeRouter r;
    r.register_scheduler();
    const Json first = r.call_json("create_server_wipe_schedule", six_hourly());
    r.now += 100;
    Json daily = six_hourly("p2");
    daily["schedule_type"] = "daily";
    daily["schedule_value"] = R"({"time":"04:00"})";
    const Json second = r.call_json("create_server_wipe_schedule", daily);
    EXPECT_EQ(r.call_json("get_server_wipe_scheduler_status"),
              (Json{{"is_running", false}, {"total_schedules", 2}, {"enabled_schedules", 2}}));

    // An update leaving out the map change turns it off and works the next run out from now.
    r.now += 50;
    Json update = six_hourly();
    update.erase("profile_uuid");
    update.erase("change_map_after_wipe");
    update.erase("map_after_wipe");
    update.erase("shutdown_reason");
    update["id"] = first["id"];
    update["schedule_value"] = R"({"interval":2,"unit":"days"})";
    const Json updated = r.call_json("update_server_wipe_schedule", update);
    EXPECT_EQ(updated["change_map_after_wipe"], false);
    EXPECT_TRUE(updated["map_after_wipe"].is_null());
    EXPECT_TRUE(updated["shutdown_reason"].is_null());
    EXPECT_EQ(updated["next_run_at"], r.now + 2 * 86400);
    EXPECT_EQ(updated["created_at"], first["created_at"]);
    EXPECT_EQ(updated["updated_at"], r.now);

    // Off and on again keeps the next run, even once it has passed.
    r.now += 10 * 86400;
    const Json off =
        r.call_json("toggle_server_wipe_schedule", Json{{"id", second["id"]}, {"enabled", false}});
    EXPECT_EQ(off["enabled"], false);
    EXPECT_EQ(r.call_json("get_all_enabled_server_wipe_schedules"), Json::array({updated}));
    EXPECT_EQ(r.call_json("get_server_wipe_scheduler_status"),
              (Json{{"is_running", false}, {"total_schedules", 2}, {"enabled_schedules", 1}}));
    ASSERT_TRUE(r.markers.set_wipe_scheduler_running(true).ok());
    EXPECT_EQ(r.call_json("get_server_wipe_scheduler_status")["is_running"], true);
    const Json on = r.call_json("toggle_server_wipe_schedule", Json{{"id", second["id"]}, {"enabled", true}});
    EXPECT_EQ(on["next_run_at"], second["next_run_at"]);

    // Per profile newest first; all of them by next run.
    EXPECT_EQ(r.call_json("get_server_wipe_schedules", Json{{"profileUuid", "p2"}}), Json::array({on}));
    const Json all = r.call_json("get_all_server_wipe_schedules");
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]["id"], second["id"]);  // 04:00 the next day comes before two days on

    // Deleting a schedule takes its sessions, an active one too.
    r.run(
        "INSERT INTO server_wipe_sessions (profile_uuid, schedule_id, schedule_name, wipe_id, current_stage, "
        "wipe_options, started_at) VALUES ('p1', " +
        first["id"].dump() + ", 'Interval Wipe', 'abcd1234', 'shutting_down', '{}', 5)");
    EXPECT_EQ(r.call("delete_server_wipe_schedule", Json{{"id", first["id"]}}), "null");
    EXPECT_EQ(r.sql("SELECT count(*) FROM server_wipe_sessions"), "0");
    EXPECT_EQ(r.call_json("get_all_server_wipe_schedules"), Json::array({on}));
}

TEST(WipeScheduleCommands, StatusWithoutAWipeSchedulerIsNotRunning) {
    WipeRouter r;
    ASSERT_TRUE(r.markers.set_wipe_scheduler_running(true).ok());
    EXPECT_EQ(r.call_json("get_server_wipe_scheduler_status"),
              (Json{{"is_running", false}, {"total_schedules", 0}, {"enabled_schedules", 0}}));
}

// Two schedules of p1 and one of p2; sessions as a wipe run leaves them: p1 has an older and a newer
// active one, p2 a finished one.
constexpr const char* kWipeSeededSessions = R"(
INSERT INTO server_wipe_schedules (id, profile_uuid, schedule_type, schedule_value, wipe_options, created_at,
  updated_at) VALUES (1, 'p1', 'interval', '{"interval":1}', '{}', 1, 1), (2, 'p2', 'daily', '{"time":"04:00"}',
  '{}', 1, 1);
INSERT INTO server_wipe_sessions (id, profile_uuid, schedule_id, schedule_name, wipe_id, current_stage,
  progress_percentage, current_message, wipe_options, started_at, is_active, completed_at) VALUES
  (1, 'p1', 1, 'Interval Wipe', 'aaaa0001', 'shutting_down', 30, 'Stopping', '{}', 100, 1, NULL),
  (2, 'p1', 1, 'Interval Wipe', 'aaaa0002', 'preparing_shutdown', 5, 'Starting wipe...', '{}', 200, 1, NULL),
  (3, 'p2', 2, 'Daily Wipe', 'bbbb0001', 'completed', 100, 'Wipe completed successfully', '{}', 150, 0, 160);
)";

std::vector<std::int64_t> wipe_session_ids(const Json& list) {
    std::vector<std::int64_t> ids;
    for (const auto& s : list) ids.push_back(s["id"].get<std::int64_t>());
    return ids;
}

TEST(WipeSessionCommands, ListsAndTheActiveSession) {
    WipeRouter r;
    r.run(kWipeSeededSessions);
    EXPECT_EQ(wipe_session_ids(r.call_json("get_all_wipe_sessions")), (std::vector<std::int64_t>{2, 3, 1}));
    EXPECT_EQ(wipe_session_ids(r.call_json("get_wipe_sessions", Json{{"profileUuid", "p1"}})),
              (std::vector<std::int64_t>{2, 1}));
    EXPECT_EQ(r.call("get_wipe_sessions", Json{{"profileUuid", "nobody"}}), "[]");
    const Json active = r.call_json("get_active_server_wipe_session", Json{{"profileUuid", "p1"}});
    EXPECT_EQ(wipe_keys_of(active),
              (std::vector<std::string>{"id", "profile_uuid", "schedule_id", "schedule_name", "wipe_id",
                                        "current_stage", "progress_percentage", "current_message",
                                        "wipe_options", "auto_restart", "started_at", "completed_at",
                                        "is_active", "error_message"}));
    EXPECT_EQ(active["id"], 2);
    for (const char* uuid : {"p2", "P1", "nobody"})
        EXPECT_EQ(r.call("get_active_server_wipe_session", Json{{"profileUuid", uuid}}), "null") << uuid;
}

TEST(WipeSessionCommands, ConfirmAndCancelActOnTheNewestActiveSession) {
    WipeRouter r;
    r.register_scheduler();
    r.run(kWipeSeededSessions);
    auto session = [&](int id) {
        return r.sql(
            "SELECT current_stage, progress_percentage, current_message, is_active, error_message, "
            "completed_at FROM server_wipe_sessions WHERE id = " +
            std::to_string(id));
    };

    // While a wipe of the profile runs, a confirmation would hand it to a second pass.
    ASSERT_TRUE(r.markers.mark_wipe_active("p1").ok());
    EXPECT_EQ(r.error_of("confirm_staged_server_wipe", Json{{"profile_uuid", "p1"}}),
              "A wipe is already running for this server");
    EXPECT_EQ(session(2), "preparing_shutdown|5|Starting wipe...|1|NULL|NULL");
    ASSERT_TRUE(r.markers.mark_wipe_inactive("p1").ok());

    EXPECT_EQ(r.call("confirm_staged_server_wipe", Json{{"profile_uuid", "p1"}}), "null");
    EXPECT_EQ(session(2), "deleting|10|User confirmed wipe, starting deletion operations...|1|NULL|NULL");
    EXPECT_EQ(session(1), "shutting_down|30|Stopping|1|NULL|NULL");

    r.now += 7;
    EXPECT_EQ(r.call("cancel_staged_server_wipe", Json{{"profile_uuid", "p1"}}), "null");
    EXPECT_EQ(session(2),
              "failed|0|User cancelled staged wipe|0|User cancelled staged wipe|" + std::to_string(r.now));
    // The older active session is the profile's active one now.
    EXPECT_EQ(r.call_json("get_active_server_wipe_session", Json{{"profileUuid", "p1"}})["id"], 1);
    EXPECT_EQ(r.heard(), (std::vector<std::string>{"wipe_confirmed \"p1\"", "wipe_cancelled \"p1\""}));

    for (const char* command : {"confirm_staged_server_wipe", "cancel_staged_server_wipe"})
        EXPECT_EQ(r.error_of(command, Json{{"profile_uuid", "p2"}}), "No active wipe session found")
            << command;
    EXPECT_EQ(r.heard().size(), 2u);
}

// The layout of a release before the backup, map change and wipe id columns, with a password that
// was stored in the clear. Its rows name a profile that the fixture adds once the schema is up.
constexpr const char* kOldWipeLayout = R"(
CREATE TABLE server_wipe_schedules (id INTEGER PRIMARY KEY AUTOINCREMENT, profile_uuid TEXT NOT NULL,
  enabled BOOLEAN NOT NULL DEFAULT 1, schedule_type TEXT NOT NULL, schedule_value TEXT NOT NULL,
  wipe_options TEXT NOT NULL, shutdown_reason TEXT, auto_restart BOOLEAN NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, last_run_at INTEGER, next_run_at INTEGER,
  FOREIGN KEY (profile_uuid) REFERENCES profiles (uuid) ON DELETE CASCADE);
CREATE TABLE server_wipe_sessions (id INTEGER PRIMARY KEY AUTOINCREMENT, profile_uuid TEXT NOT NULL,
  schedule_id INTEGER NOT NULL, schedule_name TEXT NOT NULL, current_stage TEXT NOT NULL,
  progress_percentage INTEGER NOT NULL DEFAULT 0, current_message TEXT NOT NULL DEFAULT '',
  wipe_options TEXT NOT NULL, auto_restart BOOLEAN NOT NULL DEFAULT 0, started_at INTEGER NOT NULL,
  completed_at INTEGER, is_active BOOLEAN NOT NULL DEFAULT 1, error_message TEXT,
  created_at DATETIME DEFAULT CURRENT_TIMESTAMP, updated_at DATETIME DEFAULT CURRENT_TIMESTAMP,
  FOREIGN KEY (profile_uuid) REFERENCES profiles (uuid) ON DELETE CASCADE,
  FOREIGN KEY (schedule_id) REFERENCES server_wipe_schedules (id) ON DELETE CASCADE);
INSERT INTO server_wipe_schedules (profile_uuid, schedule_type, schedule_value, wipe_options, created_at,
  updated_at, next_run_at) VALUES ('p1', 'interval', '{"interval":3,"unit":"days"}',
  '{"wipe_logs":true,"wipe_saved_arks":false,"wipe_cluster":false,"database_wipes":[{"enabled":true,"host":"db","user":"u","password":"old-clear-pw","database":"d","port":3306,"tables":[]}]}',
  10, 10, 20);
INSERT INTO server_wipe_sessions (profile_uuid, schedule_id, schedule_name, current_stage, wipe_options,
  started_at, is_active) VALUES ('p1', 1, 'Interval Wipe', 'completed', '{}', 15, 0);
)";

TEST(WipeScheduleCommands, AnOldLayoutIsMigratedAndItsClearPasswordSealedAtTheNextWrite) {
    WipeRouter r(kOldWipeLayout);
    const Json listed = r.call_json("get_all_server_wipe_schedules");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["backup_before_wipe"], false);
    EXPECT_EQ(listed[0]["change_map_after_wipe"], false);
    EXPECT_TRUE(listed[0]["map_after_wipe"].is_null());
    EXPECT_EQ(listed[0]["next_run_at"], 20);
    // Read exactly as stored until written again.
    EXPECT_EQ(listed[0]["wipe_options"], r.sql("SELECT wipe_options FROM server_wipe_schedules"));
    EXPECT_EQ(r.call_json("get_all_wipe_sessions")[0]["wipe_id"], "");

    Json update = six_hourly();
    update.erase("profile_uuid");
    update["id"] = listed[0]["id"];
    update["wipe_options"] = Json::parse(listed[0]["wipe_options"].get<std::string>());
    const Json updated = r.call_json("update_server_wipe_schedule", update);
    EXPECT_EQ(Json::parse(updated["wipe_options"].get<std::string>())["database_wipes"][0]["password"],
              "old-clear-pw");
    const auto stored = r.sql("SELECT wipe_options FROM server_wipe_schedules");
    EXPECT_EQ(stored.find("old-clear-pw"), std::string::npos) << stored;
    EXPECT_NE(stored.find("enc:v1:"), std::string::npos) << stored;
    // Running the schema again finds nothing to do.
    {
        auto g = r.shared->lock();
        EXPECT_TRUE(database::init_server_wipe_tables(**g).ok());
    }
    EXPECT_EQ(r.call_json("get_all_server_wipe_schedules"), Json::array({updated}));
}

// What the wipe run stores and pushes: a session's options sealed like a schedule's, and every
// password empty in an event's copy.
TEST(WipeSessionStore, SessionOptionsAreSealedAndEventsCarryNoPassword) {
    WipeRouter r;
    const Json created = r.call_json("create_server_wipe_schedule", six_hourly());
    auto g = r.shared->lock();
    auto& conn = **g;
    const auto schedule = database::find_wipe_schedule(conn, created["id"].get<std::int64_t>());
    ASSERT_TRUE(schedule.ok()) << schedule.error();
    const auto id = database::insert_wipe_session(conn, "p1", schedule->id,
                                                  database::schedule_display_name(schedule->schedule_type),
                                                  "cafe0001", schedule->wipe_options, true, kWipeNow);
    ASSERT_TRUE(id.ok()) << id.error();
    EXPECT_EQ(query_text(conn, "SELECT instr(wipe_options, '" + std::string(kWipePassword) +
                                   "') FROM server_wipe_sessions"),
              "0");
    ASSERT_TRUE(database::complete_wipe_session(conn, *id, std::nullopt, kWipeNow + 5).ok());
    const auto session = database::find_wipe_session(conn, *id);
    ASSERT_TRUE(session.ok()) << session.error();
    EXPECT_EQ(session->wipe_options, schedule->wipe_options);
    EXPECT_EQ(session->schedule_name, "Interval Wipe");
    EXPECT_EQ(session->current_stage, "completed");
    EXPECT_EQ(session->progress_percentage, 100u);
    EXPECT_EQ(session->completed_at.value_or(0), kWipeNow + 5);

    const auto payload = database::without_passwords(*session);
    EXPECT_EQ(payload.wipe_options.find(kWipePassword), std::string::npos);
    EXPECT_EQ(Json::parse(payload.wipe_options)["database_wipes"][0]["password"], "");
    EXPECT_EQ(Json::parse(payload.wipe_options)["database_wipes"][0]["user"], "game");
    // An empty error still fails the session, with nothing to say.
    ASSERT_TRUE(database::complete_wipe_session(conn, *id, std::string(), kWipeNow + 6).ok());
    EXPECT_EQ(query_rows(conn,
                         "SELECT current_stage, progress_percentage, current_message, error_message FROM "
                         "server_wipe_sessions"),
              "failed|0||");
}

}  // namespace
}  // namespace vam::test
