// The update commands of the running application, called over its page server as the pages call
// them, with the events it pushes read from /events: a fresh database, and one that an older release
// left behind holding a server, its mods and the SteamCMD stand-in in its cache.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../support/loopback_http.hpp"
#include "../support/profile_test_support.hpp"
// After the profile support, whose helpers name gtest's `testing` before vam::testing exists.
#include "../support/running_app.hpp"
#include "commands/cmdline_commands/support.hpp"

namespace vam::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUuid = "5a1d7c3e-2b4f-4e6a-8c9d-0f1e2d3c4b5a";

struct UpdateApp : ::testing::Test {
    testing::RunningApp app;
    // Declared after app because its initialiser reads app.home, and members are initialised in
    // order of declaration.
    fs::path db_path = app.home / database::kDatabaseFileName;
    bool started = false;

    // Port 0 leaves the choice of a free port to the system, so parallel runs do not collide. The
    // started flag is set before the assertion, so TearDown still stops the process when no page
    // address appears.
    void start() {
        app.start({"--no-window", "--port", "0"});
        started = true;
        ASSERT_FALSE(app.ui_url().empty()) << app.out() << app.err();
    }
    void TearDown() override {
        if (!started) return;
        // The application's output is attached only when the test has already failed. A clean stop
        // is part of every test that launched it: the process must exit with 0 after the
        // termination request.
        if (HasFailure()) ADD_FAILURE() << app.out() << app.err();
        EXPECT_TRUE(app.terminate().ok());
        EXPECT_EQ(app.wait_exit(), 0);
    }
    // The reply body; errors carry "ERR " and their status must be a refusal.
    std::string call(const std::string& command, const Json& args = Json::object()) {
        auto [status, body] = app.invoke(command, json_write(args));
        if (status == 200) return body;
        EXPECT_GE(status, 400) << command << ": " << body;
        // Parsing with exceptions off yields a discarded value for a body that is not JSON. That
        // is no string, so the raw body is returned and the failing comparison still shows it.
        auto j = Json::parse(body, nullptr, false);
        return "ERR " + (j.is_string() ? j.get<std::string>() : body);
    }
    std::string sql(const std::string& query) {
        // The application may hold a lock on the same file, so the query waits up to 5,000 ms for
        // it. A failure to open is returned as text and appears in the caller's comparison.
        auto conn = database::Connection::open(db_path.string());
        if (!conn.ok()) return conn.error();
        (void)conn->execute_batch("PRAGMA busy_timeout = 5000");
        return query_rows(*conn, query);
    }
};

// Tests compare this whole object with the reply, so a change to any default, including one word
// of a message, must be repeated here. Some tests also copy it and alter single fields.
Json default_settings() {
    return Json::parse(R"({"enabled":false,"check_interval_minutes":60,"game_updates_enabled":true,
        "mod_updates_enabled":true,
        "game_update_message":"Server will restart in {time} for a Game Update. Please finish up and prepare to disconnect.",
        "mod_update_message":"Server will restart in {time} to update mods: {mod_names}. Please finish up and prepare to disconnect.",
        "combined_update_message":"Server will restart in {time} for a Game Update and mod updates: {mod_names}. Please finish up and prepare to disconnect.",
        "excluded_profile_uuids":[]})");
}

