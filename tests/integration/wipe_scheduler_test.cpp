// The wipe scheduler's passes against fake game servers: schedules and confirmations made through
// the router, the real graceful shutdown over RCON, the real launch options file and map catalogue,
// and the wipe's waits on a clock of milliseconds.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>

#include "../support/database_fixture.hpp"
#include "../support/service_ports.hpp"
#include "commands/cmdline_commands/support.hpp"
#include "commands/server_management/immediate_shutdown.hpp"
#include "database/server_wipe.hpp"
#include "runtime/asio.hpp"
#include "services/server_wipe_scheduler_service.hpp"
#include "services/server_wipe_scheduler_service/operations.hpp"
#include "shutdown_fixture.hpp"

namespace vam::testing {
namespace {

constexpr std::int64_t kWipeSchedNow = 1900000000;

class WipeSchedulerTest : public ShutdownFixture {
  protected:
    void SetUp() override {
        ShutdownFixture::SetUp();
        install_peers();
        state->manage<ServerStopper>(std::make_shared<sm::StopPaths>(app));
        state->manage<LaunchOptionsFile>(std::make_shared<commands::CmdlineLaunchOptions>());
        // The restart after a wipe launches the fake as the start path would, with its marker.
        auto starter = std::make_shared<StandInServerControl>();
        starter->start = [this](std::string uuid) -> awaitable<Status> {
            for (auto& s : servers_)
                if (s.uuid == uuid)
                    co_await blocking([&s] {
                        if (s.fake->running()) (void)s.fake->wait_for_exit(std::chrono::seconds(5));
                        launch(s);
                    });
            co_return Status{};
        };
        state->manage<ServerStarter>(starter);
        wipe = std::make_shared<ServerWipeSchedulerService>(app, state->get<database::DatabaseManager>(),
                                                            *state->get<MarkerManager>());
        wipe->clock = Clock::seconds([this] { return now.load(); });
        wipe->timings.second = std::chrono::milliseconds(20);
        state->manage<ServerWipeSchedulerService>(wipe);
        for (auto e : {"wipe_started", "wipe_progress", "wipe_completed", "wipe_failed"}) capture(e);
    }

    static Json wipe_logs_and_saves() {
        return {{"wipe_logs", true},        {"wipe_saved_arks", true}, {"wipe_cluster", false},
                {"wipe_save_games", false}, {"wipe_crashes", false},   {"database_wipes", Json::array()}};
    }
    // A schedule of the server made through the router; its id.
    std::int64_t schedule(const Server& s, const std::string& type, const std::string& value,
                          bool auto_restart, std::optional<std::string> map = std::nullopt,
                          Json options = wipe_logs_and_saves()) {
        Json args{{"profile_uuid", s.uuid},
                  {"schedule_type", type},
                  {"schedule_value", value},
                  {"wipe_options", std::move(options)},
                  {"auto_restart", auto_restart},
                  {"backup_before_wipe", false},
                  {"change_map_after_wipe", map.has_value()}};
        if (map) args["map_after_wipe"] = *map;
        return call_ok("create_server_wipe_schedule", args)["id"].get<std::int64_t>();
    }
    static std::int64_t one_time_in_the_past(WipeSchedulerTest& t, const Server& s, bool auto_restart,
                                             std::optional<std::string> map = std::nullopt) {
        return t.schedule(s, "one_time", R"({"datetime":"2020-01-01T00:00:00Z"})", auto_restart,
                          std::move(map));
    }

