// Crash detection against the fake game server: the server is started through the real start path
// and watched by the real status service, the monitor loop runs on a short period with its clock
// and waits injected, the webhook is a loopback receiver, and the server crashes (a crash-stack
// file, then a sudden exit), hangs (its plugin stops answering), is killed, stopped or shut down
// gracefully.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include "../support/loopback_http.hpp"
#include "commands/server_management/start.hpp"
#include "database/crash_detection.hpp"
#include "database/db_manager.hpp"
#include "platform/server_process.hpp"
#include "rcon_fixture.hpp"
#include "services/crash_detection_service.hpp"
#include "services/local_bridge_client.hpp"
#include "services/server_status_service.hpp"
#include "utils/install_paths.hpp"
#include "utils/process_match.hpp"

namespace vam::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace sm = commands::server_management;

std::string random_hex32() {
    std::random_device rd;
    std::mt19937_64 gen((std::uint64_t(rd()) << 32) ^ rd());
    char buf[40];
    std::snprintf(buf, sizeof buf, "%016llx%016llx", (unsigned long long)gen(), (unsigned long long)gen());
    return buf;
}

class CrashWatch : public RconFixture {
  protected:
    void SetUp() override {
        RconFixture::SetUp();
        state->manage<MarkerManager>(markers);
        state->manage<HeartbeatTracker>(tracker);
        auto manager = database::DatabaseManager::create(db_path());
        ASSERT_TRUE(manager.ok()) << manager.error();
        state->manage<database::DatabaseManager>(*manager);
        status = std::make_shared<ServerStatusService>(app, *markers, nullptr);
        status->period = 200ms;
        status->first_detection_delay = 0ms;
        state->manage<ServerStatusService>(status);
        spawn(status->run_monitor_loop(), "test status loop");
    }
    void TearDown() override {
        if (crash) {
            crash->stop();
            // A pass already under way may still check once: the kills below are the operator's.
            crash->mark_user_shutdown(tracking_id);
            // No check may outlive the objects it uses.
            eventually([&] { return !crash->entry(uuid) || !crash->entry(uuid)->check_running; }, 30s);
        }
        status->stop();
        if (HasFailure()) ADD_FAILURE() << text();
        for (auto* tid : {&tracking_id})
            for (int i = 0; i < 5; ++i) {
                auto pid = sm::find_server_pid(*tid, sm::take_game_process_snapshot());
                if (!pid) break;
                platform::force_kill_process(*pid);
                std::this_thread::sleep_for(50ms);
            }
        RconFixture::TearDown();
    }

    // The service with the loop on a fast grid and every wait short; `loop` false leaves the loop
    // to `run_loop`.
    void start_watch(CrashDetectionOptions o = {}, bool loop = true) {
        o.period = 100ms;
        o.heartbeat_timeout = 300ms;
        o.taskkill_pause = 20ms;
        o.kill_verify_wait = 300ms;
        o.restart_pause = 20ms;
        print_to_sink(o);
        if (!state->try_get<ServerStarter>())
            state->manage<ServerStarter>(std::make_shared<sm::StartPath>(app));
        crash = std::make_shared<CrashDetectionService>(app, *markers, std::move(o));
        state->manage<CrashDetectionService>(crash);
        if (loop) run_loop();
    }
    void run_loop() {
        spawn([copy = *crash]() mutable -> awaitable<void> { co_await copy.monitor_loop(); },
              "test crash loop");
    }

    void add_server(nlohmann::json knobs = {{"startup_delay_ms", 50}}) {
        fake = std::make_unique<FakeArkServer>("crash");
        fake->write_control(knobs);
        const auto staged = utils::staging_configs_dir(fake->install());
        fs::create_directories(staged);
        fs::copy_file(fake->config_dir() / "WindowsServer" / "GameUserSettings.ini",
                      staged / "GameUserSettings.ini");
        uuid = "uuid-" + random_hex32().substr(0, 12);
        tracking_id = random_hex32();
        add_profile(uuid, name, fake->install_path(), tracking_id);
        status->register_server(tracking_id, name, fake->install_path());
    }
    void settings(std::function<void(CreateCrashDetectionSettingsRequest&)> edit) {
        CreateCrashDetectionSettingsRequest r;
        r.profile_uuid = uuid;
        r.enabled = true;
        r.check_interval_secs = 0;
        r.grace_period_secs = 0;
        r.max_restart_attempts = 3;
        r.restart_window_minutes = 15;
        r.detect_terminated = true;
        r.detect_hung = true;
        r.auto_restart_enabled = true;
        edit(r);
        auto g = db->lock();
        ASSERT_TRUE(g.ok());
        auto row = database::insert_crash_detection_settings(**g, r);
        ASSERT_TRUE(row.ok()) << row.error();
    }
    void start_server() {
        auto started = block_on(sm::start_server_with_state(app, uuid, sm::start_objects_of(app)));
        ASSERT_TRUE(started.ok()) << started.error();
        ASSERT_TRUE(eventually([&] { return pid().has_value(); }, 20s));
    }
    std::optional<std::uint32_t> pid() {
        return sm::find_server_pid(tracking_id, sm::take_game_process_snapshot());
    }
    // Oldest first (rows of one second share their time stamp, so by id).
    std::vector<database::CrashEvent> events() {
        auto g = db->lock();
        auto rows = database::list_crash_events_by_profile(**g, uuid, std::nullopt);
        if (!rows.ok()) return {};
        std::sort(rows->begin(), rows->end(), [](const auto& a, const auto& b) { return a.id < b.id; });
        return *rows;
    }
    fs::path logs() const { return fake->log_path().parent_path(); }

