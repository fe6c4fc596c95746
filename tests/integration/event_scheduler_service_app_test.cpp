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

// Reads the file afresh on each call, so it shows what the running application last wrote. Without
// a "mods" argument it gives an empty text, which fails the comparison in a test instead of
// throwing.
std::string event_app_mods(const fs::path& install) {
    const Json stored = Json::parse(slurp(event_app_cmdline(install)));
    return stored["arguments"].value("mods", "");
}

// A profile whose install's launch options hold `mods`.
void event_app_server(database::Connection& conn, const fs::path& installs, const std::string& uuid,
                      const std::string& mods) {
    const fs::path install = installs / uuid;
    // The file has to be there before the application starts, since the service edits the list in
    // place.
    spit(event_app_cmdline(install),
         json_write(Json{{"map_argument", "TheIsland_WP"},
                         {"arguments", {{"mods", mods}}},
                         {"custom_arguments",
                          {{"question_mark_commands", Json::array()}, {"dash_commands", Json::array()}}}}));
    // The uuid is also the name, which is why the log of the second test quotes 'ev-s1'. The
    // values are pasted into the SQL text, so none may hold a single quote.
    exec(conn, "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('" + uuid + "', '" +
                   uuid + "', '" + install.string() + "', 'track-" + uuid + "')");
}