    // A save in the server's folders, which a wipe empties.
    static std::filesystem::path put_save(const Server& s) {
        auto file = s.fake->install() / "ShooterGame" / "Saved" / "SavedArks" / "TheIsland.ark";
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << "world";
        return file;
    }
    bool wipe_active(const Server& s) {
        return MarkerManager::is_marked(state->get<MarkerManager>()->wipe_active, s.uuid);
    }
    std::optional<std::string> active_shutdown_of(const Server& s) {
        auto g = sm::shutdown_sessions(app).lock();
        for (const auto& [id, session] : **g)
            if (session.is_active && session.profile_uuid == s.uuid) return id;
        return std::nullopt;
    }
    std::vector<std::string> progress_messages() {
        std::vector<std::string> out;
        for (const auto& e : events("wipe_progress")) out.push_back(e["current_message"].get<std::string>());
        return out;
    }
    std::vector<std::uint32_t> progress_values() {
        std::vector<std::uint32_t> out;
        for (const auto& e : events("wipe_progress"))
            out.push_back(e["progress_percentage"].get<std::uint32_t>());
        return out;
    }

    std::atomic<std::int64_t> now{kWipeSchedNow};
    std::shared_ptr<ServerWipeSchedulerService> wipe;
};

TEST_F(WipeSchedulerTest, OfflineServerIsWipedInOnePassItsMapChangedAndTheOneTimeScheduleSwitchedOff) {
    auto& s = add_server("offline");
    const auto save = put_save(s);
    exec(
        "INSERT INTO map_database (map_id, label, mod_id) VALUES ('OldMap_WP', 'Old', '111, 222'), "
        "('NewMap_WP', 'New', '333')");
    s.fake->write_launch_arguments({{"mods", "111,999, 222"}}, "OldMap_WP");
    const auto id = one_time_in_the_past(*this, s, false, "NewMap_WP");

    auto pass = block_on(wipe->process_scheduled_wipes());
    ASSERT_TRUE(pass.ok()) << pass.error();

    auto started = events("wipe_started");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0]["current_stage"], "preparing_shutdown");
    EXPECT_EQ(started[0]["progress_percentage"], 0);
    EXPECT_EQ(started[0]["current_message"], "Starting wipe...");
    auto messages = progress_messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front(), "Server is offline, proceeding to file deletion...");
    auto values = progress_values();
    EXPECT_EQ(values.back(), 100u);
    EXPECT_NE(std::find(values.begin(), values.end(), 20u), values.end());
    auto completed = events("wipe_completed");
    ASSERT_EQ(completed.size(), 1u);
    EXPECT_EQ(completed[0]["current_stage"], "completed");
    EXPECT_TRUE(events("wipe_failed").empty());

    EXPECT_FALSE(std::filesystem::exists(save));
    EXPECT_FALSE(wipe_active(s));
    EXPECT_EQ(sql("SELECT enabled || ',' || last_run_at FROM server_wipe_schedules WHERE id = " +
                  std::to_string(id)),
              "0," + std::to_string(kWipeSchedNow));
    auto args = Json::parse(std::ifstream(s.fake->config_dir() / "CommandLineArgs.json"));
    EXPECT_EQ(args["map_argument"], "NewMap_WP");
    EXPECT_EQ(args["arguments"]["mods"], "999,333");

    // Switched off, it runs no more.
    ASSERT_TRUE(block_on(wipe->process_scheduled_wipes()).ok());
    EXPECT_EQ(events("wipe_started").size(), 1u);
}

TEST_F(WipeSchedulerTest, RunningServerIsShutDownOverRconWipedAndStartedAgain) {
    use_timing(fast_timing(60));
    store_settings(0, false);
    auto& s = add_server("running");
    start(s);
    const auto save = put_save(s);
    const auto first_pid = s.fake->pid();
    one_time_in_the_past(*this, s, true);

    vam::test::LogCapture log(wipe_operations::kLogModule);
    auto pass = block_on(wipe->process_scheduled_wipes());
    ASSERT_TRUE(pass.ok()) << pass.error();

    EXPECT_TRUE(log.contains("timeout: 420s = 0min countdown + 420s buffer"))
        << ::testing::PrintToString(log.lines());
    EXPECT_TRUE(count_of(in_game(*s.fake), "DoExit") >= 1) << ::testing::PrintToString(in_game(*s.fake));
    EXPECT_FALSE(std::filesystem::exists(save));
    auto messages = progress_messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Graceful server shutdown in progress..."),
              messages.end());
    auto restarting = std::find(messages.begin(), messages.end(), "Wipe completed, restarting server...");
    ASSERT_NE(restarting, messages.end());
    EXPECT_EQ(progress_values()[restarting - messages.begin()], 95u);
    ASSERT_EQ(events("wipe_completed").size(), 1u);
    EXPECT_EQ(events("wipe_completed")[0]["current_stage"], "completed");
    // Started again: a new process carrying the profile's marker.
    EXPECT_TRUE(eventually([&] {
        auto pid = sm::find_server_pid(s.tracking_id, sm::take_game_process_snapshot());
        return pid && static_cast<std::int64_t>(*pid) != first_pid;
    }));
    EXPECT_FALSE(wipe_active(s));
}

