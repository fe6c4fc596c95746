/*
 * Prepares a server installation, a database and a SteamCMD cache on disk, then runs the
 * application on them as a separate process. SetUp does all the preparing but does not launch, so
 * a test can still change files, settings or environment before it calls start_app. From then on
 * commands go in through `call`, while results are read from the event watcher, the database file
 * and the fake server's transcript. TearDown ends the application and checks its exit code, and
 * the member destructors then clear away a server that is still running.
 */
#pragma once
// The running application with one profile on the fake game server, the SteamCMD stand-in in its
// cache (whose refresh gives build 101 over the installed 100) and the robocopy stand-in: what the
// tests of manual updates, the check loop and the update before a start drive over POST /ipc, with
// the events read from /events, on the real clock.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "../fakes/ark_server/fake_ark_install.hpp"
#include "../support/database_fixture.hpp"
#include "../support/profile_test_support.hpp"
#include "../support/steam_manifest.hpp"
#include "database/profiles.hpp"
#include "database/settings.hpp"
#include "platform/server_process.hpp"
#include "utils/install_paths.hpp"
#include "utils/process_match.hpp"
// After the fixtures, whose helpers name gtest's `testing` before vam::testing exists.
#include "../support/running_app.hpp"

namespace vam::testing {

namespace update_app {
namespace fs = std::filesystem;
namespace sm = commands::server_management;
using nlohmann::json;
}  // namespace update_app
using namespace update_app;

// Joins the log files in whatever order the folder lists them. With no log folder the error code
// leaves nothing to iterate, so the result is empty text instead of an exception.
inline std::string app_log(const RunningApp& app) {
    std::string text;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(app.home / "logs", ec)) text += read_file(entry.path());
    return text;
}