    struct Sink {
        std::mutex m;
        std::string lines;
        void add(std::string_view l) {
            std::lock_guard g(m);
            lines += std::string(l) + "\n";
        }
    };
    // The sink outlives the fixture: a check may still be printing when the test ends.
    void print_to_sink(CrashDetectionOptions& o) {
        o.out = [sink = sink_](std::string_view l) { sink->add(l); };
        o.err = [sink = sink_](std::string_view l) { sink->add("ERR " + std::string(l)); };
    }
    std::string text() {
        std::lock_guard g(sink_->m);
        return sink_->lines;
    }
    bool saw(const std::string& s, std::chrono::milliseconds limit = 30s) {
        return eventually([&] { return text().find(s) != std::string::npos; }, limit);
    }
    std::size_t count(const std::string& s) {
        const auto t = text();
        std::size_t n = 0;
        for (auto at = t.find(s); at != std::string::npos; at = t.find(s, at + 1)) ++n;
        return n;
    }

    std::shared_ptr<MarkerManager> markers = std::make_shared<MarkerManager>();
    // The latch clock runs ahead whenever a test wants the next heartbeat sent at once.
    std::atomic<std::int64_t> tracker_offset_s{0};
    std::shared_ptr<HeartbeatTracker> tracker = std::make_shared<HeartbeatTracker>(
        [this] { return std::chrono::steady_clock::now() + std::chrono::seconds(tracker_offset_s.load()); });
    std::shared_ptr<ServerStatusService> status;
    std::shared_ptr<CrashDetectionService> crash;
    std::unique_ptr<FakeArkServer> fake;
    std::string name = "Island", uuid, tracking_id;

  private:
    std::shared_ptr<Sink> sink_ = std::make_shared<Sink>();
};

TEST_F(CrashWatch, CrashWithStackIsRecordedAlertedArchivedAndRestartedWithinTheLimit) {
    test::LoopbackHttp hook;
    add_server();
    settings([&](auto& r) {
        r.discord_webhook_url = hook.url("/hook/secret-token");
        r.max_restart_attempts = 1;
        r.ping_role_ids = " 11 ,, 22";
    });
    start_watch();
    start_server();
    const auto first = *pid();
    ASSERT_TRUE(saw("Auto-registering server for crash detection: Island (" + uuid + ")"));
    // Once the server has read its knobs: a crash it starts with is not one it has.
    ASSERT_TRUE(eventually([&] { return fake->count("start") >= 1; }, 20s));
    fake->write_control(
        {{"startup_delay_ms", 50},
         {"crash", {{"file", "Crash_A.crashstack"}, {"text", "Fatal: null deref"}, {"utf16", true}}}});
    ASSERT_TRUE(saw("🚨 CRASH DETECTED for Island: Server Terminated (Crashstack)"));
    ASSERT_TRUE(saw("Successfully initiated restart for server: Island"));
    ASSERT_TRUE(eventually([&] { return pid() && *pid() != first; }, 20s)) << text();

    auto rows = events();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].crash_type, "terminated_with_crashstack");
    EXPECT_EQ(rows[0].crashstack_file, "Crash_A.crashstack");
    EXPECT_TRUE(rows[0].auto_restarted);
    EXPECT_EQ(rows[0].restart_attempt, 1);
    EXPECT_TRUE(fs::exists(logs() / "archived_crashes" / "Crash_A.crashstack"));
    EXPECT_FALSE(fs::exists(logs() / "Crash_A.crashstack"));

    ASSERT_TRUE(eventually([&] { return hook.requests().size() == 1; }));
    auto body = hook.requests()[0].json();
    EXPECT_EQ(body["content"], "<@&11> <@&22> ");
    EXPECT_EQ(body["embeds"][0]["title"], "🚨 Server Crash Detected: Island");
    const std::string desc = body["embeds"][0]["description"];
    EXPECT_NE(
        desc.find(
            "**Crash File:** `Crash_A.crashstack`\n**Crashstack Contents:**\n```\nFatal: null deref\n```"),
        std::string::npos)
        << desc;
    EXPECT_NE(desc.find("**Auto-Restart:** Yes (Attempt 1/1)"), std::string::npos) << desc;

    // The limit is reached: the next crash is recorded and alerted, not restarted.
    ASSERT_TRUE(eventually([&] { return fake->count("start") >= 2; }, 20s));
    fake->write_control(
        {{"startup_delay_ms", 50}, {"crash", {{"file", "Crash_B.crashstack"}, {"text", "again"}}}});
    ASSERT_TRUE(saw("Auto-restart disabled or max attempts reached for Island"));
    rows = events();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_FALSE(rows[1].auto_restarted);
    EXPECT_EQ(rows[1].restart_attempt, 0);
    ASSERT_TRUE(eventually([&] { return hook.requests().size() == 2; }));
    EXPECT_NE(hook.requests()[1].json()["embeds"][0]["description"].get<std::string>().find(
                  "**Auto-Restart:** No (manual intervention required)"),
              std::string::npos);
    EXPECT_EQ(text().find("secret-token"), std::string::npos);
    EXPECT_EQ(count("🚨 CRASH DETECTED"), 2u) << text();
}