TEST_F(UpdateApp, SettingsOnAFreshDatabase) {
    start();
    EXPECT_EQ(Json::parse(call("get_auto_update_settings")), default_settings());
    EXPECT_EQ(call("get_all_auto_update_sessions"), "[]");
    EXPECT_EQ(call("get_active_auto_update_sessions"), "[]");
    EXPECT_EQ(call("get_auto_update_service_status"), "false");
    EXPECT_EQ(call("get_auto_update_next_check"), "null");

    Json changed = default_settings();
    changed["enabled"] = true;
    changed["check_interval_minutes"] = 15;
    // An empty message has to come back as empty, not replaced by the default text.
    changed["mod_update_message"] = "";
    changed["excluded_profile_uuids"] = {"a", "b"};
    EXPECT_EQ(call("set_auto_update_settings", {{"settings", changed}}), "null");
    EXPECT_EQ(Json::parse(call("get_auto_update_settings")), changed);
    // The exclusion list is kept in one column as compact JSON text.
    EXPECT_EQ(sql("SELECT excluded_profile_uuids FROM auto_update_settings"), R"(["a","b"])");

    Json partial = changed;
    // A missing field is refused by name and not filled with a default.
    partial.erase("excluded_profile_uuids");
    EXPECT_EQ(call("set_auto_update_settings", {{"settings", partial}}),
              "ERR invalid args `settings` for command `set_auto_update_settings`: missing field "
              "`excluded_profile_uuids`");
    // 0 is the value just under the limit of 1, and -5 stands for negative input.
    for (int interval : {0, -5}) {
        Json refused = default_settings();
        refused["check_interval_minutes"] = interval;
        EXPECT_EQ(call("set_auto_update_settings", {{"settings", refused}}),
                  "ERR Check interval must be at least 1 minute");
    }
    // Neither the partial request nor the two refused intervals may have altered the settings
    // saved earlier.
    EXPECT_EQ(Json::parse(call("get_auto_update_settings")), changed);
}

// Fixture for an update check on an installation with build 100 and three stored mods, where
// SteamCMD offers build 101 and the mod service reports later dates. The base class's start() runs
// at the end of SetUp, so tests begin with the older database already upgraded.
struct UpdateCheckApp : UpdateApp {
    LoopbackHttp curseforge{200};
    fs::path cache = app.home / "cache";
    fs::path install = app.home / "servers" / "island";

