/*
 * Runs server shutdowns through the commands against a fake game server process, and checks the
 * commands that reached the game, the events sent and what the session and the server status say
 * afterwards. A test usually picks the timing and the shutdown settings, adds and starts a server,
 * begins the shutdown and waits for an outcome such as the `shutdown_complete` event. The timing
 * and settings have to be in place before the shutdown begins, and results are read only after
 * waiting, because the countdown runs on in the background. Cancelling and listing are also tried
 * on sessions put in place by hand, for states a real countdown passes too quickly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <regex>
#include <thread>

#include "../support/database_fixture.hpp"
#include "../support/loopback_http.hpp"
#include "model/pipe_events.hpp"
#include "platform/child_process.hpp"
#include "shell/restart_in_place.hpp"

#include "shutdown_fixture.hpp"

namespace vam::testing {
namespace {

using sm::ShutdownStatus;

// Installs the peers for each test; a test may replace one of them afterwards. The two countdown
// helpers belong together: one prepares a server whose countdown lasts, the other begins it and
// returns while it is running.
class GracefulShutdownTest : public ShutdownFixture {
  protected:
    void SetUp() override {
        ShutdownFixture::SetUp();
        install_peers();
    }

    // An Online server whose countdown, once begun, runs ten real minutes: long enough to act on
    // it while it counts down.
    Server& long_countdown_server(const std::string& name) {
        use_timing(fast_timing(1));
        store_settings(10, false);
        // The caller keeps this reference while it adds more servers, so `add_server` must not
        // move the ones it has already handed out.
        auto& s = add_server(name);
        start(s);
        return s;
    }
    // Begins the shutdown and waits for its initial warning.
    std::string begin_counting(const Server& s) {
        // Waiting for the first warning gives the callers a fixed start: one command has reached
        // the game, and whatever they do next adds to that. The check is an EXPECT because a fatal
        // assertion cannot be used in a function that returns a value.
        auto id = begin(s);
        EXPECT_TRUE(eventually([&] { return !in_game(*s.fake).empty(); }));
        return id;
    }

    // A name no other test run uses: the plugin's pipe is named after the profile.
    static std::string unique_name(const std::string& name) {
        // Eight characters of a fresh request id keep the name short but different from run to
        // run.
        return name + "-" + new_request_id().substr(0, 8);
    }
    // Counts the requests of one kind that reached the fake plugin. A line without an `op` counts
    // as an empty one, whereas `channel` is expected on each line.
    static long pipe_ops(const FakeArkServer& fake, const std::string& op) {
        long n = 0;
        for (const auto& l : fake.transcript())
            if (l["channel"] == "pipe" && l.value("op", "") == op) ++n;
        return n;
    }
};

// Ten minutes on a clock that moves by the countdown's own ticks: every warning at its crossing,
// then save and exit.
TEST_F(GracefulShutdownTest, TenMinuteCountdownWarnsAtEachCrossingThenSavesAndExits) {
    // The timer of 10 minutes set below is 600 seconds, so the countdown makes 600 steps.
    use_timing(stepped_timing(600));
    store_settings(10, true);
    auto& s = add_server("island");
    start(s);
    auto id = begin(s);
    // `rfind` with position 0 looks only at the start of the string: the session id has to begin
    // with the profile's uuid and an underscore.
    EXPECT_EQ(id.rfind(s.uuid + "_", 0), 0u);
    EXPECT_EQ(status(s.tracking_id), ServerStatus::Stopping);
    // The user's wish to shut down is noted with the crash service at the start, while the server
    // is still up.
    EXPECT_TRUE(crash_service->entry(s.uuid)->user_shutdown_at.has_value());

    // Its 600 ticks take as long as the machine needs for them.
    ASSERT_TRUE(
        eventually([&] { return !event_texts("shutdown_complete").empty(); }, std::chrono::seconds(180)));
    // The event carries the bare session id, not an object.
    EXPECT_EQ(events("shutdown_complete").front(), Json(id));
    auto commands = in_game(*s.fake);
    const std::vector<std::string> patterns = {
        R"(ServerChat Down in 10 minutes\.\nReason: patch day)",
        R"(ServerChat Down in 7 minutes 30 seconds\.\nReason: patch day)",
        R"(ServerChat Down in 5 minutes\.\nReason: patch day)",
        R"(ServerChat Down in 2 minutes 30 seconds\.\nReason: patch day)",
        R"(ServerChat Down in 1 minute\.\nReason: patch day)",
        R"(ServerChat Last minute: 1 minute\nReason: patch day)",
        R"(ServerChat Now: 10 seconds Reason: patch day)",
        R"(ServerChat Saving the world \{time\})",
        "SaveWorld",
        "DoExit",
    };
    // The first five warnings fall at 600, 450, 300, 150 and 60 seconds left, which is 100, 75,
    // 50, 25 and 10 percent of the whole. Two messages are sent at one minute, the percentage
    // warning and the one for the last minute, and one more at 10 seconds.
    expect_commands(commands, patterns);
    // Players were online: the countdown was counted down, never cut short.
    EXPECT_GT(count_of(s.fake->commands(), "ListPlayers"), 5);

    // A completed session can still be read; only `is_active` has gone false.
    auto done = session(id);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->shutdown_status, ShutdownStatus::Completed);
    EXPECT_FALSE(done->is_active);
    EXPECT_EQ(done->last_player_count, 1u);
    EXPECT_EQ(done->messages_sent.back(), "Server shutdown completed");
    EXPECT_EQ(done->messages_sent.size(), 10u);  // 7 warnings, then the three of the final phase

    // One push at each second of the countdown, then those of the shutdown phase.
    auto progress = events("shutdown_progress");
    // The pushes of the shutdown phase are left out, since they no longer count down.
    std::vector<std::uint64_t> counted, expected;
    for (const auto& p : progress)
        if (p["session"]["shutdown_status"] == "Countdown")
            counted.push_back(p["session"]["remaining_seconds"].get<std::uint64_t>());
    // The test compares before it decrements, so the values run from 599 down to 0: 600 pushes,
    // with none for the full 600.
    for (std::uint64_t left = 600; left-- > 0;) expected.push_back(left);
    // Comparing the whole list shows that no second was skipped, repeated or pushed out of order.
    EXPECT_EQ(counted, expected);
    // Starting below zero lets the first push stand at 0 percent.
    double last = -1;
    for (const auto& p : progress) {
        double pct = p["progress_percentage"].get<double>();
        EXPECT_GE(pct, last);
        last = pct;
    }
    EXPECT_EQ(last, 100.0);
    // The last push still shows the phase before completion; the end itself is told by
    // `shutdown_complete`.
    EXPECT_EQ(progress.back()["session"]["shutdown_status"], "Shutting");
    // The status may follow the event a little later, so it is waited for and not read at once.
    EXPECT_TRUE(becomes(s.tracking_id, ServerStatus::Offline));
}

// No countdown at all: the warning shows 0 seconds and the final phase follows at the first tick.
TEST_F(GracefulShutdownTest, ZeroMinuteTimerWarnsOnceThenSavesAndExits) {
    use_timing(fast_timing(1));
    store_settings(0, true);
    auto& s = add_server("instant");
    start(s);
    // With no reason given, the warning below ends after its first sentence and has no "Reason:"
    // line.
    auto id = begin(s, false, std::nullopt);
    auto started = session(id);
    ASSERT_TRUE(started);
    EXPECT_EQ(started->total_duration_seconds, 0u);
    ASSERT_TRUE(eventually([&] { return !event_texts("shutdown_complete").empty(); }));
    auto commands = in_game(*s.fake);
    // What comes between the warning and the save is left open, so the save and the exit are
    // looked up from the end. The fatal check keeps the index `size() - 2` in range.
    ASSERT_GE(commands.size(), 3u) << ::testing::PrintToString(commands);
    EXPECT_EQ(commands.front(), "ServerChat Down in 0 seconds.");
    EXPECT_EQ(commands[commands.size() - 2], "SaveWorld");
    EXPECT_EQ(commands.back(), "DoExit");
    EXPECT_EQ(session(id)->shutdown_status, ShutdownStatus::Completed);
}

// Uses the same settings as the ten-minute test, but nobody is online, so the first player check
// cuts the countdown short.
TEST_F(GracefulShutdownTest, NobodyOnlineAtThePlayerCheckEndsTheCountdownEarly) {
    use_timing(stepped_timing(60));
    store_settings(10, true);
    auto& s = add_server("empty", {{"players", nlohmann::json::array()}});
    start(s);
    auto id = begin(s, false, std::nullopt);
    ASSERT_TRUE(eventually([&] { return !event_texts("shutdown_complete").empty(); }));
    auto commands = in_game(*s.fake);
    // A countdown that had got as far as 7 minutes 30 seconds would have sent another warning and
    // made this five.
    ASSERT_EQ(commands.size(), 4u) << ::testing::PrintToString(commands);
    EXPECT_EQ(commands[0], "ServerChat Down in 10 minutes.");
    EXPECT_EQ(commands[2], "SaveWorld");
    EXPECT_EQ(commands[3], "DoExit");
    auto done = session(id);
    EXPECT_TRUE(done->force_immediate_shutdown);
    // The time left is set to 0 although most of it never passed.
    EXPECT_EQ(done->remaining_seconds, 0u);
    // The message is searched for because the final phase adds its own after it.
    EXPECT_NE(std::find(done->messages_sent.begin(), done->messages_sent.end(),
                        "No players online - triggering immediate shutdown"),
              done->messages_sent.end());
}

// The scheduled commands of the countdown are asked at every tick, and once more, flagged, before
// an empty server ends it early; the following final tick reports the whole countdown.
TEST_F(GracefulShutdownTest, EveryTickAndTheEarlyEndAskForTheScheduledCommands) {
    struct Call {
        std::string uuid, session;
        float progress;
        bool early;
    };
    // The peer is called from the countdown while the test waits, so the list needs a lock. The
    // lambda refers to these locals, so the test must not return while the countdown can still
    // call it.
    std::mutex m;
    std::vector<Call> calls;
    // Replaced before the shutdown begins, so that the first tick is recorded too.
    state->get<sm::ShutdownPeers>()->shutdown_progress = [&](ipc::AppHandle, std::string uuid,
                                                             std::string session, float progress,
                                                             bool early) -> awaitable<Status> {
        // No `co_await` happens while the lock is held, so the coroutine is never suspended with
        // it.
        std::lock_guard l(m);
        calls.push_back({uuid, session, progress, early});
        co_return Status{};
    };
    use_timing(fast_timing(60));
    store_settings(10, true);
    auto& s = add_server("asked", {{"players", nlohmann::json::array()}});
    start(s);
    auto id = begin(s, false, std::nullopt);
    ASSERT_TRUE(eventually([&] { return !event_texts("shutdown_complete").empty(); }));
    std::lock_guard l(m);
    ASSERT_GE(calls.size(), 2u);
    std::size_t early = 0;
    for (const auto& c : calls) {
        EXPECT_EQ(c.uuid, s.uuid);
        EXPECT_EQ(c.session, id);
        // A bool adds 0 or 1, so this counts the flagged calls.
        early += c.early;
    }
    EXPECT_EQ(early, 1u);
    // The expected end, read backwards: an unflagged call at 100 percent, and just before it the
    // flagged one, which still reports less than 100.
    EXPECT_FALSE(calls.back().early);
    EXPECT_EQ(calls.back().progress, 100.0f);
    EXPECT_LT(calls[calls.size() - 2].progress, 100.0f);
    EXPECT_TRUE(calls[calls.size() - 2].early);
}

// With the plugin configured for the profile, the countdown counts the players it lists.
TEST_F(GracefulShutdownTest, CountdownCountsPlayersOverThePlugin) {
    use_timing(fast_timing(60));
    store_settings(10, true);
    auto& s = add_server(unique_name("plugged"), {{"players", nlohmann::json::array()}});
    // The plugin is set up before the start, and its pipe is waited for before the shutdown
    // begins. If the pipe came later, a player check could fall back to RCON and the count of zero
    // `ListPlayers` would fail.
    s.fake->install_plugin(s.uuid, "token-plugged");
    start(s);
    ASSERT_TRUE(s.fake->wait_for_plugin_pipe(std::chrono::seconds(10)));
    auto id = begin(s, false, std::nullopt);
    ASSERT_TRUE(eventually([&] { return !event_texts("shutdown_complete").empty(); }));
    EXPECT_TRUE(session(id)->force_immediate_shutdown);
    // The empty list that ended the countdown came over the pipe, and RCON was not asked at all.
    EXPECT_GE(pipe_ops(*s.fake, "players"), 1);
    EXPECT_EQ(count_of(s.fake->commands(), "ListPlayers"), 0);
}

// The plugin first; RCON when the plugin fails or is configured for another server.
TEST_F(GracefulShutdownTest, PlayerCountFallsBackToRconWhenThePluginCannotAnswer) {
    const nlohmann::json two = {{{"name", "Alice"}, {"id", "1"}}, {{"name", "Bob"}, {"id", "2"}}};
    // `own_config` says whether the plugin's configuration names this server, `over_plugin`
    // whether its answer is the one used. They differ in the refusing case: the plugin is asked,
    // fails, and RCON has to answer.
    struct Case {
        const char* name;
        nlohmann::json knobs;
        bool own_config;
        bool over_plugin;
    };
    for (const auto& c : {Case{"answering", {{"players", two}}, true, true},
                          Case{"refusing", {{"players", two}, {"plugin_fail", true}}, true, false},
                          Case{"foreign", {{"players", two}}, false, false}}) {
        SCOPED_TRACE(c.name);
        auto& s = add_server(unique_name(c.name), c.knobs);
        s.fake->install_plugin(c.own_config ? s.uuid : s.uuid + "-other", "token-1");
        start(s);
        ASSERT_TRUE(s.fake->wait_for_plugin_pipe(std::chrono::seconds(10)));
        // Asks the peer directly, without a shutdown, so exactly one count is made and the
        // requests can be compared as exact numbers.
        auto count = block_on(sm::shutdown_peers(app).count_players(s.fake->install_path(), s.uuid));
        ASSERT_TRUE(count.ok()) << count.error();
        EXPECT_EQ(*count, 2u);
        // Pipe and RCON requests per case: answering 1 and 0, refusing 1 and 1, foreign 0 and 1. A
        // plugin configured for another server is not even asked.
        EXPECT_EQ(pipe_ops(*s.fake, "players"), c.own_config ? 1 : 0);
        EXPECT_EQ(count_of(s.fake->commands(), "ListPlayers"), c.over_plugin ? 0 : 1);
    }
}

TEST_F(GracefulShutdownTest, RestartOnCompleteBringsTheServerBack) {
    use_timing(fast_timing(60));
    store_settings(1, false);
    auto& s = add_server("phoenix");
    start(s);
    // Taken before the shutdown, because the fake reports the new process once it has been started
    // again.
    auto first_pid = s.fake->pid();
    begin(s, true);
    // Both conditions have to hold at the same moment: a start was made and the server is Online
    // again.
    ASSERT_TRUE(eventually([&] { return starts() == 1 && status(s.tracking_id) == ServerStatus::Online; }));
    EXPECT_TRUE(process_alive(s.fake->pid()));
    EXPECT_NE(s.fake->pid(), first_pid);
    // The start sequence finds the marker and takes the restart for a wanted one.
    EXPECT_TRUE(MarkerManager::is_marked(state->get<MarkerManager>()->pending_restart, s.uuid));
    EXPECT_TRUE(event_texts("restart_failed").empty());
}

// The fake receives `DoExit` but keeps running, so only force ends it.
TEST_F(GracefulShutdownTest, ServerIgnoringTheExitIsTerminatedAfterTheChecks) {
    use_timing(fast_timing(60, 3));
    store_settings(1, false);
    auto& s = add_server("stubborn", {{"exit_on_doexit", false}});
    start(s);
    auto id = begin(s);
    ASSERT_TRUE(eventually([&] { return !event_texts("shutdown_complete").empty(); }));
    EXPECT_FALSE(process_alive(s.fake->pid()));
    auto done = session(id);
    EXPECT_EQ(done->shutdown_status, ShutdownStatus::Completed);
    // The session counts as completed all the same; its last message is what tells a forced end
    // from a normal one.
    EXPECT_EQ(done->messages_sent.back(), "Shutdown timeout reached - process force terminated");
    EXPECT_EQ(in_game(*s.fake).back(), "DoExit");
}

// The plugin framework's loader and the server it started both carry the marker: both are ended.
TEST_F(GracefulShutdownTest, LoaderAndServerIgnoringTheExitAreBothTerminated) {
    use_timing(fast_timing(60, 3));
    store_settings(1, false);
    auto& s = add_server("loaded", {{"exit_on_doexit", false}});
    // The loader is the fake server's own program copied under the loader's name. Its
    // `loader-start` line in the transcript gives its own pid and that of the server it started.
    auto loader_exe = s.fake->win64_dir() / "AsaApiLoader.exe";
    std::filesystem::copy_file(std::filesystem::path(VAM_FAKES_DIR) / "ark_server", loader_exe);
    // The server is registered by hand because the test starts the process itself and does not use
    // `start`.
    status_service->register_server(s.tracking_id, s.name, s.fake->install_path());
    platform::ChildCommand cmd(loader_exe.string(), {"TheIsland_WP?listen", "-as" + s.tracking_id});
    cmd.working_dir = s.fake->win64_dir();
    auto loader = platform::ChildProcess::start(cmd);
    ASSERT_TRUE(loader.ok()) << loader.error();
    ASSERT_TRUE(becomes(s.tracking_id, ServerStatus::Online));
    auto id = begin(s);
    ASSERT_TRUE(eventually([&] { return !event_texts("shutdown_complete").empty(); }));
    // If the transcript had no such line, the -1 would fail the comparison with the real loader's
    // pid below.
    std::int64_t loader_pid = -1, server_pid = -1;
    for (const auto& line : s.fake->transcript())
        if (line["channel"] == "loader-start") {
            loader_pid = line["pid"].get<std::int64_t>();
            server_pid = line["server_pid"].get<std::int64_t>();
        }
    EXPECT_EQ(loader_pid, loader->pid());
    // Ending only one of the two would leave the other running, so both pids are checked.
    EXPECT_FALSE(process_alive(loader_pid));
    EXPECT_FALSE(process_alive(server_pid));
    EXPECT_EQ(session(id)->messages_sent.back(), "Shutdown timeout reached - process force terminated");
    (void)loader->wait(std::chrono::seconds(5));
}

TEST_F(GracefulShutdownTest, ServerThatVanishesDuringTheCountdownEndsTheSessionWithoutSaving) {
    use_timing(fast_timing(20));
    store_settings(10, false);
    auto& s = add_server("crashy");
    start(s);
    auto id = begin(s);
    // One command means the first warning is out and the final phase has not begun, so the server
    // goes away in the middle of the countdown.
    ASSERT_TRUE(eventually([&] { return in_game(*s.fake).size() == 1; }));
    s.fake->stop();
    ASSERT_TRUE(eventually([&] { return !event_texts("shutdown_complete").empty(); }));
    auto done = session(id);
    EXPECT_EQ(done->shutdown_status, ShutdownStatus::Completed);
    EXPECT_EQ(done->messages_sent.back(), "Server appears offline - shutdown complete");
    // The progress jumps to 100 percent, so a page that follows it does not stay at the point
    // where the server vanished.
    EXPECT_EQ(events("shutdown_progress").back()["progress_percentage"], 100.0);
    // Only chat was sent: no save and no exit command went to a server that had gone.
    for (const auto& c : in_game(*s.fake)) EXPECT_EQ(c.rfind("ServerChat", 0), 0u) << c;
}

TEST_F(GracefulShutdownTest, BeginRefusesANegativeTimer) {
    auto& s = add_server("clock");
    start(s);
    // The refusal names the setting and its value, so the user can see which number is wrong.
    store_settings(-5, true);
    auto reply = call("start_graceful_shutdown",
                      {{"profileUuid", s.uuid}, {"restartOnComplete", false}, {"checkForUpdates", false}});
    EXPECT_FALSE(reply.ok);
    EXPECT_NE(reply.body.find("Invalid shutdown timer"), std::string::npos) << reply.body;
    EXPECT_NE(reply.body.find("(shutdown_timer_minutes is -5)"), std::string::npos) << reply.body;
    auto missing =
        call("start_graceful_shutdown",
             {{"profileUuid", "nobody"}, {"restartOnComplete", false}, {"checkForUpdates", false}});
    // With a valid timer the call gets past that check, and the refusal is now about the unknown
    // profile.
    store_settings(5, true);
    missing = call("start_graceful_shutdown",
                   {{"profileUuid", "nobody"}, {"restartOnComplete", false}, {"checkForUpdates", false}});
    // The body is a JSON string, hence the quotes inside the expected text.
    EXPECT_EQ(missing.body, "\"Profile with UUID nobody not found\"");
    // A refused request leaves nothing behind: no session, no change of status and no word to the
    // players.
    EXPECT_TRUE((*sm::shutdown_sessions(app).lock())->empty());
    EXPECT_EQ(status(s.tracking_id), ServerStatus::Online);
    EXPECT_TRUE(in_game(*s.fake).empty());
}

TEST_F(GracefulShutdownTest, RequestsAtTheSameMomentShareOneCountdown) {
    auto& s = long_countdown_server("twice");
    // Sized in advance, so each thread writes to an element of its own without a lock and the
    // vector never reallocates. The ids are read only after all threads have been joined.
    std::vector<std::string> ids(6);
    std::vector<std::thread> threads;
    for (auto& id : ids) threads.emplace_back([&] { id = begin(s); });
    for (auto& t : threads) t.join();
    for (const auto& id : ids) EXPECT_EQ(id, ids.front());
    ASSERT_TRUE(eventually([&] { return !in_game(*s.fake).empty(); }));
    // Gives a second countdown, if one had been started, time to send its own warning.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(in_game(*s.fake).size(), 1u);
    EXPECT_EQ((*sm::shutdown_sessions(app).lock())->size(), 1u);
    // A second request while it runs answers the same session and changes nothing.
    EXPECT_EQ(begin(s, true), ids.front());
    // The later request asked for a restart; the running session keeps the choice it was begun
    // with.
    EXPECT_FALSE(session(ids.front())->restart_on_complete);
}

TEST_F(GracefulShutdownTest, CancelStopsTheCountdownPutsTheServerBackOnlineAndAlerts) {
    auto& s = long_countdown_server("reprieve");
    // The profile's webhooks: Discord fails, which must not keep IFTTT and Make from being told.
    test::LoopbackHttp hooks;
    hooks.answer("/discord", {500});
    // Points the IFTTT calls at the local server, so all three webhooks end up in `hooks`.
    exec("INSERT INTO settings (key, value) VALUES ('alert_ifttt_base_url', '" + hooks.base() + "')");
    exec(
        "INSERT INTO alert_settings (profile_uuid, discord_webhook_url, ifttt_webhook_key, ifttt_event_name, "
        "make_webhook_url, enabled, server_prefix) VALUES ('" +
        s.uuid + "', '" + hooks.url("/discord") + "', 'key1', 'cancelled', '" + hooks.url("/make") +
        "', 1, 'EU')");
    auto id = begin_counting(s);
    // The blanks around the reason are trimmed before it goes to the players and the webhooks.
    EXPECT_EQ(call_ok("cancel_graceful_shutdown", {{"sessionId", id}, {"reason", "  players asked "}}),
              Json());
    EXPECT_EQ(status(s.tracking_id), ServerStatus::Online);
    EXPECT_EQ(events("shutdown_cancelled"), std::vector<Json>{Json(id)});
    // A cancelled session is removed, unlike a completed one, which stays readable.
    EXPECT_FALSE(session(id));
    EXPECT_EQ(call("get_shutdown_progress", {{"sessionId", id}}).body, "\"Session not found\"");

    // Three requests are Discord, IFTTT and Make; the failed answer of the first has not stopped
    // the others.
    ASSERT_TRUE(hooks.wait_for(3));
    auto discord = hooks.requests_to("/discord").at(0).json();
    // The prefix from the alert settings stands before the server's name: "EU" and "reprieve"
    // become "EU - reprieve".
    const auto& embed = discord["embeds"][0];
    EXPECT_EQ(embed["description"],
              "The shutdown of ARK server 'EU - reprieve' has been cancelled and the server remains "
              "online.\n\nReason: players asked");
    EXPECT_FALSE(discord.contains("content"));
    // The path is made of the event name and the key stored for the profile.
    EXPECT_EQ(hooks.requests_to("/trigger/cancelled/with/key/key1").size(), 1u);
    auto make = hooks.requests_to("/make").at(0).json();
    EXPECT_EQ(make["message"], embed["description"]);

    // The countdown sends nothing more; the server keeps running.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    auto commands = in_game(*s.fake);
    // The first warning and the notice of the cancel, with nothing after them.
    ASSERT_EQ(commands.size(), 2u) << ::testing::PrintToString(commands);
    EXPECT_EQ(commands[1], "ServerChat Shutdown cancelled.\nReason: players asked");
    EXPECT_TRUE(process_alive(s.fake->pid()));
    EXPECT_EQ(status(s.tracking_id), ServerStatus::Online);
    // An id nobody has: success, nothing else happens.
    test::LogCapture log("commands::server_management::graceful_shutdown");
    EXPECT_EQ(call_ok("cancel_graceful_shutdown", {{"sessionId", "nobody_1"}}), Json());
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "[SERVER][SHUTDOWN][CANCEL] Cancel requested for session: nobody_1 with reason: None",
                  "[SERVER][SHUTDOWN][CANCEL] Session not found: nobody_1",
                  "[SERVER][SHUTDOWN][CANCEL] No active session found to cancel"}));
    // Still the one event of the real cancel.
    EXPECT_EQ(events("shutdown_cancelled").size(), 1u);
}

// A restart of the manager calls off each countdown as a cancel does, saying why, before it ends
// the program; nothing of the countdowns goes on.
TEST_F(GracefulShutdownTest, ARestartOfTheManagerCallsOffEveryCountdownWithItsReason) {
    auto& first = long_countdown_server("first");
    // The timing and the settings made for the first server apply here too, so both countdowns
    // last ten minutes.
    auto& second = add_server("second");
    start(second);
    const auto first_id = begin_counting(first);
    const auto second_id = begin_counting(second);
    auto restart = std::make_shared<shell::RestartInPlace>();
    // Registered with the state before the commands are called, so that they work on this object
    // and the test can ask it afterwards.
    state->manage(restart);
    // What the pages list before they ask for the restart.
    auto impact = call_ok("get_restart_impact", Json::object()).get<std::vector<std::string>>();
    // The order of the list is left open. Sorted, "first" comes before "second", which is what
    // lets the loop pick the name by index.
    std::sort(impact.begin(), impact.end());
    ASSERT_EQ(impact.size(), 2u) << ::testing::PrintToString(impact);
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_TRUE(std::regex_match(
            impact[i], std::regex((i ? second.name : first.name) +
                                  R"(: the shutdown countdown \(\d+:\d\d left\) is called off, )"
                                  R"(and its players are told why)")))
            << impact[i];

    EXPECT_EQ(call_ok("restart_application", Json::object()), Json());
    ASSERT_TRUE(restart->asked());
    // The events are read without waiting: both countdowns have been called off by the time the
    // command answers.
    auto cancelled = events("shutdown_cancelled");
    // The two cancels may come in either order, so both lists are sorted before they are compared.
    std::sort(cancelled.begin(), cancelled.end());
    auto ids = std::vector<Json>{Json(first_id), Json(second_id)};
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(cancelled, ids);
    for (const auto* s : {&first, &second}) {
        EXPECT_EQ(status(s->tracking_id), ServerStatus::Online) << s->name;
        const auto commands = in_game(*s->fake);
        ASSERT_EQ(commands.size(), 2u) << ::testing::PrintToString(commands);
        // The players get the manager's own reason in place of one typed by a user.
        EXPECT_EQ(commands[1], "ServerChat Shutdown cancelled.\nReason: The Server Manager is restarting");
    }
    EXPECT_FALSE(session(first_id));
    EXPECT_FALSE(session(second_id));
    // With no countdown left, a restart has nothing more to announce.
    EXPECT_EQ(call_ok("get_restart_impact", Json::object()), Json::array());
}

TEST_F(GracefulShutdownTest, CancelRefusesSessionsPastTheirCountdownOrWithoutAServer) {
    auto& s = add_server("late");
    start(s);
    // The status is set by hand to match the sessions put in place below, as no real shutdown was
    // begun.
    ASSERT_TRUE(status_service->update_status(s.tracking_id, ServerStatus::Stopping).ok());
    put_session("a_1", s, ShutdownStatus::Completed, false);
    put_session("b_1", s, ShutdownStatus::Shutting, true);
    // One session is finished, the other still active but already in its shutdown phase. Both are
    // refused, and both stay in the list.
    for (auto id : {"a_1", "b_1"}) {
        auto reply = call("cancel_graceful_shutdown", {{"sessionId", id}});
        EXPECT_FALSE(reply.ok);
        EXPECT_NE(reply.body.find("Cannot cancel shutdown: the session is no longer counting down"),
                  std::string::npos)
            << reply.body;
        EXPECT_TRUE(session(id));
    }
    put_session("c_1", s, ShutdownStatus::Countdown, true);
    // This session is still counting down, so the refusal can only come from the missing process.
    s.fake->stop();
    auto reply = call("cancel_graceful_shutdown", {{"sessionId", "c_1"}});
    EXPECT_EQ(reply.body, "\"Cannot cancel shutdown: the server process is no longer running\"");
    // A refused cancel must not claim that a stopped server is back online.
    EXPECT_NE(status(s.tracking_id), ServerStatus::Online);
    EXPECT_TRUE(event_texts("shutdown_cancelled").empty());
}

TEST_F(GracefulShutdownTest, CancelThatFailsAfterRemovingTheSessionRestoresTheStatus) {
    auto& s = long_countdown_server("broken");
    auto id = begin_counting(s);
    // Without this table the cancel fails partway, after the session has been taken out.
    exec("DROP TABLE settings");
    auto reply = call("cancel_graceful_shutdown", {{"sessionId", id}});
    EXPECT_FALSE(reply.ok);
    // The caller gets an error, yet the session is gone, the status is Online and the event was
    // sent: the server is not left as Stopping with no countdown behind it.
    EXPECT_FALSE(session(id));
    EXPECT_EQ(status(s.tracking_id), ServerStatus::Online);
    EXPECT_EQ(events("shutdown_cancelled"), std::vector<Json>{Json(id)});
}

TEST_F(GracefulShutdownTest, ActiveSessionsListingFinishesOrphansOnce) {
    use_timing(fast_timing(20));
    auto& alive = add_server("alive");
    auto& gone = add_server("gone");
    start(alive);
    start(gone);
    // Three cases for the listing: a countdown whose server runs, one whose server is about to be
    // stopped and which asks for a restart, and a session already completed.
    put_session("alive_1", alive, ShutdownStatus::Countdown, true);
    put_session("gone_1", gone, ShutdownStatus::Countdown, true, true);
    put_session("done_1", gone, ShutdownStatus::Completed, false);
    gone.fake->stop();

    auto listed = call_ok("get_active_shutdown_sessions", Json::object());
    // Only the countdown with a running server is listed; the orphan is finished by this very
    // call.
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["profile_uuid"], alive.uuid);
    EXPECT_EQ(events("shutdown_complete"), std::vector<Json>{Json("gone_1")});
    EXPECT_EQ(status(gone.tracking_id), ServerStatus::Offline);
    // The orphan is removed once it has been reported, while the session completed earlier stays,
    // although its server is gone too.
    EXPECT_FALSE(session("gone_1"));
    EXPECT_TRUE(session("done_1"));
    // A second call finds nothing more to finish.
    EXPECT_EQ(call_ok("get_active_shutdown_sessions", Json::object()).size(), 1u);
    // Finished once, the orphan is not reported again by the second listing.
    EXPECT_EQ(events("shutdown_complete").size(), 1u);
    // The orphan asked for a restart: the server comes back.
    ASSERT_TRUE(eventually([&] { return starts() == 1 && gone.fake->running(); }));
    // The other server is untouched by all this.
    EXPECT_EQ(status(alive.tracking_id), ServerStatus::Online);
}

// The pages list the sessions while a countdown's server goes down: its own exit watch ends the
// session, which stays readable as completed and is reported once. Taken as an orphan, it was
// removed under the watch, and a page that read it then found no session and no end.
TEST_F(GracefulShutdownTest, ListingWhileTheServerExitsLeavesTheSessionToItsCountdown) {
    use_timing(fast_timing(1));
    // A timer of 0 goes almost straight to the exit, so the listings fall into the time when the
    // server goes down.
    store_settings(0, false);
    auto& s = add_server("listed");
    start(s);
    auto id = begin(s, false, std::nullopt);
    bool removed = false;
    // Listed as the pages list them, only far more often, until the session has ended.
    ASSERT_TRUE(eventually(
        [&] {
            (void)call_ok("get_active_shutdown_sessions", Json::object());
            auto now = session(id);
            // Once set, the flag stays set. The wait also ends when the session is missing, so a
            // removal shows up in the check below and not as a timeout.
            removed = removed || !now;
            return !now || !now->is_active;
        },
        std::chrono::seconds(60)));
    EXPECT_FALSE(removed);
    auto done = session(id);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->shutdown_status, ShutdownStatus::Completed);
    EXPECT_EQ(done->messages_sent.back(), "Server shutdown completed");
    // The countdown reports the end once it has written it: wait for the report, then count it.
    EXPECT_TRUE(eventually([&] { return !events("shutdown_complete").empty(); }));
    // Exactly one report: neither the listings nor the countdown added a second.
    EXPECT_EQ(events("shutdown_complete"), std::vector<Json>{Json(id)});
}

}  // namespace
}  // namespace vam::testing