// A plain kill of the server, with whatever lies in its logs folder under a crash-stack name.
struct KilledWith {
    const char* label;
    // Lays the entry out in the logs folder; `outside` is a folder beyond the installation.
    std::function<void(const fs::path& logs, const fs::path& outside)> lay_out;
    const char* crash_type;
    std::optional<std::string> file = {};            // the crash's file, when it has one
    std::optional<std::string> passed_over = {};     // the entry named as passed over
    std::optional<std::string> alert_contains = {};  // in the alert's description
};

void PrintTo(const KilledWith& k, std::ostream* os) {
    *os << k.label;
}

class CrashKill : public CrashWatch, public ::testing::WithParamInterface<KilledWith> {};

// The kill leaves the log written a moment ago; the first checks without the process decide the
// crash, whatever the crash-stack entry is, and never open what is not a regular file.
TEST_P(CrashKill, IsRecordedAlertedAndRestartedWithinTwoChecks) {
    const auto& k = GetParam();
    test::LoopbackHttp hook;
    add_server();
    settings([&](auto& r) { r.discord_webhook_url = hook.url("/hook/secret"); });
    start_watch();
    start_server();
    const auto first = *pid();
    ASSERT_TRUE(saw("[CRASH DETECTION] Island - Process: true"));
    TempDir outside("crash-outside");
    k.lay_out(logs(), outside.path());
    const auto from = text().size();
    ASSERT_EQ(::kill(static_cast<pid_t>(first), SIGKILL), 0);

    ASSERT_TRUE(saw("🚨 CRASH DETECTED for Island: ")) << text();
    const auto lines = text().substr(from);
    const auto crash_at = lines.find("🚨 CRASH DETECTED for Island: ");
    std::size_t gone_checks = 0;
    for (auto at = lines.find("Island - Process: false"); at < crash_at;
         at = lines.find("Island - Process: false", at + 1))
        ++gone_checks;
    EXPECT_GE(gone_checks, 1u);
    EXPECT_LE(gone_checks, 2u) << lines;
    ASSERT_TRUE(saw("Successfully initiated restart for server: Island"));
    ASSERT_TRUE(eventually([&] { return pid() && *pid() != first; }, 20s)) << text();

    auto rows = events();
    ASSERT_EQ(rows.size(), 1u) << text();
    EXPECT_EQ(rows[0].crash_type, k.crash_type);
    EXPECT_EQ(rows[0].crashstack_file, k.file);
    EXPECT_TRUE(rows[0].auto_restarted);
    EXPECT_EQ(rows[0].restart_attempt, 1);
    ASSERT_TRUE(eventually([&] { return hook.requests().size() == 1; })) << text();
    const std::string desc = hook.requests()[0].json()["embeds"][0]["description"];
    EXPECT_NE(desc.find("**Auto-Restart:** Yes (Attempt 1/3)"), std::string::npos) << desc;
    if (k.alert_contains) EXPECT_NE(desc.find(*k.alert_contains), std::string::npos) << desc.substr(0, 300);
    if (k.file) {
        EXPECT_TRUE(fs::exists(logs() / "archived_crashes" / *k.file));
    } else {
        EXPECT_EQ(desc.find("**Crash File:**"), std::string::npos) << desc;
    }
    if (k.passed_over)
        EXPECT_NE(
            lines.find("Passing over crash-stack entry " + *k.passed_over + " of Island: not a regular file"),
            std::string::npos)
            << lines;
    EXPECT_EQ(count("🚨 CRASH DETECTED"), 1u) << text();
}

// Kills whose logs folder holds no crash-stack file the check may read.
std::vector<KilledWith> kills_without_a_crash_file() {
    return {KilledWith{.label = "NoCrashStack",
                       .lay_out = [](const fs::path&, const fs::path&) {},
                       .crash_type = "terminated"},
            KilledWith{.label = "Fifo",
                       .lay_out =
                           [](const fs::path& logs, const fs::path&) {
                               ASSERT_EQ(::mkfifo((logs / "Pipe.crashstack").c_str(), 0600), 0);
                           },
                       .crash_type = "terminated",
                       .passed_over = "Pipe.crashstack"},
            KilledWith{
                .label = "LinkToDevZero",
                .lay_out = [](const fs::path& logs,
                              const fs::path&) { fs::create_symlink("/dev/zero", logs / "Zero.crashstack"); },
                .crash_type = "terminated",
                .passed_over = "Zero.crashstack"},
            KilledWith{.label = "LinkOutsideTheFolder",
                       .lay_out =
                           [](const fs::path& logs, const fs::path& outside) {
                               std::ofstream(outside / "secret.txt") << "not the server's";
                               fs::create_symlink(outside / "secret.txt", logs / "Out.crashstack");
                           },
                       .crash_type = "terminated",
                       .passed_over = "Out.crashstack"}};
}