TEST_F(WipeSchedulerTest, CancelledShutdownFailsTheRunLeavesTheFilesAndMovesTheScheduleOn) {
    use_timing(fast_timing(1));
    store_settings(10, false);
    auto& s = add_server("reprieve");
    start(s);
    const auto save = put_save(s);
    const auto id = schedule(s, "interval", R"({"interval":1,"unit":"hours"})", true);
    exec("UPDATE server_wipe_schedules SET next_run_at = 1 WHERE id = " + std::to_string(id));

    auto pass = std::async(std::launch::async, [&] { return block_on(wipe->process_scheduled_wipes()); });
    ASSERT_TRUE(eventually([&] { return active_shutdown_of(s).has_value(); }));
    EXPECT_TRUE(wipe_active(s));
    call_ok("cancel_graceful_shutdown", {{"sessionId", *active_shutdown_of(s)}});
    ASSERT_TRUE(pass.get().ok());

    const std::string text = "Shutdown failed: Graceful shutdown was cancelled by user";
    EXPECT_EQ(
        sql("SELECT current_stage || '|' || error_message || '|' || is_active FROM server_wipe_sessions"),
        "failed|" + text + "|0");
    EXPECT_EQ(event_texts("wipe_failed"), std::vector<std::string>{Json(text).dump()});
    EXPECT_TRUE(std::filesystem::exists(save));
    EXPECT_FALSE(wipe_active(s));
    EXPECT_EQ(sql("SELECT next_run_at FROM server_wipe_schedules WHERE id = " + std::to_string(id)),
              std::to_string(kWipeSchedNow + 3600));

    // The operator's cancel holds: the next pass begins no new countdown.
    ASSERT_TRUE(block_on(wipe->process_scheduled_wipes()).ok());
    EXPECT_FALSE(active_shutdown_of(s));
    EXPECT_EQ(sql("SELECT COUNT(*) FROM server_wipe_sessions"), "1");
}

TEST_F(WipeSchedulerTest, ConfirmedSessionIsWipedWhenItsServerIsStoppedAndFailedWhenItRuns) {
    auto& stopped = add_server("stopped");
    auto& running = add_server("running");
    start(running);
    const auto stopped_save = put_save(stopped);
    const auto running_save = put_save(running);
    for (auto* s : {&stopped, &running}) {
        const auto id = schedule(*s, "interval", R"({"interval":6,"unit":"hours"})", false);
        {
            auto g = db->lock();
            auto inserted = database::insert_wipe_session(**g, s->uuid, id, "Interval Wipe",
                                                          "wipe" + s->name.substr(0, 4),
                                                          wipe_logs_and_saves().dump(), false, kWipeSchedNow);
            ASSERT_TRUE(inserted.ok()) << inserted.error();
        }
        call_ok("confirm_staged_server_wipe", {{"profile_uuid", s->uuid}});
    }

    auto pass = block_on(wipe->process_confirmed_wipes());
    ASSERT_TRUE(pass.ok()) << pass.error();

    const std::string refusal = "Server is running; stop it before confirming the wipe";
    auto row = [&](const Server& s) {
        return sql(
            "SELECT current_stage || '|' || IFNULL(error_message, '') || '|' || is_active FROM "
            "server_wipe_sessions WHERE profile_uuid = '" +
            s.uuid + "'");
    };
    EXPECT_EQ(row(stopped), "completed||0");
    EXPECT_FALSE(std::filesystem::exists(stopped_save));
    EXPECT_EQ(row(running), "failed|" + refusal + "|0");
    EXPECT_TRUE(std::filesystem::exists(running_save));
    EXPECT_EQ(event_texts("wipe_failed"), std::vector<std::string>{Json(refusal).dump()});
    ASSERT_EQ(events("wipe_completed").size(), 1u);
    EXPECT_EQ(events("wipe_completed")[0]["profile_uuid"], stopped.uuid);
    EXPECT_FALSE(wipe_active(stopped));
    EXPECT_FALSE(wipe_active(running));
}

