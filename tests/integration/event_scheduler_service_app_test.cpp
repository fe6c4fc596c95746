// The event scheduler of the running application: started by itself after launch, it puts a due
// event's mods on the servers and pushes each action to the pages; its commands over the page server.
#include <gtest/gtest.h>

#include "../support/database_fixture.hpp"
#include "../support/eventually.hpp"
#include "../support/temp_dir.hpp"
// After the database support, whose helpers name gtest's `testing` before vam::testing exists.
#include "../support/running_app.hpp"
#include "database/time_text.hpp"
#include "model/json.hpp"

namespace vam::test {
namespace {

namespace fs = std::filesystem;
using Reply = std::pair<long, std::string>;

fs::path event_app_cmdline(const fs::path& install) {
    return install / "ShooterGame/Saved/Config/CommandLineArgs.json";
}

std::string event_app_mods(const fs::path& install) {
    const Json stored = Json::parse(slurp(event_app_cmdline(install)));
    return stored["arguments"].value("mods", "");
}

TEST(EventSchedulerServiceApp, ADueEventReachesTheServersAndTheServiceAnswersItsCommands) {
    testing::RunningApp app;
    TempDir installs{"event-app-servers"};
    const std::int64_t now = database::unix_seconds_now();
    std::int64_t id = 0;
    {
        auto conn = database::init_database((app.home / database::kDatabaseFileName).string());
        ASSERT_TRUE(conn.ok()) << conn.error();
        exec(*conn, "UPDATE event_scheduled_events SET is_active = 0");
        for (const char* uuid : {"ev-app-1", "ev-app-2"}) {
            const fs::path install = installs / uuid;
            spit(event_app_cmdline(install), json_write(Json{{"map_argument", "TheIsland_WP"},
                                                             {"arguments", {{"mods", " 111 , ,222"}}},
                                                             {"custom_arguments",
                                                              {{"question_mark_commands", Json::array()},
                                                               {"dash_commands", Json::array()}}}}));
            exec(*conn,
                 std::string("INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('") +
                     uuid + "', '" + uuid + "', '" + install.string() + "', 'track-" + uuid + "')");
        }
        exec(*conn,
             "INSERT INTO event_scheduled_events (name, mod_ids, start_datetime, end_datetime, is_active, "
             "created_at, updated_at) VALUES ('E', '[\"222\",\"333\"]', " +
                 std::to_string(now - 60) + ", " + std::to_string(now + 3600) + ", 1, 1, 1)");
        id = std::stoll(query_text(*conn, "SELECT MAX(id) FROM event_scheduled_events"));
    }
    app.start({"--no-window", "--port", "0"});
    ASSERT_FALSE(app.ui_url().empty()) << app.out() << app.err();
    testing::EventWatcher watcher(app.port(), app.token());

    auto call = [&](const std::string& command) { return app.invoke(command, "{}"); };
    // The start-up task starts the service a few seconds after launch; its first pass runs at once.
    ASSERT_TRUE(testing::eventually(
        [&] { return call("get_event_scheduler_service_status").second == R"({"is_running":true})"; }));
    ASSERT_TRUE(testing::eventually([&] { return watcher.count("event-scheduler-action") >= 2; }));
    for (const char* uuid : {"ev-app-1", "ev-app-2"}) {
        EXPECT_EQ(event_app_mods(installs / uuid), "111,222,333") << uuid;
        EXPECT_EQ(watcher.count(std::string(R"({"event_id":)") + std::to_string(id) +
                                R"(,"event_name":"E","profile_uuid":")" + uuid +
                                R"(","action":"mods_added","error_message":null})"),
                  1u)
            << uuid;
    }
    auto [history_status, history] =
        app.invoke("get_event_scheduler_history", json_write({{"event_id", id}}));
    EXPECT_EQ(history_status, 200);
    EXPECT_EQ(Json::parse(history).size(), 2u) << history;

    // Switched off while it runs: its ids leave the servers again (the release is registered).
    auto [off_status, off] =
        app.invoke("toggle_scheduled_event", json_write({{"id", id}, {"is_active", false}}));
    EXPECT_EQ(off_status, 200) << off;
    for (const char* uuid : {"ev-app-1", "ev-app-2"})
        EXPECT_EQ(event_app_mods(installs / uuid), "111") << uuid;
    EXPECT_TRUE(testing::eventually([&] { return watcher.count(R"("action":"mods_removed")") == 2; }));

    EXPECT_EQ(call("start_event_scheduler_service"),
              Reply(400, std::string(R"("Event scheduler service is already running")")));
    EXPECT_EQ(call("stop_event_scheduler_service"), Reply(200, std::string("null")));
    EXPECT_EQ(call("get_event_scheduler_service_status"), Reply(200, std::string(R"({"is_running":false})")));
    EXPECT_EQ(call("stop_event_scheduler_service"),
              Reply(400, std::string(R"("Event scheduler service is not running")")));
    EXPECT_EQ(call("start_event_scheduler_service"), Reply(200, std::string("null")));

    ASSERT_TRUE(app.terminate().ok());
    EXPECT_EQ(app.wait_exit(), 0);
    std::string logged;
    for (const auto& entry : fs::directory_iterator(app.home / "logs")) logged += slurp(entry.path());
    EXPECT_NE(logged.find("[EVENT_SCHEDULER] Event 'E' (id=" + std::to_string(id) + ") started successfully"),
              std::string::npos)
        << logged;
    EXPECT_NE(logged.find("[EVENT_SCHEDULER] Scheduler loop ended"), std::string::npos);
}

}  // namespace
}  // namespace vam::test