std::vector<KilledWith> kills_of_every_kind() {
    auto kills = kills_without_a_crash_file();
    kills.insert(kills.end(),
                 {KilledWith{.label = "SmallFile",
                             .lay_out =
                                 [](const fs::path& logs, const fs::path&) {
                                     std::ofstream(logs / "Small.crashstack") << "Fatal: small stack";
                                 },
                             .crash_type = "terminated_with_crashstack",
                             .file = "Small.crashstack",
                             .alert_contains = "```\nFatal: small stack\n```"},
                  // Sparse: 300 MB on paper, a few bytes on disk; only its head is read.
                  KilledWith{.label = "LargeSparseFile",
                             .lay_out =
                                 [](const fs::path& logs, const fs::path&) {
                                     std::ofstream(logs / "Large.crashstack") << "Fatal: large stack";
                                     fs::resize_file(logs / "Large.crashstack", 300ull * 1000 * 1000);
                                 },
                             .crash_type = "terminated_with_crashstack",
                             .file = "Large.crashstack",
                             .alert_contains = "Fatal: large stack"}});
    return kills;
}

std::string kill_label(const ::testing::TestParamInfo<KilledWith>& info) {
    return info.param.label;
}

INSTANTIATE_TEST_SUITE_P(CrashStacks, CrashKill, ::testing::ValuesIn(kills_of_every_kind()), kill_label);

// A server killed while it starts, with settings saved together with the start (30 s between checks,
// a grace period of 300 s): killed before its watch began, within the grace period of the restart,
// and between checks after several checks saw it. The watch's steady time moves only when the test
// moves it, a check interval at a time.
class CrashAtStart : public CrashWatch, public ::testing::WithParamInterface<KilledWith> {
  protected:
    void SetUp() override {
        CrashWatch::SetUp();
        add_server();
        settings([&](auto& r) {
            r.discord_webhook_url = hook.url("/hook/secret");
            r.check_interval_secs = 30;
            r.grace_period_secs = 300;
        });
        CrashDetectionOptions o;
        o.clock.steady = [base = std::chrono::steady_clock::now(), at = watch_secs] {
            return base + std::chrono::seconds(at->load());
        };
        start_watch(std::move(o), false);
    }
    std::size_t checks() { return count("[CRASH DETECTION] Checking health for server: Island\n"); }
    // Moves the watch's time on by one check interval and waits for the check that this makes due.
    void next_check() {
        const auto before = count("[CRASH DETECTION] Evaluating crash state for Island\n");
        *watch_secs += 30;
        ASSERT_TRUE(eventually(
            [&] { return count("[CRASH DETECTION] Evaluating crash state for Island\n") > before; }, 30s))
            << text();
    }
    // Kills the server; the crash is answered within two checks, the `n`th in all, and the server
    // comes back. Returns the new process.
    std::uint32_t kill_and_expect_crash(std::size_t n, bool loop_started = true) {
        const auto victim = *pid();
        const auto from = text().size();
        EXPECT_EQ(::kill(static_cast<pid_t>(victim), SIGKILL), 0);
        EXPECT_TRUE(eventually([&] { return pid() != victim; }, 20s));
        if (!loop_started) {
            run_loop();
            EXPECT_TRUE(saw("Auto-registering server for crash detection: Island (" + uuid + ")"));
        }
        const std::string crash = "🚨 CRASH DETECTED for Island: Server Terminated (No Crashstack)";
        for (int i = 0; i < 2 && count(crash) < n; ++i) {
            next_check();
            if (count(crash) < n) saw(crash, 2s);
        }
        EXPECT_EQ(count(crash), n) << text().substr(from);
        EXPECT_TRUE(
            eventually([&] { return count("Successfully initiated restart for server: Island") == n; }));
        std::optional<std::uint32_t> next;
        EXPECT_TRUE(eventually(
            [&] {
                next = pid();
                return next && *next != victim;
            },
            20s))
            << text();
        const auto rows = events();
        EXPECT_EQ(rows.size(), n) << text();
        if (rows.size() == n) {
            EXPECT_EQ(rows.back().crash_type, "terminated");
            EXPECT_TRUE(rows.back().auto_restarted);
            EXPECT_EQ(rows.back().restart_attempt, static_cast<std::int32_t>(n));
        }
        EXPECT_TRUE(eventually([&] { return hook.requests().size() == n; })) << text();
        if (hook.requests().size() == n) {
            const std::string desc = hook.requests().back().json()["embeds"][0]["description"];
            EXPECT_NE(desc.find("**Auto-Restart:** Yes (Attempt " + std::to_string(n) + "/3)"),
                      std::string::npos)
                << desc;
            EXPECT_EQ(desc.find("**Crash File:**"), std::string::npos) << desc;
        }
        return next.value_or(0);
    }

