// A scheduled restart in the running application, on the real clock: the schedule is set over the
// page server, the application is started again, its start-up starts the restart scheduler, and
// at the schedule's time the fake game server is shut down gracefully and started again through
// the startup queue.
#include <gtest/gtest.h>

#include <thread>

#include "../support/database_fixture.hpp"
#include "app_server_support.hpp"
#include "database/profiles.hpp"
#include "database/settings.hpp"
#include "utils/time.hpp"
// After the fixtures, whose helpers name gtest's `testing` before vam::testing exists.
#include "../support/running_app.hpp"

namespace vam::testing {
namespace {

namespace fs = std::filesystem;
namespace sm = commands::server_management;
using nlohmann::json;

// With the error code a missing log directory gives an empty text instead of an exception, so the
// function can be polled before the first line is written.
std::string restart_app_log(const RunningApp& app) {
    std::string text;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(app.home / "logs", ec)) text += read_file(entry.path());
    return text;
}

// Counts matches that do not overlap, as each search resumes behind the last match: "aa" is found
// twice in "aaaa". `what` must not be empty, or the search would never advance.
std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

TEST(AutomatedRestartsApp, AScheduledRestartRunsAfterTheApplicationStartsAgain) {
    RunningApp first;
    FakeArkServer server("restart-app");
    server.write_control({{"startup_delay_ms", 50}});
    stage_game_user_settings(server);
    const std::string uuid = "restart-app-" + database::new_tracking_id().substr(0, 12);
    const auto tracking_id = database::new_tracking_id();
    {
        // The profile and the shutdown settings are written before the application first opens
        // this database.
        auto conn = database::init_database((first.home / database::kDatabaseFileName).string());
        ASSERT_TRUE(conn.ok()) << conn.error();
        test::exec(*conn, "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('" + uuid +
                              "', 'Island', '" + server.install_path() + "', '" + tracking_id + "')");
        // A minute's countdown that an empty server cuts short at its check after 30 s.
        auto settings = database::default_server_shutdown_settings();
        settings.timer_minutes = 1;
        settings.check_players_online = true;
        ASSERT_TRUE(database::write_server_shutdown_settings(*conn, settings).ok());
    }
    ServerProcessCleanup cleanup{tracking_id};
    // A failed request or a server not yet listed gives an empty string, which equals no status,
    // so the polling simply goes on.
    auto status_of = [&](RunningApp& app) {
        auto [code, body] = app.invoke("get_all_server_statuses");
        if (code != 200) return std::string();
        auto all = json::parse(body);
        return all.contains(tracking_id) ? all[tracking_id]["status"].get<std::string>() : std::string();
    };

    first.start({"--no-window", "--port", "0"});
    ASSERT_FALSE(first.ui_url().empty()) << first.out() << first.err();
    // A tick queues a run up to 30 s ahead, so this one falls due about 40 s from now. That leaves
    // time to bring the server online, end the first application and launch the second.
    const std::int64_t run = unix_seconds_now() + 70;
    // `schedule_value` is a string that itself holds JSON, hence the inner `dump()`. With an
    // hourly interval the following run lies far beyond the end of the test, so exactly one
    // restart is expected.
    json config{{"profile_uuid", uuid},
                {"enabled", true},
                {"schedule_type", "interval"},
                {"schedule_value", json{{"interval", 1}, {"unit", "hours"}, {"start_time", run}}.dump()},
                {"restart_time", "04:00"},
                {"monday", false},
                {"tuesday", false},
                {"wednesday", false},
                {"thursday", false},
                {"friday", false},
                {"saturday", false},
                {"sunday", false},
                {"skip_if_offline", false}};
    auto [code, body] =
        first.invoke("set_automated_restart_config", json{{"profileUuid", uuid}, {"config", config}}.dump());
    ASSERT_EQ(code, 200) << body;
    std::tie(code, body) = first.invoke("start_server", json{{"profileUuid", uuid}}.dump());
    ASSERT_EQ(code, 200) << body;
    ASSERT_TRUE(eventually([&] { return status_of(first) == "Online"; }, std::chrono::seconds(60)))
        << first.out() << first.err();
    // Kept to show at the end that the server runs in a new process.
    const auto first_pid = sm::find_server_pid(tracking_id, sm::take_game_process_snapshot());
    ASSERT_TRUE(first_pid);
    // Only the application ends here. The game server keeps running, and the second application
    // later finds it up and shuts it down gracefully.
    ASSERT_TRUE(first.terminate().ok());
    ASSERT_EQ(first.wait_exit(), 0);

    // Works on the first one's home directory, so it finds the stored schedule, and its log is
    // read through `first`.
    RunningApp second(first, "second");
    const auto launched = std::chrono::steady_clock::now();
    second.start({"--no-window", "--port", "0"});
    ASSERT_TRUE(second.wait_for_out("Restart scheduler started automatically\n", std::chrono::seconds(60)))
        << second.out() << second.err();
    // The scheduler is started no sooner than five seconds after the launch.
    EXPECT_GE(std::chrono::steady_clock::now() - launched, std::chrono::seconds(5));
    EXPECT_EQ(second.invoke("is_restart_scheduler_running").second, "true");
    EXPECT_EQ(second.invoke("is_shutdown_scheduler_running").second, "false");
    // Starting a running scheduler is answered like a normal start; only the log line checked
    // below tells that it was already running.
    EXPECT_EQ(second.invoke("start_restart_scheduler").second, "null");

    const std::string started = "[STARTUP_QUEUE] Server started successfully for profile: " + uuid;
    // Covers the wait for the run, up to 70 s, then the countdown of at most a minute and the
    // server's start, with room for a slow machine.
    ASSERT_TRUE(eventually([&] { return restart_app_log(first).find(started) != std::string::npos; },
                           std::chrono::seconds(200)))
        << restart_app_log(first) << second.out() << second.err();
    const std::string log = restart_app_log(first);
    // The test's own start request can come before or after the first tick found the restart due:
    // on a loaded machine the second launch can land inside the due window already.
    EXPECT_NE(log.find("[RESTART] Restart scheduler is already running"), std::string::npos) << log;
    std::size_t at = 0;
    for (const std::string& line : std::vector<std::string>{
             "[RESTART] Restart time reached! Added profile " + uuid,
             "[RESTART] Starting Scheduled restart for profile: " + uuid + " (parallel execution enabled)",
             "Graceful shutdown completed", "Scheduled restart queued successfully", started}) {
        // Each search begins where the previous line was found, so the lines must appear in this
        // order and not merely somewhere in the log.
        at = log.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << "\n" << log;
    }
    // The queue logs a start before the status has to show it, so Online is waited for separately.
    ASSERT_TRUE(eventually([&] { return status_of(second) == "Online"; }, std::chrono::seconds(60)));
    const auto second_pid = sm::find_server_pid(tracking_id, sm::take_game_process_snapshot());
    ASSERT_TRUE(second_pid);
    EXPECT_NE(*second_pid, *first_pid);
    EXPECT_EQ(second.invoke("is_restart_in_progress").second, "false");
    EXPECT_EQ(second.invoke("get_restart_queue_status").second, "[]");
    EXPECT_EQ(second.invoke("get_startup_queue_status").second, "[]");
    // Many ticks pass while the run is within the window, yet it may be queued only once.
    EXPECT_EQ(occurrences(restart_app_log(first), "Restart time reached! Added profile"), 1u);

    ASSERT_TRUE(second.terminate().ok());
    EXPECT_EQ(second.wait_exit(), 0);
}

}  // namespace
}  // namespace vam::testing