TEST(EventSchedulerServiceApp, ADueEventReachesTheServersAndTheServiceAnswersItsCommands) {
    testing::RunningApp app;
    TempDir installs{"event-app-servers"};
    // The application runs on the real clock, so the times are set around the present: a start 60
    // seconds back is due at once, and an end 3600 seconds ahead isn't reached during the test.
    const std::int64_t now = database::unix_seconds_now();
    std::int64_t id = 0;
    {
        auto conn = database::init_database((app.home / database::kDatabaseFileName).string());
        ASSERT_TRUE(conn.ok()) << conn.error();
        // Events already in the table are switched off, so that E is the only one the first pass
        // can take up.
        exec(*conn, "UPDATE event_scheduled_events SET is_active = 0");
        for (const char* uuid : {"ev-app-1", "ev-app-2"})
            event_app_server(*conn, installs.path(), uuid, " 111 , ,222");
        // No profile_uuids are given, so E goes to every profile. 222 is in both files already and
        // 333 in neither, which covers both cases of an add.
        exec(*conn,
             "INSERT INTO event_scheduled_events (name, mod_ids, start_datetime, end_datetime, is_active, "
             "created_at, updated_at) VALUES ('E', '[\"222\",\"333\"]', " +
                 std::to_string(now - 60) + ", " + std::to_string(now + 3600) + ", 1, 1, 1)");
        id = std::stoll(query_text(*conn, "SELECT MAX(id) FROM event_scheduled_events"));
    }
    // Port 0 lets the system pick a free port; the watcher asks for the real one afterwards.
    app.start({"--no-window", "--port", "0"});
    ASSERT_FALSE(app.ui_url().empty()) << app.out() << app.err();
    // Connected before the wait for the service, so that it is listening when the first pass
    // pushes its actions.
    testing::EventWatcher watcher(app.port(), app.token());

    auto call = [&](const std::string& command) { return app.invoke(command, "{}"); };
    // The start-up task starts the service a few seconds after launch; its first pass runs at once.
    ASSERT_TRUE(testing::eventually(
        [&] { return call("get_event_scheduler_service_status").second == R"({"is_running":true})"; }));
    // One action per server, so two mean that both files have been dealt with and can be read.
    ASSERT_TRUE(testing::eventually([&] { return watcher.count("event-scheduler-action") >= 2; }));
    for (const char* uuid : {"ev-app-1", "ev-app-2"}) {
        // From " 111 , ,222" with 222 and 333 added: the blanks and the empty entry go, 222 is not
        // doubled and 333 comes last.
        EXPECT_EQ(event_app_mods(installs / uuid), "111,222,333") << uuid;
        // The whole payload is matched, so a changed key, order or error text gives a count of 0,
        // and a repeated push gives 2.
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
    // Read without waiting, because the reply comes only after the ids are off. 222 goes too,
    // although it was there before the event: a release takes off the event's whole list, not just
    // what its start added.
    for (const char* uuid : {"ev-app-1", "ev-app-2"})
        EXPECT_EQ(event_app_mods(installs / uuid), "111") << uuid;
    // The pushes reach the watcher on their own connection, possibly after the reply, hence the
    // wait here.
    EXPECT_TRUE(testing::eventually([&] { return watcher.count(R"("action":"mods_removed")") == 2; }));

    EXPECT_EQ(call("start_event_scheduler_service"),
              Reply(400, std::string(R"("Event scheduler service is already running")")));
    EXPECT_EQ(call("stop_event_scheduler_service"), Reply(200, std::string("null")));
    EXPECT_EQ(call("get_event_scheduler_service_status"), Reply(200, std::string(R"({"is_running":false})")));
    EXPECT_EQ(call("stop_event_scheduler_service"),
              Reply(400, std::string(R"("Event scheduler service is not running")")));
    // Leaves the service running, so that the application is ended with a live loop.
    EXPECT_EQ(call("start_event_scheduler_service"), Reply(200, std::string("null")));

    ASSERT_TRUE(app.terminate().ok());
    // The logs are read only after the exit, when nothing more is written to them.
    EXPECT_EQ(app.wait_exit(), 0);
    std::string logged;
    for (const auto& entry : fs::directory_iterator(app.home / "logs")) logged += slurp(entry.path());
    EXPECT_NE(logged.find("[EVENT_SCHEDULER] Event 'E' (id=" + std::to_string(id) + ") started successfully"),
              std::string::npos)
        << logged;
    EXPECT_NE(logged.find("[EVENT_SCHEDULER] Scheduler loop ended"), std::string::npos);
}

// A on S1 and S2, B on S1, both running and listing 927090: A's end keeps it on S1 only, B's end
// then takes it off S1 too.
TEST(EventSchedulerServiceApp, AnEndKeepsASharedIdOnlyWhereAnotherRunningEventNeedsIt) {
    testing::RunningApp app;
    TempDir installs{"event-app-shared"};
    const std::int64_t now = database::unix_seconds_now();
    const fs::path db_path = app.home / database::kDatabaseFileName;
    std::int64_t a = 0, b = 0;
    {
        auto conn = database::init_database(db_path.string());
        ASSERT_TRUE(conn.ok()) << conn.error();
        exec(*conn, "UPDATE event_scheduled_events SET is_active = 0");
        // Both files already hold the shared id, as they would after the starts of A and B, which
        // are stored as done.
        for (const char* uuid : {"ev-s1", "ev-s2"})
            event_app_server(*conn, installs.path(), uuid, "111,927090");
        // Stores an event that is active and already started, so a pass can only end it or leave
        // it alone. `targets` is the JSON list of uuids, and `end` decides which of the two
        // happens.
        auto add = [&](const std::string& name, const std::string& targets, std::int64_t end) {
            exec(*conn,
                 "INSERT INTO event_scheduled_events (name, mod_ids, profile_uuids, start_datetime, "
                 "end_datetime, is_active, is_started, created_at, updated_at) VALUES ('" +
                     name + "', '[\"927090\"]', '" + targets + "', " + std::to_string(now - 600) + ", " +
                     std::to_string(end) + ", 1, 1, 1, 1)");
            return std::stoll(query_text(*conn, "SELECT MAX(id) FROM event_scheduled_events"));
        };
        a = add("A", R"(["ev-s1","ev-s2"])", now - 1);
        b = add("B", R"(["ev-s1"])", now + 3600);
    }
    // Opens its own connection for each call, beside the running application, and so sees what has
    // been committed by then. If the open fails, the error text is returned and shows up in the
    // failed comparison.
    auto db_text = [&](const std::string& sql) {
        auto conn = database::init_database(db_path.string());
        return conn.ok() ? query_rows(*conn, sql) : conn.error();
    };
    // In SQL || joins texts: "10" is active and not ended, "01" is switched off and ended.
    auto flags = [&](std::int64_t id) {
        return db_text("SELECT is_active || is_ended FROM event_scheduled_events WHERE id = " +
                       std::to_string(id));
    };
    app.start({"--no-window", "--port", "0"});
    ASSERT_FALSE(app.ui_url().empty()) << app.out() << app.err();

    // The start-up task starts the service; its first pass ends A.
    ASSERT_TRUE(testing::eventually([&] { return flags(a) == "01"; }));
    // Read straight after the flag, which relies on a pass editing the servers before it marks the
    // event as ended.
    EXPECT_EQ(event_app_mods(installs / "ev-s1"), "111,927090");
    EXPECT_EQ(event_app_mods(installs / "ev-s2"), "111");
    EXPECT_EQ(flags(b), "10");

    // B's end comes; a stop and a start run the next pass at once.
    db_text("UPDATE event_scheduled_events SET end_datetime = " + std::to_string(now - 1) +
            " WHERE id = " + std::to_string(b));
    ASSERT_EQ(app.invoke("stop_event_scheduler_service"), Reply(200, std::string("null")));
    ASSERT_EQ(app.invoke("start_event_scheduler_service"), Reply(200, std::string("null")));
    ASSERT_TRUE(testing::eventually([&] { return flags(b) == "01"; }));
    EXPECT_EQ(event_app_mods(installs / "ev-s1"), "111");
    // A has no row for ev-s1: its only id was kept there, so nothing was removed and nothing
    // recorded.
    EXPECT_EQ(
        db_text("SELECT event_name, profile_uuid, action, mod_ids FROM event_scheduler_history ORDER BY id"),
        "A|ev-s2|mods_removed|[\"927090\"]\nB|ev-s1|mods_removed|[\"927090\"]");

    ASSERT_TRUE(app.terminate().ok());
    EXPECT_EQ(app.wait_exit(), 0);
    std::string logged;
    for (const auto& entry : fs::directory_iterator(app.home / "logs")) logged += slurp(entry.path());
    for (auto id : {a, b})
        EXPECT_NE(logged.find("[EVENT_SCHEDULER] Marked event id=" + std::to_string(id) +
                              " as ended (auto-disabled)"),
                  std::string::npos)
            << logged;
    EXPECT_NE(
        logged.find("[EVENT_SCHEDULER] Mod IDs [\"927090\"] protected by other active events on 'ev-s1'"),
        std::string::npos);
}

}  // namespace
}  // namespace vam::test