    test::LoopbackHttp hook;
    std::shared_ptr<std::atomic<std::int64_t>> watch_secs = std::make_shared<std::atomic<std::int64_t>>(0);
};

TEST_P(CrashAtStart, IsRecordedAlertedAndRestartedWithinTwoChecks) {
    start_server();
    // Once the server has made its logs folder.
    ASSERT_TRUE(eventually([&] { return fake->count("start") >= 1; }, 20s));
    TempDir outside("crash-outside");
    GetParam().lay_out(logs(), outside.path());
    // Killed before the watch registered it.
    kill_and_expect_crash(1, false);
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(saw("Server Island process is gone within its grace period, checking it now"));

    // The restart is watched: killed within its grace period, before the first check after it.
    kill_and_expect_crash(2);
    ASSERT_FALSE(HasFailure());

    // Past the grace period, three checks see the restarted server; killed between two checks.
    *watch_secs += 300 - 30;
    for (int i = 0; i < 3; ++i) next_check();
    ASSERT_GE(count("Island - Process: true"), 3u) << text();
    kill_and_expect_crash(3);
    if (const auto& over = GetParam().passed_over)
        EXPECT_NE(text().find("Passing over crash-stack entry " + *over + " of Island: not a regular file"),
                  std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(CrashStacks, CrashAtStart, ::testing::ValuesIn(kills_without_a_crash_file()),
                         kill_label);

// The watch's process table after the server died, before the status service noticed.
class NoGameProcesses : public platform::ProcessSource {
  public:
    Result<platform::ProcessSnapshot> snapshot(const platform::ProcessNameFilter&) const override {
        return platform::ProcessSnapshot{};
    }
    Result<platform::ProcessSnapshot> read(const std::vector<std::uint32_t>&) const override {
        return platform::ProcessSnapshot{};
    }
};

// Started before the watch began and seen by the status service only: gone at the watch's first
// check, it is a crash.
TEST_F(CrashWatch, AServerFoundRunningAndGoneAtTheFirstCheckIsACrash) {
    add_server();
    settings([](auto& r) { r.auto_restart_enabled = false; });
    start_server();
    ASSERT_TRUE(eventually([&] { return status->running_pid(tracking_id).has_value(); }, 20s));
    CrashDetectionOptions o;
    o.processes = std::make_shared<NoGameProcesses>();
    start_watch(std::move(o));
    ASSERT_TRUE(saw("🚨 CRASH DETECTED for Island: Server Terminated (No Crashstack)"));
    ASSERT_TRUE(saw("Auto-restart disabled or max attempts reached for Island"));
    const auto rows = events();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].crash_type, "terminated");
    EXPECT_FALSE(rows[0].auto_restarted);
}

// Another connection holds the database through the crash: the event is kept and written once the
// database is free again, and the response goes on meanwhile.
TEST_F(CrashWatch, ACrashWhileTheDatabaseIsBusyIsRecordedOnceItIsFree) {
    add_server();
    settings([&](auto& r) { r.auto_restart_enabled = false; });
    CrashDetectionOptions o;
    o.busy_retry_pause = 100ms;
    start_watch(std::move(o));
    start_server();
    ASSERT_TRUE(saw("Auto-registering server for crash detection: Island (" + uuid + ")"));
    ASSERT_TRUE(eventually([&] { return fake->count("start") >= 1; }, 20s));

    auto other = open_second_connection();
    auto held = other->lock();
    ASSERT_TRUE(held.ok());
    ASSERT_TRUE((*held)->execute_batch("BEGIN EXCLUSIVE").ok());
    fake->write_control(
        {{"startup_delay_ms", 50}, {"crash", {{"file", "Crash_A.crashstack"}, {"text", "x"}}}});
    ASSERT_TRUE(saw("Database busy, the crash event is kept and written once it is free"));
    ASSERT_TRUE(saw("Auto-restart disabled or max attempts reached for Island"));
    ASSERT_TRUE((*held)->execute_batch("COMMIT").ok());
    ASSERT_TRUE(eventually([&] { return events().size() == 1; }, 20s)) << text();
    EXPECT_EQ(events()[0].crash_type, "terminated_with_crashstack");
    EXPECT_TRUE(saw("Recorded the kept crash event after the database was busy"));
}

