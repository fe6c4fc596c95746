// Server process control end to end: the fake game server in a temporary installation, started by
// the manager through its run.cmd, watched by the real status service, stopped, shut down and
// killed through the page commands.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>

#include <future>
#include <random>
#include <thread>

#include "../support/eventually.hpp"
#include "commands/server_management/bulk_start.hpp"
#include "commands/server_management/immediate_shutdown.hpp"
#include "commands/server_management/log_backup.hpp"
#include "main/command_table.hpp"
#include "platform/server_process.hpp"
#include "rcon_fixture.hpp"
#include "services/crash_detection_service.hpp"
#include "services/discord/actions.hpp"
#include "services/local_bridge_client.hpp"
#include "services/local_bridge_config.hpp"
#include "services/server_resource_monitor.hpp"
#include "services/server_status_service.hpp"
#include "utils/install_paths.hpp"
#include "utils/process_match.hpp"

namespace vam::testing {
namespace {

using namespace std::chrono_literals;
namespace sm = vam::commands::server_management;

std::string random_hex32() {
    std::random_device rd;
    std::mt19937_64 gen((std::uint64_t(rd()) << 32) ^ rd());
    char buf[40];
    std::snprintf(buf, sizeof buf, "%016llx%016llx", (unsigned long long)gen(), (unsigned long long)gen());
    return buf;
}

struct Server {
    std::unique_ptr<FakeArkServer> fake;
    std::string uuid, name, tracking_id;
};

class ProcessControl : public RconFixture {
  protected:
    void SetUp() override {
        RconFixture::SetUp();
        capture("server-status-changed");
        state->manage<MarkerManager>(markers);
        state->manage<CrashDetectionService>(crash);
        status = std::make_shared<ServerStatusService>(app, *markers, nullptr);
        status->period = 200ms;
        status->first_detection_delay = 0ms;
        state->manage<ServerStatusService>(status);
        spawn(status->run_monitor_loop(), "test monitor loop");
    }
    void TearDown() override {
        status->stop();
        // Servers the manager started are nobody's children here: end them by their marker.
        for (const auto& s : servers_)
            for (int i = 0; i < 5; ++i) {
                auto pid = sm::find_server_pid(s->tracking_id, sm::take_game_process_snapshot());
                if (!pid) break;
                platform::force_kill_process(*pid);
                std::this_thread::sleep_for(50ms);
            }
        servers_.clear();
        RconFixture::TearDown();
    }

    Server& add_server(const std::string& name, const std::string& priority = "",
                       const std::string& cores = "", nlohmann::json knobs = {{"startup_delay_ms", 50}}) {
        auto s = std::make_unique<Server>();
        s->fake = std::make_unique<FakeArkServer>("proc");
        s->fake->write_control(knobs);
        // A game port of its own: a start refuses ports that another running profile uses.
        s->fake->write_launch_arguments({{"Port", std::to_string(7777 + 2 * servers_.size())}});
        // The manager copies the staged settings over the active ones at every start.
        const auto active = s->fake->config_dir() / "WindowsServer" / "GameUserSettings.ini";
        std::filesystem::create_directories(utils::staging_configs_dir(s->fake->install()));
        std::filesystem::copy_file(active,
                                   utils::staging_configs_dir(s->fake->install()) / "GameUserSettings.ini");
        s->uuid = "uuid-" + random_hex32().substr(0, 12);
        s->name = name;
        s->tracking_id = random_hex32();
        add_profile(s->uuid, name, s->fake->install_path(), s->tracking_id);
        if (!priority.empty())
            exec("UPDATE profiles SET process_priority = '" + priority + "' WHERE uuid = '" + s->uuid + "'");
        if (!cores.empty())
            exec("UPDATE profiles SET cpu_affinity_cores = '" + cores + "' WHERE uuid = '" + s->uuid + "'");
        status->register_server(s->tracking_id, name, s->fake->install_path());
        crash->watch(s->uuid, s->tracking_id, name, s->fake->install_path());
        servers_.push_back(std::move(s));
        return *servers_.back();
    }