    // A release whose session table lacked the build ids, the error and the trigger source, and whose
    // settings lacked the exclusions. Its connection is closed before the application starts.
    void SetUp() override {
        {
            // The current schema is created first, and then only the two tables in question are
            // dropped and rebuilt in their older shape. The other tables stay as the application
            // expects them.
            auto conn = database::init_database(db_path.string());
            ASSERT_TRUE(conn.ok()) << conn.error();
            exec(*conn, R"(
DROP TABLE auto_update_sessions;
CREATE TABLE auto_update_sessions (id INTEGER PRIMARY KEY AUTOINCREMENT, profile_uuid TEXT NOT NULL,
  tracking_id TEXT NOT NULL, update_type TEXT NOT NULL, start_time INTEGER NOT NULL,
  total_duration_seconds INTEGER NOT NULL DEFAULT 0, is_active BOOLEAN NOT NULL DEFAULT 1,
  current_stage TEXT NOT NULL DEFAULT 'checking_updates', updated_mods TEXT,
  created_at DATETIME DEFAULT CURRENT_TIMESTAMP, updated_at DATETIME DEFAULT CURRENT_TIMESTAMP,
  FOREIGN KEY (profile_uuid) REFERENCES profiles (uuid) ON DELETE CASCADE);
DROP TABLE auto_update_settings;
CREATE TABLE auto_update_settings (id INTEGER PRIMARY KEY, enabled BOOLEAN NOT NULL DEFAULT 0,
  check_interval_minutes INTEGER NOT NULL DEFAULT 60, game_updates_enabled BOOLEAN NOT NULL DEFAULT 1,
  mod_updates_enabled BOOLEAN NOT NULL DEFAULT 1, game_update_message TEXT NOT NULL DEFAULT 'g',
  mod_update_message TEXT NOT NULL DEFAULT 'm', combined_update_message TEXT NOT NULL DEFAULT 'c');
INSERT INTO auto_update_settings (enabled) VALUES (0);
)");
            // A tracking id of its own, so no process scan of another test can see its server.
            exec(*conn,
                 "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('" +
                     std::string(kUuid) + "', 'Island', '" + install.string() + "', 'cd" +
                     std::string(kUuid).substr(0, 8) +
                     "00112233445566778899aabb');"
                     "INSERT INTO auto_update_sessions (profile_uuid, tracking_id, update_type, start_time, "
                     "is_active, current_stage) VALUES ('" +
                     kUuid + "', 't', 'game', 7, 0, 'completed');");
            // The base URL points at the loopback server, so the application's mod requests arrive
            // there and can be inspected. The key is a recognisable word that the test later looks
            // for in the request header and in the logs.
            for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
                     {"cache_directory", cache.string()},
                     {"curseforge_api_base_url", curseforge.base()},
                     {"curseforge_api_key", "app-test-key"}})
                exec(*conn,
                     "INSERT OR REPLACE INTO settings (key, value) VALUES ('" + key + "', '" + value + "')");
            // The stored last_updated is 2024-01-01, while the mod service below answers with
            // 2024-06-01, so all three mods count as updated.
            for (const char* id : {"123", "456", "789"})
                exec(*conn,
                     std::string("INSERT INTO mod_storage (mod_id, name, thumbnail_url, date_released, "
                                 "last_updated) VALUES ('") +
                         id + "', 'Mod " + id + "', '', '', '2024-01-01T00:00:00Z')");
        }
        testing::write_file(install / "steamapps" / "appmanifest_2430930.acf",
                            "\"AppState\"\n{\n\t\"buildid\"\t\t\"100\"\n}\n");
        // The space after the comma and the "-dev" suffix are deliberate: the request must still
        // carry the plain numbers 123 and 456. The passive mod 789 is kept under another argument
        // and has to join the same request.
        ASSERT_TRUE(commands::set_cmdline_argument(install.string(), "mods", "123, 456-dev", true).ok());
        ASSERT_TRUE(commands::set_cmdline_argument(install.string(), "passivemods", "789", true).ok());
        const fs::path steamcmd = cache / "steamcmd";
        fs::create_directories(steamcmd);
        fs::copy_file(fs::path(VAM_FAKES_DIR) / "steamcmd", steamcmd / "steamcmd.exe");
        for (const char* dll : {"steamclient.dll", "steamclient64.dll"})
            testing::write_file(steamcmd / dll, "dll");
        // The scenario's lines come to 1,024/4,096 = 25%, 1,025/4,096 = about 25.02% and
        // 2,048/4,096 = 50%, so the middle one tests the filter on tiny steps.
        testing::write_file(
            steamcmd / "scenario.jsonl",
            R"J({"buildid":"101","download_lines":0,"stdout":"Downloading (1,024 of 4,096 KB)\nDownloading (1,025 of 4,096 KB)\nDownloading (2,048 of 4,096 KB)"})J"
            "\n");
        Json data = Json::array();
        // File sizes are derived from the id, so mod 123 reports 123 * 10 = 1230 and a mix-up
        // between mods would show. The nested extra object with a null checks that unknown fields
        // do not upset the parsing.
        for (int id : {123, 456, 789})
            data.push_back({{"id", id},
                            {"name", "Mod " + std::to_string(id)},
                            {"dateReleased", "2024-06-01T00:00:00Z"},
                            {"latestFiles", Json::array({{{"fileSizeOnDisk", id * 10}}})},
                            {"extra", {{"odd", nullptr}}}});
        curseforge.set("/v1/mods", {200, json_write(Json{{"data", data}}), "application/json"});
        start();
    }
};