TEST_F(CrashWatch, StopAndGracefulExitAreNoCrashesButACancelledShutdownWatchesAgain) {
    add_server();
    settings([](auto& r) { r.offline_restart_enabled = true; });
    // Running before the watch begins, or the fallback would start the stopped server first.
    start_server();
    start_watch();
    ASSERT_TRUE(saw("Auto-registering server for crash detection"));

    // The operator's shutdown mark, then the process goes: no crash, no restart.
    crash->mark_user_shutdown(tracking_id);
    auto gone = *pid();
    platform::force_kill_process(gone);
    ASSERT_TRUE(saw("Process gone but user initiated shutdown - NOT a crash"));
    ASSERT_TRUE(saw("[OFFLINE RESTART] User initiated shutdown for Island, skipping offline restart"));
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(text().find("Attempting to restart crashed server"), std::string::npos);

    // Started again; a graceful shutdown that is called off clears its mark, so a crash counts again.
    start_server();
    ASSERT_TRUE(eventually([&] { return fake->count("start") >= 2; }, 20s));
    ASSERT_TRUE(eventually([&] { return status->get_status(tracking_id) == ServerStatus::Online; }, 20s));
    auto session = call("start_graceful_shutdown",
                        {{"profileUuid", uuid}, {"restartOnComplete", false}, {"checkForUpdates", false}});
    ASSERT_TRUE(session.ok) << session.body;
    ASSERT_TRUE(crash->entry(uuid)->user_shutdown_at.has_value());
    auto cancelled =
        call("cancel_graceful_shutdown", {{"sessionId", json_parse_value(session.body)->get<std::string>()}});
    ASSERT_TRUE(cancelled.ok) << cancelled.body;
    EXPECT_FALSE(crash->entry(uuid)->user_shutdown_at.has_value());
    fake->write_control({{"startup_delay_ms", 50}, {"crash", {{"file", "C.crashstack"}, {"text", "x"}}}});
    ASSERT_TRUE(saw("🚨 CRASH DETECTED for Island: Server Terminated (Crashstack)"));
    ASSERT_TRUE(eventually([&] { return events().size() == 1; }));
}

TEST_F(CrashWatch, AHungServerIsCountedKilledThroughTaskkillAndRestarted) {
    // The library kill is refused, so taskkill (the stand-in on PATH) ends the process.
    TempDir bin("taskkill-bin");
    fs::copy_file(std::string(VAM_FAKES_DIR) + "/taskkill", bin / "taskkill");
    ::setenv("PATH", (bin.path().string() + ":" + std::getenv("PATH")).c_str(), 1);

    add_server({{"startup_delay_ms", 50}, {"plugin_hang", true}});
    fake->install_plugin(uuid, "tok");
    settings([](auto& r) {
        r.auto_restart_enabled = false;
        r.auto_restart_hung_enabled = true;
    });
    CrashDetectionOptions o;
    o.kill_process = [](std::uint32_t) { return false; };
    // Each check finds the latch of the previous timeout 30 s old.
    o.clock.steady = [this] {
        tracker_offset_s += 31;
        return std::chrono::steady_clock::now();
    };
    start_watch(std::move(o));
    start_server();
    const auto first = *pid();
    ASSERT_TRUE(status->get_status(tracking_id) == ServerStatus::Online ||
                eventually([&] { return status->get_status(tracking_id) == ServerStatus::Online; }, 20s));

    ASSERT_TRUE(saw("Heartbeat timeout #5 (need 5 to confirm hung)", 90s));
    ASSERT_TRUE(saw("5 consecutive plugin heartbeat timeouts - DEFINITIVE hung detection"));
    ASSERT_TRUE(saw("🚨 CRASH DETECTED for Island: Server Hung/Frozen"));
    ASSERT_TRUE(saw(
        "[CRASH DETECTION] Should auto-restart: true (auto_restart_enabled: false, recent attempts: 0/3)"));
    ASSERT_TRUE(saw("procfs kill failed, trying taskkill for arkascendedserver.exe (PID: " +
                    std::to_string(first) + ")"));
    ASSERT_TRUE(saw("taskkill succeeded for arkascendedserver.exe (PID: " + std::to_string(first) +
                    ") on attempt 1"));
    ASSERT_TRUE(saw("Successfully initiated restart for server: Island", 30s));
    ASSERT_TRUE(eventually([&] { return pid() && *pid() != first; }, 20s));
    // Checks outlast the loop's period here: a pass never starts a second one beside them.
    EXPECT_NE(text().find("Skipping Island - previous health check still running"), std::string::npos);
    auto rows = events();
    ASSERT_GE(rows.size(), 1u);
    EXPECT_EQ(rows.back().crash_type, "hung");
    EXPECT_TRUE(rows.back().auto_restarted);
    EXPECT_EQ(rows.back().restart_attempt, 1);
}

TEST_F(CrashWatch, AServerGoneWithoutSignsIsRestartedByTheOfflineFallback) {
    add_server();
    settings([](auto& r) {
        r.detect_terminated = false;
        r.offline_restart_enabled = true;
    });
    start_server();
    start_watch();
    const auto first = *pid();
    ASSERT_TRUE(saw("[OFFLINE RESTART] Server Island process is running, skipping offline restart") ||
                saw("has status"));
    platform::force_kill_process(first);
    ASSERT_TRUE(saw("[OFFLINE RESTART] Server Island detected offline, triggering restart"));
    ASSERT_TRUE(eventually([&] { return pid() && *pid() != first; }, 20s)) << text();
    auto rows = events();
    ASSERT_GE(rows.size(), 1u);
    EXPECT_EQ(rows.back().crash_type, "offline");
    EXPECT_TRUE(rows.back().auto_restarted);
    EXPECT_EQ(rows.back().restart_attempt, 1);
    EXPECT_FALSE(rows.back().crashstack_file.has_value());
}