    std::optional<ServerStatus> status_of(const Server& s) { return status->get_status(s.tracking_id); }
    bool reaches(const Server& s, ServerStatus want, std::chrono::milliseconds limit = 20s) {
        return eventually([&] { return status_of(s) == want; }, limit);
    }
    std::optional<std::uint32_t> pid_of(const Server& s) {
        return sm::find_server_pid(s.tracking_id, sm::take_game_process_snapshot());
    }
    // This server's status changes as pushed: "old>new".
    std::vector<std::string> changes(const Server& s) {
        std::vector<std::string> out;
        for (const auto& e : events("server-status-changed"))
            if (e["tracking_id"] == s.tracking_id)
                out.push_back(e["old_status"].get<std::string>() + ">" + e["new_status"].get<std::string>());
        return out;
    }
    std::string error_of(const std::string& command, Json args) {
        auto reply = call(command, std::move(args));
        EXPECT_FALSE(reply.ok) << reply.body;
        return json_parse_value(reply.body)->get<std::string>();
    }

    std::shared_ptr<MarkerManager> markers = std::make_shared<MarkerManager>();
    std::shared_ptr<CrashDetectionService> crash = std::make_shared<CrashDetectionService>();
    std::shared_ptr<ServerStatusService> status;

  private:
    std::vector<std::unique_ptr<Server>> servers_;
};

bool contains_in_order(const std::vector<std::string>& seq, const std::vector<std::string>& want) {
    std::size_t i = 0;
    for (const auto& s : seq)
        if (i < want.size() && s == want[i]) ++i;
    return i == want.size();
}

TEST_F(ProcessControl, StartRunsTheServerFromRunCmdAndStopKillsIt) {
    auto& s = add_server("Island", "below normal", "1");
    ASSERT_TRUE(reaches(s, ServerStatus::Offline));
    // The log of the previous run, last written an hour ago.
    write_file(s.fake->log_path(), "old run\r\nLog file closed\r\n");
    const auto old_time = std::filesystem::file_time_type::clock::now() - 1h;
    std::filesystem::last_write_time(s.fake->log_path(), old_time);

    EXPECT_EQ(body_ok("start_server", {{"profileUuid", s.uuid}}), "null");
    ASSERT_TRUE(reaches(s, ServerStatus::Online)) << ::testing::PrintToString(changes(s));
    EXPECT_TRUE(contains_in_order(changes(s), {"Offline>Starting", "Starting>Online"}))
        << ::testing::PrintToString(changes(s));

    // The previous log is kept under its time stamp, with its own time.
    std::vector<std::filesystem::path> backups;
    for (const auto& e : std::filesystem::directory_iterator(s.fake->log_path().parent_path()))
        if (e.path().filename().string().rfind("ShooterGame_", 0) == 0) backups.push_back(e.path());
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(std::filesystem::last_write_time(backups[0]), old_time);
    EXPECT_EQ(backups[0].filename().string().size(), std::string("ShooterGame_2025-03-03_140509.log").size());

    EXPECT_EQ(call_ok("is_server_running", {{"trackingId", s.tracking_id}}), true);
    EXPECT_EQ(call_ok("get_server_status", {{"trackingId", s.tracking_id}}), "Online");
    auto pid = pid_of(s);
    ASSERT_TRUE(pid.has_value());
    // The profile's priority and cores, read back from the running process.
    EXPECT_EQ(::getpriority(PRIO_PROCESS, *pid), 10);
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(::sched_getaffinity(static_cast<pid_t>(*pid), sizeof set, &set), 0);
    EXPECT_EQ(CPU_COUNT(&set), 1);
    EXPECT_TRUE(CPU_ISSET(1, &set));
    EXPECT_TRUE(crash->entry(s.uuid)->started_at.has_value());

    EXPECT_EQ(error_of("start_server", {{"profileUuid", s.uuid}}), "Server is already running");

    // The listing and the process info show the fake with its process state; a server of another
    // installation (a marker no profile here has) is not listed.
    FakeArkServer foreign("foreign");
    foreign.start({"-as" + random_hex32()});
    auto listed = call_ok("get_all_running_servers", Json::object());
    bool found = false;
    for (const auto& r : listed) {
        EXPECT_NE(r["exe"], foreign.exe_path().string());
        if (r["pid"] == *pid) {
            found = true;
            EXPECT_EQ(r["name"], "ArkAscendedServer.exe");
            EXPECT_TRUE(r["status"] == "Sleep" || r["status"] == "Run") << r.dump();
            EXPECT_EQ(r["exe"], s.fake->exe_path().string());
        }
    }
    EXPECT_TRUE(found) << listed.dump();
    auto info = body_ok("get_server_process_info", {{"trackingId", s.tracking_id}});
    EXPECT_EQ(
        info.rfind("{\"pid\":" + std::to_string(*pid) + ",\"name\":\"ArkAscendedServer.exe\",\"exe\":", 0),
        0u)
        << info;
    std::string upper = s.tracking_id;
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(body_ok("get_server_process_info", {{"trackingId", upper}}), "null");

    EXPECT_EQ(body_ok("stop_server", {{"trackingId", s.tracking_id}}), "null");
    EXPECT_TRUE(contains_in_order(changes(s), {"Starting>Online", "Online>Stopping", "Stopping>Offline"}))
        << ::testing::PrintToString(changes(s));
    EXPECT_TRUE(crash->entry(s.uuid)->user_shutdown_at.has_value());
    ASSERT_TRUE(eventually([&] { return !pid_of(s); }));
    EXPECT_EQ(error_of("stop_server", {{"trackingId", s.tracking_id}}), "Server process not found");
    EXPECT_EQ(call_ok("get_server_status", {{"trackingId", s.tracking_id}}), "Offline");
}

// A stop, a query or a status command for an id that only begins the server's own, or for a blank
// id, never reaches the running server.
TEST_F(ProcessControl, OnlyTheWholeTrackingIdFindsTheServer) {
    state->manage<ServerResourceMonitor>(std::make_shared<ServerResourceMonitor>());
    auto& s = add_server("Probe");
    ASSERT_EQ(body_ok("start_server", {{"profileUuid", s.uuid}}), "null");
    ASSERT_TRUE(eventually([&] { return pid_of(s).has_value(); }));
    const auto pid = *pid_of(s);

    const std::string prefix = s.tracking_id.substr(0, 8);
    EXPECT_EQ(error_of("stop_server", {{"trackingId", prefix}}), "Server process not found");
    EXPECT_EQ(call_ok("is_server_running", {{"trackingId", prefix}}), false);
    EXPECT_EQ(body_ok("get_server_process_info", {{"trackingId", prefix}}), "null");

    std::size_t refusing = 0;
    for (const auto* entry : command_table().all()) {
        if (std::find(entry->keys.begin(), entry->keys.end(), "trackingId") == entry->keys.end()) continue;
        ++refusing;
        for (const char* blank : {"", " \t"}) {
            const Json args = {{"trackingId", blank}, {"profileName", "Probe"},
                               {"status", "Online"},  {"installPath", "no-such-folder"},
                               {"modId", "1"},        {"modIds", {"1"}}};
            EXPECT_EQ(error_of(entry->name, args), "Tracking ID must not be empty") << entry->name;
        }
    }
    EXPECT_GE(refusing, 13u);
    EXPECT_EQ(pid_of(s), pid);
    EXPECT_EQ(status->get_status(""), std::nullopt);
}

// A game that is not installed: the error names the file that the launch would miss.
TEST_F(ProcessControl, StartNamesTheMissingExecutableOrRunCmd) {
    auto& s = add_server("Bare");
    ASSERT_TRUE(reaches(s, ServerStatus::Offline));
    std::filesystem::remove(s.fake->exe_path());
    EXPECT_EQ(error_of("start_server", {{"profileUuid", s.uuid}}),
              "Server executable not found at " + s.fake->exe_path().string() +
                  ". Please ensure the game is installed for this profile.");
    // A file where the installation folder should be: no run.cmd can be written there.
    std::filesystem::remove_all(s.fake->install());
    write_file(s.fake->install(), "");
    EXPECT_EQ(error_of("start_server", {{"profileUuid", s.uuid}}),
              "run.cmd file not found at " + utils::run_cmd_path(s.fake->install_path()).string() +
                  ". Please ensure the profile is properly configured.");
    EXPECT_FALSE(pid_of(s));
}

// Two profiles on one port would answer each other's RCON: the second start is refused before
// anything launches, whichever of its ports (game, raw, RCON) the running one holds.
TEST_F(ProcessControl, AStartOnAPortOfARunningServerIsRefused) {
    auto& a = add_server("Island");
    auto& b = add_server("Center");
    ASSERT_EQ(body_ok("start_server", {{"profileUuid", a.uuid}}), "null");
    ASSERT_TRUE(reaches(a, ServerStatus::Online));
    const auto staged = utils::staging_configs_dir(b.fake->install()) / "GameUserSettings.ini";
    const std::string own_rcon = test::slurp(staged);
    const std::string a_rcon = std::to_string(a.fake->port());
    const struct {
        std::string port, rcon_lines, clash;
    } cases[] = {
        {"7790", "RCONEnabled=True\r\nRCONPort=" + a_rcon, a_rcon},
        {"7778", "", "7778"},  // its game port on Island's raw port
        {"7776", "", "7777"},  // its raw port on Island's game port
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        b.fake->write_launch_arguments({{"Port", c.port}});
        write_file(staged, c.rcon_lines.empty() ? own_rcon : "[ServerSettings]\r\n" + c.rcon_lines + "\r\n");
        EXPECT_EQ(error_of("start_server", {{"profileUuid", b.uuid}}),
                  "Port " + c.clash + " is already used by the running server Island");
        EXPECT_FALSE(pid_of(b));
        EXPECT_FALSE(std::filesystem::exists(b.fake->transcript_path()));
    }
    // The same RCON port with RCON off binds nothing; free ports start.
    b.fake->write_launch_arguments({{"Port", "7790"}});
    write_file(staged, "[ServerSettings]\r\nRCONEnabled=False\r\nRCONPort=" + a_rcon + "\r\n");
    EXPECT_EQ(body_ok("start_server", {{"profileUuid", b.uuid}}), "null");
    EXPECT_TRUE(eventually([&] { return pid_of(b).has_value(); }));
}

TEST_F(ProcessControl, TwoQuickStartsOfOneProfileLaunchOneServer) {
    auto& s = add_server("Twin");
    ASSERT_TRUE(reaches(s, ServerStatus::Offline));
    const CommandHarness commands(app);
    auto run = [&] { return commands.reply("start_server", Json{{"profileUuid", s.uuid}}).value(); };
    auto a = std::async(std::launch::async, run);
    auto b = std::async(std::launch::async, run);
    auto ra = a.get(), rb = b.get();
    EXPECT_NE(ra.ok, rb.ok) << ra.body << " / " << rb.body;
    EXPECT_EQ(ra.ok ? rb.body : ra.body, "\"Server is already running\"");
    ASSERT_TRUE(reaches(s, ServerStatus::Online));
    std::this_thread::sleep_for(300ms);
    int count = 0;
    for (const auto& p : sm::take_game_process_snapshot().processes)
        count += sm::is_server_process_of(p, s.tracking_id);
    EXPECT_EQ(count, 1);
}

TEST_F(ProcessControl, ImmediateShutdownSavesExitsAndRestarts) {
    auto& s = add_server("Quick");
    ASSERT_TRUE(reaches(s, ServerStatus::Offline));
    EXPECT_EQ(body_ok("start_server", {{"profileUuid", s.uuid}}), "null");
    ASSERT_TRUE(reaches(s, ServerStatus::Online));
    ASSERT_TRUE(s.fake->wait_until_listening(10s));

    EXPECT_EQ(body_ok("immediate_shutdown_server",
                      {{"profileUuid", s.uuid}, {"restartOnComplete", false}, {"checkForUpdates", false}}),
              "null");
    EXPECT_EQ(s.fake->commands(), (std::vector<std::string>{"SaveWorld", "DoExit"}));
    EXPECT_EQ(status_of(s), ServerStatus::Offline);
    EXPECT_TRUE(contains_in_order(changes(s), {"Online>Stopping", "Stopping>Offline"}));
    ASSERT_TRUE(eventually([&] { return !pid_of(s); }));

    // Once more, now with the restart: the server comes back.
    EXPECT_EQ(body_ok("start_server", {{"profileUuid", s.uuid}}), "null");
    ASSERT_TRUE(reaches(s, ServerStatus::Online));
    ASSERT_TRUE(s.fake->wait_until_listening(10s));
    const auto before = *pid_of(s);
    EXPECT_EQ(body_ok("immediate_shutdown_server",
                      {{"profileUuid", s.uuid}, {"restartOnComplete", true}, {"checkForUpdates", false}}),
              "null");
    ASSERT_TRUE(reaches(s, ServerStatus::Online));
    auto after = pid_of(s);
    ASSERT_TRUE(after.has_value());
    EXPECT_NE(*after, before);
    EXPECT_EQ(s.fake->count("exit"), 2u);
}

TEST_F(ProcessControl, ImmediateShutdownTrustsOnlyAGoneProcessOrTheClosingLine) {
    sm::ShutdownTimings quick{50ms, 20, 50ms, 50ms};
    // A server that ignores DoExit and has lost its log is still running: no Offline until the
    // forced stop at the end of the wait.
    auto& deaf = add_server("Deaf", "", "", {{"startup_delay_ms", 50}, {"exit_on_doexit", false}});
    ASSERT_TRUE(reaches(deaf, ServerStatus::Offline));
    EXPECT_EQ(body_ok("start_server", {{"profileUuid", deaf.uuid}}), "null");
    ASSERT_TRUE(reaches(deaf, ServerStatus::Online));
    ASSERT_TRUE(deaf.fake->wait_until_listening(10s));
    std::filesystem::remove(deaf.fake->log_path());
    auto r = block_on(sm::run_immediate_shutdown(deaf.uuid, app, false, false, quick));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(deaf.fake->commands(), (std::vector<std::string>{"SaveWorld", "DoExit"}));
    EXPECT_TRUE(crash->entry(deaf.uuid)->user_shutdown_at.has_value());  // marked by the forced stop
    EXPECT_TRUE(eventually([&] { return !pid_of(deaf); }));

    // A server that wrote its closing line but lingers counts as down at once. The wait for the
    // line is long enough for a loaded machine (it ends when the line comes), the linger longer.
    const sm::ShutdownTimings patient{50ms, 200, 50ms, 50ms};
    auto& lingering =
        add_server("Linger", "", "", {{"startup_delay_ms", 50}, {"linger_after_close_ms", 15000}});
    ASSERT_TRUE(reaches(lingering, ServerStatus::Offline));
    EXPECT_EQ(body_ok("start_server", {{"profileUuid", lingering.uuid}}), "null");
    ASSERT_TRUE(reaches(lingering, ServerStatus::Online));
    ASSERT_TRUE(lingering.fake->wait_until_listening(10s));
    r = block_on(sm::run_immediate_shutdown(lingering.uuid, app, false, false, patient));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(status_of(lingering), ServerStatus::Offline);
    EXPECT_TRUE(pid_of(lingering).has_value());  // still lingering
    EXPECT_FALSE(crash->entry(lingering.uuid)->user_shutdown_at.has_value());

    EXPECT_EQ(block_on(sm::run_immediate_shutdown("nobody", app, false, false, quick)).error(),
              "Profile with UUID nobody not found");
}

// The plugin reads its config.json once, when the server starts: the start makes it name the
// profile before the launch. A copied installation's file gets a fresh token and keeps its log
// level; a sound one is written back unchanged; a server without the plugin gets no file.
TEST_F(ProcessControl, StartConfiguresTheCompanionPluginBeforeTheLaunch) {
    auto& copied = add_server("Copied");
    copied.fake->install_plugin("uuid-of-the-original", "token-of-the-original");
    write_file(copied.fake->plugin_dir() / "config.json",
               R"({"server_uuid": "uuid-of-the-original", "token": "token-of-the-original",)"
               R"( "log_level": "debug"})");
    auto& kept = add_server("Kept");
    kept.fake->install_plugin(kept.uuid, "a-token-long-enough-to-keep");
    auto& bare = add_server("Bare");
    for (auto* s : {&copied, &kept, &bare}) {
        ASSERT_TRUE(reaches(*s, ServerStatus::Offline));
        EXPECT_EQ(body_ok("start_server", {{"profileUuid", s->uuid}}), "null");
        ASSERT_TRUE(reaches(*s, ServerStatus::Online)) << s->name;
    }

    auto config = load_bridge_plugin_config(copied.fake->install());
    ASSERT_TRUE(config);
    EXPECT_EQ(config->server_uuid, copied.uuid);
    EXPECT_NE(config->token, "token-of-the-original");
    EXPECT_GE(config->token.size(), 20u);
    EXPECT_EQ(config->log_level, "debug");
    // The server that was launched serves the pipe of the new configuration.
    ASSERT_TRUE(copied.fake->wait_for_plugin_pipe(10s));
    auto served = bridge_endpoint_for(copied.fake->install(), copied.uuid);
    ASSERT_TRUE(served);
    EXPECT_TRUE(bridge_ping(*served).ok());

    EXPECT_EQ(load_bridge_plugin_config(kept.fake->install()),
              (PluginConfig{kept.uuid, "a-token-long-enough-to-keep", std::nullopt}));
    EXPECT_FALSE(std::filesystem::exists(bare.fake->plugin_dir()));
}

TEST_F(ProcessControl, KillWithAndWithoutRestart) {
    auto& s = add_server("Kill");
    ASSERT_TRUE(reaches(s, ServerStatus::Offline));
    const Json no_restart = {
        {"profileUuid", s.uuid}, {"restartOnComplete", false}, {"checkForUpdates", true}};
    EXPECT_EQ(error_of("kill_server_process", no_restart), "Server process not found");

    EXPECT_EQ(body_ok("start_server", {{"profileUuid", s.uuid}}), "null");
    ASSERT_TRUE(reaches(s, ServerStatus::Online));
    const auto first = *pid_of(s);
    EXPECT_EQ(body_ok("kill_server_process",
                      {{"profileUuid", s.uuid}, {"restartOnComplete", true}, {"checkForUpdates", false}}),
              "null");
    ASSERT_TRUE(reaches(s, ServerStatus::Online));
    const auto second = pid_of(s);
    ASSERT_TRUE(second.has_value());
    EXPECT_NE(*second, first);
    EXPECT_EQ(s.fake->count("start"), 2u);

    EXPECT_EQ(body_ok("kill_server_process", no_restart), "null");
    EXPECT_EQ(status_of(s), ServerStatus::Offline);
    EXPECT_TRUE(eventually([&] { return !pid_of(s); }));
    EXPECT_EQ(error_of("kill_server_process",
                       {{"profileUuid", "nobody"}, {"restartOnComplete", false}, {"checkForUpdates", false}}),
              "Profile with UUID nobody not found");
}

TEST_F(ProcessControl, BulkStartReportsEachServerAndItsProgress) {
    capture("bulk_start_started");
    capture("bulk_start_progress");
    capture("bulk_start_completed");
    auto& a = add_server("Alpha");
    auto& b = add_server("Beta");
    ASSERT_TRUE(reaches(a, ServerStatus::Offline));
    ASSERT_TRUE(reaches(b, ServerStatus::Offline));

    auto result =
        body_ok("bulk_start_servers", {{"options", {{"profileUuids", {a.uuid, "missing", b.uuid}}}}});
    EXPECT_EQ(result, R"({"started":2,"skipped":0,"failed":1,"errors":["Profile not found: missing"]})");
    EXPECT_EQ(event_texts("bulk_start_started"), std::vector<std::string>{R"({"total":3})"});
    EXPECT_EQ(event_texts("bulk_start_completed"), std::vector<std::string>{result});
    std::vector<std::string> progress;
    for (const auto& e : events("bulk_start_progress"))
        progress.push_back(e["currentProfileName"].get<std::string>() + ":" +
                           e["currentStatus"].get<std::string>() + ":" +
                           std::to_string(e["completed"].get<int>()));
    EXPECT_EQ(progress, (std::vector<std::string>{"Alpha:starting:0", "Alpha:completed:1", "Beta:starting:2",
                                                  "Beta:completed:3"}));
    EXPECT_TRUE(reaches(a, ServerStatus::Online));
    EXPECT_TRUE(reaches(b, ServerStatus::Online));

    // Both up now: a second run skips them.
    result = body_ok("bulk_start_servers", {{"options", {{"profileUuids", {a.uuid, b.uuid}}}}});
    EXPECT_EQ(result, R"({"started":0,"skipped":2,"failed":0,"errors":[]})");

    // A server that runs while its status says otherwise is queued (and held), then refused by the
    // start; the hold must not outlive that refusal, or its later offline alerts are never sent.
    ASSERT_TRUE(status->update_status(a.tracking_id, ServerStatus::Stopping).ok());
    ::testing::internal::CaptureStdout();
    result = body_ok("bulk_start_servers", {{"options", {{"profileUuids", {a.uuid}}}}});
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(result,
              R"({"started":0,"skipped":0,"failed":1,"errors":["Alpha: Server is already running"]})");
    const auto set_at = out.find("[PRE-START-HOLD] Set hold for " + a.tracking_id);
    const auto cleared_at = out.find("[PRE-START-HOLD] Cleared hold for " + a.tracking_id);
    ASSERT_NE(set_at, std::string::npos) << out;
    EXPECT_NE(cleared_at, std::string::npos) << out;
    EXPECT_GT(cleared_at, set_at);
}

// The bot's actions on the real paths: its bulk start launches both servers, its safe stop shuts one
// down, and its bulk kill takes down only the one still running.
TEST_F(ProcessControl, DiscordActionsStartStopAndKillThroughTheServerControl) {
    state->manage<BulkServerStarter>(std::make_shared<sm::BulkStartPath>(app));
    state->manage<ServerStopper>(std::make_shared<sm::StopPaths>(app));
    auto& eu = add_server("EU");
    auto& us = add_server("US");
    ASSERT_TRUE(reaches(eu, ServerStatus::Offline));
    ASSERT_TRUE(reaches(us, ServerStatus::Offline));

    EXPECT_EQ(block_on(discord::bulk_start_from_discord(app)), "EU: start initiated\nUS: start initiated");
    ASSERT_TRUE(reaches(eu, ServerStatus::Online));
    ASSERT_TRUE(reaches(us, ServerStatus::Online));

    const auto stopped = block_on(discord::safe_stop_server(app, "us", false, false));
    EXPECT_EQ(stopped.text, "US: shutdown initiated");
    ASSERT_TRUE(eventually([&] { return !pid_of(us); }, 30s));
    ASSERT_TRUE(reaches(us, ServerStatus::Offline));

    EXPECT_EQ(block_on(discord::bulk_force_kill(app, false, false)),
              "EU: force kill initiated\nUS: already offline");
    EXPECT_TRUE(eventually([&] { return !pid_of(eu); }, 30s));
    EXPECT_TRUE(reaches(eu, ServerStatus::Offline));
    EXPECT_FALSE(pid_of(us).has_value());
}

TEST_F(ProcessControl, AutoStartHonoursTheSettingAndTheExclusions) {
    auto& a = add_server("Auto");
    auto& b = add_server("Excluded");
    ASSERT_TRUE(reaches(a, ServerStatus::Offline));
    ASSERT_TRUE(reaches(b, ServerStatus::Offline));
    EXPECT_EQ(body_ok("auto_start_servers", Json::object()), R"({"started":[],"skipped":[],"failed":[]})");
    exec("INSERT OR REPLACE INTO settings (key, value) VALUES ('ui_auto_start_servers_enabled', 'TRUE')");
    EXPECT_EQ(body_ok("auto_start_servers", Json::object()), R"({"started":[],"skipped":[],"failed":[]})");

    exec("INSERT OR REPLACE INTO settings (key, value) VALUES ('ui_auto_start_servers_enabled', 'true')");
    exec("INSERT OR REPLACE INTO settings (key, value) VALUES ('ui_auto_start_excluded_profiles', '[\"" +
         b.uuid + "\"]')");
    EXPECT_EQ(body_ok("auto_start_servers", Json::object()),
              R"({"started":["Auto"],"skipped":["Excluded"],"failed":[]})");
    EXPECT_TRUE(reaches(a, ServerStatus::Online));
    EXPECT_FALSE(pid_of(b).has_value());
}

}  // namespace
}  // namespace vam::testing