// Kills a game server that a test leaves running, found by its tracking id. A killed process can
// linger for a moment, so each round takes a new snapshot, and the loop ends when nothing is found
// or after five tries.
struct ServerCleanup {
    std::string tracking_id;
    ~ServerCleanup() {
        for (int i = 0; i < 5; ++i) {
            auto pid = sm::find_server_pid(tracking_id, sm::take_game_process_snapshot());
            if (!pid) break;
            platform::force_kill_process(*pid);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
};

struct ManualUpdateApp : ::testing::Test {
    RunningApp app;
    FakeArkServer server{"update-app"};
    fs::path cache = app.home / "cache";
    fs::path robocopy_log = app.home / "robocopy.log";
    std::string uuid = "update-app-" + database::new_tracking_id().substr(0, 12);
    std::string tracking_id = database::new_tracking_id();
    // Member order matters here. `tracking_id` must be declared above to be copied in, and because
    // members are destroyed in reverse, the process is killed before `server` goes.
    ServerCleanup cleanup{tracking_id};
    std::unique_ptr<EventWatcher> events;
    bool started = false;

    void SetUp() override {
        test::use_tool_stand_ins();
        server.write_control({{"startup_delay_ms", 50}});
        const auto staged = utils::staging_configs_dir(server.install());
        fs::create_directories(staged);
        fs::copy_file(server.config_dir() / "WindowsServer" / "GameUserSettings.ini",
                      staged / "GameUserSettings.ini");
        write_file(server.install() / "steamapps" / "appmanifest_2430930.acf", manifest("100"));
        {
            // The inner block closes this connection before the application opens the same file.
            auto conn = database::init_database((app.home / database::kDatabaseFileName).string());
            ASSERT_TRUE(conn.ok()) << conn.error();
            test::exec(*conn, "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('" +
                                  uuid + "', 'Island', '" + server.install_path() + "', '" + tracking_id +
                                  "')");
            // A minute's countdown that the empty server cuts short at its player check after 30 s.
            auto settings = database::default_server_shutdown_settings();
            settings.timer_minutes = 1;
            settings.check_players_online = true;
            ASSERT_TRUE(database::write_server_shutdown_settings(*conn, settings).ok());
            test::exec(*conn, "INSERT OR REPLACE INTO settings (key, value) VALUES ('cache_directory', '" +
                                  cache.string() + "')");
        }
        const fs::path steamcmd = cache / "steamcmd";
        fs::create_directories(steamcmd);
        fs::copy_file(fs::path(VAM_FAKES_DIR) / "steamcmd", steamcmd / "steamcmd.exe");
        for (const char* dll : {"steamclient.dll", "steamclient64.dll"}) write_file(steamcmd / dll, "dll");
        write_file(steamcmd / "scenario.jsonl", R"({"buildid":"101","download_lines":0,"write_exe":false})"
                                                "\n");
        // Goes into the environment the application is started with, so it has to be added before
        // start_app.
        app.env.emplace_back("VAM_FAKE_ROBOCOPY_LOG", robocopy_log.string());
    }
    // A failed ASSERT here leaves this helper but not the test that called it; a caller that
    // cannot go on has to check for a fatal failure itself.
    void start_app() {
        app.start({"--no-window", "--port", "0"});
        // Set before the check below, so that TearDown also ends an application that launched but
        // never gave its address.
        started = true;
        ASSERT_FALSE(app.ui_url().empty()) << app.out() << app.err();
        events = std::make_unique<EventWatcher>(app.port(), app.token());
    }
    void TearDown() override {
        if (!started) return;
        // Output and logs are collected while the application's folder still exists, and only for
        // a failed test.
        if (HasFailure()) ADD_FAILURE() << app.out() << app.err() << app_log(app);
        // The watcher is closed first, so it does not hang on to a stream of an application that
        // is shutting down.
        events.reset();
        EXPECT_TRUE(app.terminate().ok());
        EXPECT_EQ(app.wait_exit(), 0);
    }
    // Folds success and failure into one string that a test can compare. A refusal whose body is
    // the JSON string "busy" comes back as ERR busy; a body that is not a JSON string is appended
    // as it stands.
    std::string call(const std::string& command, const json& args = json::object()) {
        auto [status, body] = app.invoke(command, args.dump());
        if (status == 200) return body;
        auto j = json::parse(body, nullptr, false);
        return "ERR " + (j.is_string() ? j.get<std::string>() : body);
    }
    // Gives an empty string when the command fails or the id is not in the reply, so it can be
    // polled before the server is known.
    std::string status_of(const std::string& tid) {
        auto body = call("get_all_server_statuses");
        auto all = json::parse(body, nullptr, false);
        return all.is_object() && all.contains(tid) ? all[tid]["status"].get<std::string>() : std::string();
    }
    void start_server_online() {
        // "null" means that the start was accepted; the server gets online later, which the wait
        // below allows a minute for.
        ASSERT_EQ(call("start_server", {{"profileUuid", uuid}}), "null");
        ASSERT_TRUE(eventually([&] { return status_of(tracking_id) == "Online"; }, std::chrono::seconds(60)));
    }
    // Returns the payloads received so far under one event name, in order of arrival. `events` is
    // empty until start_app has run, so this must not be called earlier.
    std::vector<json> pushed(const std::string& event) {
        std::vector<json> out;
        for (const auto& f : events->frames()) {
            auto j = json::parse(f);
            if (j["event"] == event) out.push_back(j["payload"]);
        }
        return out;
    }
    // Looks once and does not wait: no value means that no completion for this profile has arrived
    // yet.
    std::optional<json> completion() {
        for (auto& p : pushed("auto_update_completed"))
            if (p["profile_uuid"] == uuid) return p;
        return std::nullopt;
    }
    // Opens its own connection beside the running application's. The busy timeout lets a query
    // wait up to five seconds for a write lock instead of failing at once, and a failed open
    // returns its error text, which then shows up in the comparison.
    std::string sql(const std::string& query) {
        auto conn = database::Connection::open((app.home / database::kDatabaseFileName).string());
        if (!conn.ok()) return conn.error();
        (void)conn->execute_batch("PRAGMA busy_timeout = 5000");
        return test::query_rows(*conn, query);
    }
    std::string transcript() const { return read_file(server.transcript_path()); }
};

}  // namespace vam::testing