// A process table of one server whose install folder holds "-as" itself; it counts the walks of
// the whole table and the reads of single processes.
class OneServerTable : public platform::ProcessSource {
  public:
    explicit OneServerTable(std::string tracking_id) : tracking_id_(std::move(tracking_id)) {}
    Result<platform::ProcessSnapshot> snapshot(const platform::ProcessNameFilter&) const override {
        ++snapshots;
        return table();
    }
    Result<platform::ProcessSnapshot> read(const std::vector<std::uint32_t>& pids) const override {
        ++reads;
        auto s = table();
        if (pids != std::vector<std::uint32_t>{4242}) s.processes.clear();
        return s;
    }
    mutable std::atomic<int> snapshots{0};
    mutable std::atomic<int> reads{0};

  private:
    platform::ProcessSnapshot table() const {
        platform::ProcessSnapshot s;
        platform::ProcessInfo p;
        p.pid = 4242;
        p.name = "ArkAscendedServer.exe";
        p.cmd = {"/srv/my-asa/ShooterGame/Binaries/Win64/ArkAscendedServer.exe", "TheIsland_WP?listen",
                 "-as" + tracking_id_};
        s.processes.push_back(p);
        return s;
    }

    std::string tracking_id_;
};

TEST_F(CrashWatch, EachPassFindsTheServerByItsMarkerAndWatchesTheProfileAsItIsNow) {
    uuid = "uuid-" + random_hex32().substr(0, 12);
    tracking_id = random_hex32();
    add_profile(uuid, "Before", "/srv/my-asa", tracking_id);
    settings([](auto& r) { r.detect_hung = false; });
    CrashDetectionOptions o;
    auto table = std::make_shared<OneServerTable>(tracking_id);
    o.processes = table;
    auto sink = std::make_shared<std::string>();
    auto m = std::make_shared<std::mutex>();
    o.out = [sink, m](std::string_view l) {
        std::lock_guard g(*m);
        *sink += std::string(l) + "\n";
    };
    o.err = o.out;
    CrashDetectionService service(app, *markers, o);
    auto lines = [&] {
        std::lock_guard g(*m);
        return *sink;
    };
    block_on(service.run_monitor_pass());
    ASSERT_TRUE(eventually([&] { return lines().find("Before - Process: true") != std::string::npos; }))
        << lines();
    ASSERT_TRUE(eventually([&] { return !service.entry(uuid)->check_running; }));
    EXPECT_EQ(service.entry(uuid)->last_pid, 4242u);

    exec("UPDATE profiles SET name = 'After', install_path = '/srv/other' WHERE uuid = '" + uuid + "'");
    block_on(service.run_monitor_pass());
    ASSERT_TRUE(eventually([&] { return lines().find("After - Process: true") != std::string::npos; }))
        << lines();
    ASSERT_TRUE(eventually([&] { return !service.entry(uuid)->check_running; }));
    EXPECT_EQ(service.entry(uuid)->install_path, "/srv/other");
    // The second pass read the process the first had found, and not the whole table again.
    EXPECT_EQ(table->snapshots, 1);
    EXPECT_EQ(table->reads, 1);
}

// The checks' times on a steady clock that moves a millisecond at every reading, passes on a 10-s
// grid that wake up to a few milliseconds early or late: a new watch is first checked one interval
// after the pass that began it, then at every pass at which its interval has run out again.
TEST_F(CrashWatch, ChecksComeOneIntervalAfterThePassThatBeganTheLast) {
    struct Case {
        std::int32_t interval_secs;
        std::vector<std::int64_t> checked_at;
    };
    for (const auto& c : {Case{10, {10, 20, 30, 40, 50, 60}}, Case{30, {30, 60}}, Case{15, {20, 40, 60}}}) {
        SCOPED_TRACE(c.interval_secs);
        uuid = "uuid-" + random_hex32().substr(0, 12);
        tracking_id = random_hex32();
        add_profile(uuid, "Timed", "/srv/my-asa", tracking_id);
        settings([&](auto& r) {
            r.detect_hung = false;
            r.check_interval_secs = c.interval_secs;
        });
        auto ms = std::make_shared<std::atomic<std::int64_t>>(0);
        auto checks = std::make_shared<std::vector<std::int64_t>>();
        auto m = std::make_shared<std::mutex>();
        CrashDetectionOptions o;
        o.processes = std::make_shared<OneServerTable>(tracking_id);
        o.clock.steady = [base = std::chrono::steady_clock::now(), ms] {
            return base + std::chrono::milliseconds(ms->fetch_add(1));
        };
        // Each check's line, stamped with the clock's second.
        o.out = [ms, checks, m](std::string_view l) {
            if (l.find("Checking health for server: Timed") == std::string_view::npos) return;
            std::lock_guard g(*m);
            checks->push_back((ms->load() + 500) / 1000);
        };
        o.err = [](std::string_view) {};
        CrashDetectionService service(app, *markers, o);
        const std::int64_t early_or_late[] = {0, 2, -3, 1, -2, 3, -1};
        for (std::int64_t pass = 0; pass <= 6; ++pass) {
            ms->store(pass * 10000 + early_or_late[pass]);
            block_on(service.run_monitor_pass());
            ASSERT_TRUE(eventually([&] { return !service.entry(uuid)->check_running; }));
        }
        std::lock_guard g(*m);
        EXPECT_EQ(*checks, c.checked_at);
        exec("UPDATE crash_detection_settings SET enabled = 0 WHERE profile_uuid = '" + uuid + "'");
    }
}