TEST_F(WipeSchedulerTest, ARunWhoseDatabaseWipeFailsStillRestartsCompletesAndMovesTheScheduleOn) {
    auto& s = add_server("partial");
    const auto save = put_save(s);
    // A MySQL server that is not there: its port was free a moment ago.
    asio::io_context io;
    asio::ip::tcp::acceptor probe(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    const int closed_port = probe.local_endpoint().port();
    probe.close();
    auto options = wipe_logs_and_saves();
    options["database_wipes"] = Json::array({Json{{"enabled", true},
                                                  {"host", "127.0.0.1"},
                                                  {"user", "game"},
                                                  {"password", "pw"},
                                                  {"database", "shop"},
                                                  {"port", closed_port},
                                                  {"tables", Json::array({"orders"})}}});
    const auto id = schedule(s, "interval", R"({"interval":6,"unit":"hours"})", true, std::nullopt, options);
    exec("UPDATE server_wipe_schedules SET next_run_at = 1 WHERE id = " + std::to_string(id));

    ASSERT_TRUE(block_on(wipe->process_scheduled_wipes()).ok());

    EXPECT_FALSE(std::filesystem::exists(save));
    EXPECT_EQ(sql("SELECT current_stage || '|' || (error_message LIKE '%shop%') FROM server_wipe_sessions"),
              "completed|1");
    EXPECT_EQ(events("wipe_completed").size(), 1u);
    EXPECT_TRUE(events("wipe_failed").empty());
    EXPECT_EQ(sql("SELECT next_run_at FROM server_wipe_schedules WHERE id = " + std::to_string(id)),
              std::to_string(kWipeSchedNow + 6 * 3600));
    EXPECT_TRUE(eventually(
        [&] { return sm::find_server_pid(s.tracking_id, sm::take_game_process_snapshot()).has_value(); }));
}

TEST_F(WipeSchedulerTest, OneWipePerServerAtATime) {
    auto& s = add_server("busy");
    const auto save = put_save(s);
    const auto id = one_time_in_the_past(*this, s, false);
    ASSERT_TRUE(state->get<MarkerManager>()->mark_wipe_active(s.uuid).ok());
    ServerWipeSchedule row;
    {
        auto g = db->lock();
        row = database::find_wipe_schedule(**g, id).value();
    }
    auto ran = block_on(wipe->execute_scheduled_wipe(row));
    EXPECT_EQ(ran.error(), "A wipe is already running for this server");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM server_wipe_sessions"), "0");
    EXPECT_TRUE(std::filesystem::exists(save));
    // The other wipe's mark is its own.
    EXPECT_TRUE(wipe_active(s));
}

TEST_F(WipeSchedulerTest, AConfirmedSessionWhoseCompletionFailedIsCompletedLaterWithoutDeletingAgain) {
    auto& s = add_server("retried");
    put_save(s);
    const auto id = schedule(s, "interval", R"({"interval":6,"unit":"hours"})", false);
    {
        auto g = db->lock();
        ASSERT_TRUE(database::insert_wipe_session(**g, s.uuid, id, "Interval Wipe", "retr1ed0",
                                                  wipe_logs_and_saves().dump(), false, kWipeSchedNow)
                        .ok());
    }
    call_ok("confirm_staged_server_wipe", {{"profile_uuid", s.uuid}});
    // The session's last writes fail once the deletion is done.
    exec(
        "CREATE TRIGGER wipe_test_no_end BEFORE UPDATE ON server_wipe_sessions WHEN NEW.current_stage = "
        "'completed' BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    auto failed = block_on(wipe->process_confirmed_wipes());
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().rfind("Failed to update session progress: ", 0), 0u) << failed.error();
    EXPECT_EQ(sql("SELECT current_stage FROM server_wipe_sessions"), "deleting");
    EXPECT_FALSE(wipe_active(s));

    // What the server saved since must survive the retry of the completion.
    exec("DROP TRIGGER wipe_test_no_end");
    const auto saved_since = put_save(s);
    ASSERT_TRUE(block_on(wipe->process_confirmed_wipes()).ok());
    EXPECT_EQ(sql("SELECT current_stage || '|' || is_active FROM server_wipe_sessions"), "completed|0");
    EXPECT_TRUE(std::filesystem::exists(saved_since));
    EXPECT_EQ(events("wipe_completed").size(), 1u);
}

TEST_F(WipeSchedulerTest, AStopThenStartWithinOneSleepLeavesOneLoop) {
    vam::test::LogCapture log(wipe_operations::kLogModule);
    auto loops_ended = [&] {
        const auto lines = log.lines();
        return std::count(lines.begin(), lines.end(), "[WIPE] Scheduler loop ended");
    };
    wipe->timings.period = std::chrono::hours(1);
    ASSERT_TRUE(wipe->start().ok());
    EXPECT_EQ(wipe->start().error(), "Wipe scheduler service is already running");
    ASSERT_TRUE(wipe->stop().ok());
    ASSERT_TRUE(wipe->start().ok());
    // The first loop ends in its sleep; the second runs on.
    EXPECT_TRUE(eventually([&] { return loops_ended() == 1; }));
    EXPECT_EQ(call_ok("get_server_wipe_scheduler_status", Json::object())["is_running"], true);
    ASSERT_TRUE(wipe->stop().ok());
    EXPECT_EQ(wipe->stop().error(), "Wipe scheduler service is not running");
    EXPECT_TRUE(eventually([&] { return loops_ended() == 2; }));
}

TEST_F(WipeSchedulerTest, AConfirmationIsCarriedThroughWithoutWaitingForTheNextPeriod) {
    auto& first = add_server("first");
    auto& second = add_server("second");
    for (auto* s : {&first, &second}) {
        const auto id = schedule(*s, "interval", R"({"interval":6,"unit":"hours"})", false);
        auto g = db->lock();
        ASSERT_TRUE(database::insert_wipe_session(**g, s->uuid, id, "Interval Wipe",
                                                  "c0nf" + s->name.substr(0, 4), wipe_logs_and_saves().dump(),
                                                  false, kWipeSchedNow)
                        .ok());
    }
    const auto second_save = put_save(second);
    auto stage_of = [&](const Server& s) {
        return sql("SELECT current_stage FROM server_wipe_sessions WHERE profile_uuid = '" + s.uuid + "'");
    };
    // Longer than the waits below would take with the wake; a wake lost between a pass and its sleep
    // still ends within them.
    wipe->timings.period = std::chrono::seconds(10);
    call_ok("confirm_staged_server_wipe", {{"profile_uuid", first.uuid}});
    ASSERT_TRUE(wipe->start().ok());
    // The first pass has read the sessions once it completes the first one; the second is confirmed
    // after that, and is taken up by the same pass or a wake of the sleep.
    ASSERT_TRUE(eventually([&] { return stage_of(first) == "completed"; }));
    call_ok("confirm_staged_server_wipe", {{"profile_uuid", second.uuid}});
    EXPECT_TRUE(eventually([&] { return stage_of(second) == "completed"; }));
    EXPECT_FALSE(std::filesystem::exists(second_save));
    ASSERT_TRUE(wipe->stop().ok());
}

}  // namespace
}  // namespace vam::testing