TEST_F(UpdateCheckApp, AnOlderDatabaseGainsItsColumnsAndAServerIsChecked) {
    // The older session table has 11 columns with cid 0 to 10, so cid 11 and up are those the
    // upgrade appended. Their order is checked as well as their names.
    EXPECT_EQ(
        sql("SELECT group_concat(name, ',') FROM (SELECT name FROM pragma_table_info('auto_update_sessions') "
            "WHERE cid >= 11 ORDER BY cid)"),
        "previous_build_id,new_build_id,error_message,trigger_source");
    EXPECT_EQ(Json::parse(call("get_auto_update_settings"))["excluded_profile_uuids"], Json::array());
    const Json sessions = Json::parse(call("get_all_auto_update_sessions"));
    // The session written before the upgrade must survive it, with null in the column it never
    // had.
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_TRUE(sessions[0]["trigger_source"].is_null());

    // The watcher is connected before the check is requested, so the first progress event is not
    // missed.
    testing::EventWatcher events(app.port(), app.token());
    const std::string body = call("check_for_updates", {{"profileUuid", kUuid}});
    ASSERT_NE(body.rfind("ERR ", 0), 0u) << body;
    const Json result = Json::parse(body);
    EXPECT_EQ(result["has_game_update"], true);
    EXPECT_EQ(result["has_mod_updates"], true);
    EXPECT_EQ(result["current_build_id"], "100");
    EXPECT_EQ(result["new_build_id"], "101");
    ASSERT_EQ(result["updated_mods"].size(), 3u);
    for (const auto& m : result["updated_mods"]) {
        EXPECT_EQ(m["current_version"], "");
        EXPECT_EQ(m["last_updated"], "2024-06-01T00:00:00Z");
    }
    EXPECT_EQ(result["updated_mods"][0], Json::parse(R"({"mod_id":123,"name":"Mod 123","current_version":"",
        "last_updated":"2024-06-01T00:00:00Z","file_size_on_disk":1230})"));
    // The keys in their order, as the pages read them.
    EXPECT_EQ(
        body.rfind(R"({"has_game_update":true,"has_mod_updates":true,"updated_mods":[{"mod_id":123,)", 0),
        0u);

    const auto requests = curseforge.requests_to("/v1/mods");
    // One request has to cover all the mods, active and passive, and not one request per mod.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].json(), Json::parse(R"({"modIds":[123,456,789]})"));
    EXPECT_EQ(requests[0].headers.at("x-api-key"), "app-test-key");
    EXPECT_EQ(requests[0].headers.at("user-agent"), "VelkorVizIverizovArurodEdidovu/0.4.30");

    std::vector<Json> progress;
    // Events arrive separately from the command's reply, so the list is rebuilt from all frames on
    // each poll until its last message is the final one. Clearing it first keeps earlier polls
    // from adding duplicates.
    ASSERT_TRUE(testing::eventually([&] {
        progress.clear();
        for (const auto& f : events.frames()) {
            auto j = Json::parse(f);
            if (j["event"] == "auto_update_check_progress") progress.push_back(j["payload"]);
        }
        return !progress.empty() && progress.back()["message"] == "Update check complete";
    })) << app.out();
    std::vector<std::string> steps;
    for (const auto& p : progress) {
        EXPECT_EQ(p["profile_uuid"], kUuid);
        EXPECT_EQ(p["stage"], "checking_updates");
        // Each event is folded into "message@percent", with "!" added when it is no longer active.
        // The last entry, "Update check complete@100!", is therefore the only one that may report
        // the end.
        steps.push_back(p["message"].get<std::string>() + "@" +
                        std::to_string(p["progress_percentage"].get<int>()) +
                        (p["is_active"] == true ? "" : "!"));
    }
    // 1,025 of 4,096 moved less than half a point: not sent.
    EXPECT_EQ(steps,
              (std::vector<std::string>{
                  "Checking Steam cache for updates...@0", "Starting SteamCMD cache check...@2",
                  "Downloading update cache...@25", "Downloading update cache...@50",
                  "Validating update cache...@96", "Validating update cache...@97",
                  "Cache download complete@100", "Cache check complete@100", "Update check complete@100!"}));
    // The key never reaches the daily log.
    for (const auto& file : fs::directory_iterator(app.home / "logs"))
        EXPECT_THAT(slurp(file.path()), ::testing::Not(::testing::HasSubstr("app-test-key")));
}

}  // namespace
}  // namespace vam::test