// One process for each of these tracking ids (ids 5000 on); it counts the walks of the whole table
// and the reads of single processes.
class ServersTable : public platform::ProcessSource {
  public:
    explicit ServersTable(std::vector<std::string> tracking_ids) : ids_(std::move(tracking_ids)) {}
    Result<platform::ProcessSnapshot> snapshot(const platform::ProcessNameFilter&) const override {
        ++snapshots;
        std::vector<std::uint32_t> all;
        for (std::uint32_t i = 0; i < ids_.size(); ++i) all.push_back(5000 + i);
        return table(all);
    }
    Result<platform::ProcessSnapshot> read(const std::vector<std::uint32_t>& pids) const override {
        ++reads;
        return table(pids);
    }
    mutable std::atomic<int> snapshots{0};
    mutable std::atomic<int> reads{0};

  private:
    platform::ProcessSnapshot table(const std::vector<std::uint32_t>& pids) const {
        platform::ProcessSnapshot s;
        for (const auto pid : pids) {
            if (pid < 5000 || pid >= 5000 + ids_.size()) continue;
            platform::ProcessInfo p;
            p.pid = pid;
            p.name = "ArkAscendedServer.exe";
            p.cmd = {"ArkAscendedServer.exe", "TheIsland_WP?listen", "-as" + ids_[pid - 5000]};
            s.processes.push_back(p);
        }
        return s;
    }

    std::vector<std::string> ids_;
};

// A pass keeps where the last one found each row's record and process; when the watched rows change
// in between (one disabled, then enabled again), every row still gets its own.
TEST_F(CrashWatch, APassAfterTheRowsChangedChecksEachRowsOwnServer) {
    const std::string alpha = "uuid-a" + random_hex32().substr(0, 8),
                      beta = "uuid-b" + random_hex32().substr(0, 8);
    const std::vector<std::string> ids = {random_hex32(), random_hex32()};
    add_profile(alpha, "Alpha", "/srv/alpha", ids[0]);
    add_profile(beta, "Beta", "/srv/beta", ids[1]);
    for (const auto* row : {&alpha, &beta}) {
        uuid = *row;
        settings([](auto& r) { r.detect_hung = false; });
    }
    CrashDetectionOptions o;
    auto table = std::make_shared<ServersTable>(ids);
    o.processes = table;
    print_to_sink(o);
    CrashDetectionService service(app, *markers, o);
    auto checks_of = [&](const std::string& name) {
        const std::string all = text(), line = name + " - Process: true";
        int n = 0;
        for (auto at = all.find(line); at != std::string::npos; at = all.find(line, at + 1)) ++n;
        return n;
    };
    auto pass = [&](int alpha_checks, int beta_checks) {
        block_on(service.run_monitor_pass());
        ASSERT_TRUE(eventually([&] {
            return checks_of("Alpha") == alpha_checks && checks_of("Beta") == beta_checks;
        })) << text();
        ASSERT_TRUE(eventually(
            [&] { return !service.entry(alpha)->check_running && !service.entry(beta)->check_running; }));
    };
    pass(1, 1);
    exec("UPDATE crash_detection_settings SET enabled = 0 WHERE profile_uuid = '" + alpha + "'");
    pass(1, 2);
    // Beta's own record was checked, Alpha's left as it was.
    EXPECT_EQ(service.entry(alpha)->health_history.size(), 1u);
    EXPECT_EQ(service.entry(beta)->health_history.size(), 2u);
    EXPECT_EQ(service.entry(alpha)->tracking_id, ids[0]);
    exec("UPDATE crash_detection_settings SET enabled = 1");
    pass(2, 3);
    EXPECT_EQ(service.entry(alpha)->health_history.size(), 2u);
    EXPECT_EQ(service.entry(beta)->health_history.size(), 3u);
    EXPECT_EQ(service.entry(alpha)->last_pid, 5000u);
    EXPECT_EQ(service.entry(beta)->last_pid, 5001u);
    // Only the first pass walked the whole table.
    EXPECT_EQ(table->snapshots, 1);
    EXPECT_EQ(table->reads, 2);
}

}  // namespace
}  // namespace vam::testing
