// The RCON scheduler on a real database file with its write queue, sending to fake game servers:
// which rows a pass runs, how each run is recorded, and that starts and stops leave one loop.
#include <atomic>

#include "../support/eventually.hpp"
#include "commands/rcon_manager_commands.hpp"
#include "database/profiles.hpp"
#include "rcon_fixture.hpp"

namespace vam {
namespace {

using testing::FakeArkServer;
// The instant, in seconds, that the tests' clocks return. Rows are placed around it: a next run of
// now - 100 is due, one of now + 10 is not, and a five-minute interval must be recorded as exactly
// now + 300.
constexpr std::int64_t kRconSchedulerServiceNow = 1'750'000'000;

// Puts a scheduler with a pinned clock on a real database manager and lets tests drive it in three
// ways: single passes through `pass`, the background loop through the start and stop commands, or
// direct calls to the startup and shutdown handlers. Rows are written and read back with plain
// SQL, so the checks see what is stored and not what the service remembers.
class RconScheduler : public testing::RconFixture {
  protected:
    // The base set-up has to come first, since the database path, `app` and `state` used here
    // belong to it. The write queue is started before the service gets the manager, because runs
    // are recorded through that database.
    void SetUp() override {
        RconFixture::SetUp();
        auto manager = database::DatabaseManager::create(db_path());
        ASSERT_TRUE(manager.ok()) << manager.error();
        db_manager = *manager;
        db_manager->start_write_queue();
        service = commands::make_rcon_scheduler_service(app, db_manager, markers);
        // With the time fixed, recorded values can be compared for equality, and a row that has
        // been moved to a later next run stays not due however many passes follow.
        service->clock = Clock::seconds([] { return kRconSchedulerServiceNow; });
        service->period = std::chrono::milliseconds(50);
        // Handing the same object to `state` lets the start, stop and status commands act on the
        // service that the tests also hold directly.
        state->manage(service);
    }
    void TearDown() override {
        // Stopping a service that is not running is reported as a failure, so the check comes
        // first. The loop must end before the base fixture takes down what it works on.
        if (service->is_running()) EXPECT_TRUE(service->stop().ok());
        RconFixture::TearDown();
    }

    // The uuid is also passed as the profile's second text, so one string identifies the server
    // throughout a test. The tracking id is new for each server.
    void add_server(FakeArkServer& server, const std::string& uuid) {
        server.start();
        add_profile(uuid, uuid, server.install_path(), database::new_tracking_id());
    }
    // A row as the storage keeps it; `targets` is the stored list text or NULL.
    std::int64_t add_row(const std::string& command, const std::string& targets, const std::string& type,
                         const std::string& value, const std::string& next_run,
                         const std::string& extra_columns = "", const std::string& extra_values = "") {
        // `targets` and `next_run` go into the statement as they are, which is what allows NULL; a
        // list must therefore bring its own SQL quotes, as in '["uuid-a"]'. The command, type and
        // value are quoted here and must not contain a single quote. Extra columns and values each
        // start with a comma and must match in number.
        exec(
            "INSERT INTO rcon_scheduled_commands (profile_uuids, command, schedule_type, schedule_value, "
            "created_at, next_run_at" +
            extra_columns + ") VALUES (" + targets + ", '" + command + "', '" + type + "', '" + value +
            "', 1, " + next_run + extra_values + ")");
        // The highest id is the row just inserted, which holds as long as nothing else adds rows
        // to this table at the same time.
        return std::stoll(sql("SELECT MAX(id) FROM rcon_scheduled_commands"));
    }
    struct Output {
        std::string out, err;
    };
    // Runs one pass to its end on the calling thread and returns what it printed. gtest allows one
    // capture per stream at a time, so this must not be called while another capture is open. Both
    // captures are closed before the expectation, so a failure message reaches the real output.
    Output pass() {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        auto done = block_on(service->process_scheduled_commands());
        Output o{::testing::internal::GetCapturedStdout(), ::testing::internal::GetCapturedStderr()};
        EXPECT_TRUE(done.ok()) << done.error();
        return o;
    }
    // Looks for the text followed directly by a line break, so the end of a line is checked but
    // not its start. Messages that end in a variable error detail are searched with `find`
    // instead.
    static bool has(const std::string& text, const std::string& line) {
        return text.find(line + "\n") != std::string::npos;
    }

    MarkerManager markers;
    std::shared_ptr<database::DatabaseManager> db_manager;
    std::shared_ptr<RconSchedulerService> service;
};

// One pass meets a row of each kind, and afterwards output, received commands and stored columns
// are compared for each. A second pass then shows what happens to a row left without a next run.
TEST_F(RconScheduler, APassRunsTheDueRowsOnTheirTargetsAndRecordsEachRun) {
    FakeArkServer a{"sched-a"}, b{"sched-b"};
    add_server(a, "uuid-a");
    add_server(b, "uuid-b");
    const std::string past = std::to_string(kRconSchedulerServiceNow - 100);
    // Run once, on a only; its first next run is computed in the pass and already due.
    const auto once =
        add_row("Broadcast once", "'[\"uuid-a\"]'", "one_time", R"({"datetime":"2020-01-01T00:00"})", "NULL");
    // Due, every server; recorded with the next run counted from the pass's now.
    const auto every =
        add_row("Broadcast all", "NULL", "interval", R"({"interval":5,"unit":"minutes"})", past);
    // Not due yet.
    const auto later = add_row("Broadcast later", "NULL", "interval", R"({"interval":5,"unit":"minutes"})",
                               std::to_string(kRconSchedulerServiceNow + 10));
    // A group whose only listed profile was deleted: its members, here none, never every server.
    exec("INSERT INTO rcon_server_groups (name, created_at) VALUES ('empty', 1)");
    // The group id 1 relies on the group inserted just above being the first one in this test's
    // fresh database.
    const auto group = add_row("Broadcast group", "NULL", "interval", R"({"interval":1,"unit":"hours"})",
                               past, ", server_group_id", ", 1");
    // An unreadable list names nobody and is not read as every server.
    const auto broken =
        add_row("Broadcast broken", "'not json'", "interval", R"({"interval":1,"unit":"hours"})", past);
    // Never run by the loop.
    add_row("Broadcast startup", "NULL", "startup", R"({"grace_period_seconds":1})", past);
    // A recurring row whose next run cannot be computed after it ran.
    const auto bad = add_row("Broadcast bad", "'[\"uuid-b\"]'", "cron", R"({"expression":"nonsense"})", past);

    auto o = pass();
    EXPECT_TRUE(has(o.out, "Executing scheduled command: Broadcast once")) << o.out;
    EXPECT_TRUE(has(o.out, "Successfully executed scheduled command: Broadcast once")) << o.out;
    EXPECT_TRUE(has(o.out, "Deactivated completed one-time scheduled command: Broadcast once")) << o.out;
    EXPECT_TRUE(has(o.err, "Scheduled command execution had failures: Broadcast group")) << o.err;
    EXPECT_TRUE(has(o.err, "Invalid profile_uuids JSON for scheduled command " + std::to_string(broken)))
        << o.err;
    // This wording, "for recurring command", belongs to the calculation after a run. The second
    // pass below expects "for command", the calculation before a run, so the two messages tell the
    // two paths apart.
    EXPECT_NE(
        o.err.find("Failed to calculate next run time for recurring command " + std::to_string(bad) + ": "),
        std::string::npos)
        << o.err;
    EXPECT_EQ(o.out.find("Broadcast later"), std::string::npos);
    EXPECT_EQ(o.out.find("Broadcast startup"), std::string::npos);

    const auto on_a = a.commands(), on_b = b.commands();
    EXPECT_EQ(std::count(on_a.begin(), on_a.end(), "Broadcast once"), 1);
    EXPECT_EQ(std::count(on_b.begin(), on_b.end(), "Broadcast once"), 0);
    EXPECT_EQ(std::count(on_a.begin(), on_a.end(), "Broadcast all"), 1);
    EXPECT_EQ(std::count(on_b.begin(), on_b.end(), "Broadcast all"), 1);
    EXPECT_EQ(std::count(on_b.begin(), on_b.end(), "Broadcast bad"), 1);
    for (const auto* c : {"Broadcast group", "Broadcast broken", "Broadcast later", "Broadcast startup"}) {
        EXPECT_EQ(std::count(on_a.begin(), on_a.end(), c), 0) << c;
        EXPECT_EQ(std::count(on_b.begin(), on_b.end(), c), 0) << c;
    }
    // DISTINCT folds the history into one line only if all its entries carry the same type, so a
    // single differing entry would fail the comparison.
    EXPECT_EQ(sql("SELECT DISTINCT execution_type FROM rcon_command_history"), "scheduled");

    // Gives the active flag, last run and next run joined by bars, for example "1|NULL|" and a
    // time for a row that has not run.
    auto row = [&](std::int64_t id) {
        return sql(
            "SELECT is_active, IFNULL(last_run_at, 'NULL'), IFNULL(next_run_at, 'NULL') FROM "
            "rcon_scheduled_commands WHERE id = " +
            std::to_string(id));
    };
    const std::string now = std::to_string(kRconSchedulerServiceNow);
    // The stored text names no time zone, so the expected time is taken from the same calculation
    // the storage offers and not from a literal.
    const auto ran_for = database::calculate_next_run("one_time", R"({"datetime":"2020-01-01T00:00"})",
                                                      kRconSchedulerServiceNow);
    ASSERT_TRUE(ran_for.ok());
    // The finished one-time row is switched off but keeps the next run computed for it, so it is
    // the flag that retires it.
    EXPECT_EQ(row(once), "0|" + now + "|" + std::to_string(*ran_for));
    EXPECT_EQ(row(every), "1|" + now + "|" + std::to_string(kRconSchedulerServiceNow + 300));
    EXPECT_EQ(row(later), "1|NULL|" + std::to_string(kRconSchedulerServiceNow + 10));
    // A run with failures still counts as a run: the last run is set and the next one lies an
    // hour, 3600 seconds, ahead. Without that, the row would be due again on each pass.
    EXPECT_EQ(row(group), "1|" + now + "|" + std::to_string(kRconSchedulerServiceNow + 3600));
    // The row with the unreadable list is left untouched, so its next run stays in the past.
    EXPECT_EQ(row(broken), "1|NULL|" + past);
    // No next run: NULL, so the next pass computes it again instead of running the row each time.
    EXPECT_EQ(row(bad), "1|" + now + "|NULL");

    // The clock does not move, so a second run would store the same last run as the first.
    // Clearing the column makes a wrongful second run visible.
    exec("UPDATE rcon_scheduled_commands SET last_run_at = NULL WHERE id = " + std::to_string(bad));
    o = pass();
    EXPECT_NE(o.err.find("Failed to calculate next run time for command " + std::to_string(bad) + ": "),
              std::string::npos)
        << o.err;
    // Nothing else may run here either: the interval rows now lie 300 and 3600 seconds ahead, and
    // the one-time row is inactive.
    EXPECT_EQ(o.out.find("Executing scheduled command"), std::string::npos) << o.out;
    EXPECT_EQ(row(bad), "1|NULL|NULL");
}

// A pass reads what is due and lets go of the database before it acts: while its command runs,
// another process writes without waiting at all, and the run is recorded afterwards.
TEST_F(RconScheduler, APassHoldsNoLockOnTheDatabaseWhileItsCommandRuns) {
    // No server is added for uuid-a, because the sending function is replaced below and nothing
    // goes out over the network.
    const auto id =
        add_row("Broadcast slow", "'[\"uuid-a\"]'", "interval", R"({"interval":5,"unit":"minutes"})",
                std::to_string(kRconSchedulerServiceNow - 100));
    std::vector<std::string> written;
    // Stands in for the real sending of a command. It runs in the middle of the pass, which is the
    // moment at which a lock still held by the scheduler would show.
    auto execute = [&](std::string command, std::optional<std::vector<std::string>>,
                       bool) -> awaitable<Result<bool>> {
        auto outcome = co_await blocking([&] {
            auto other = database::DatabaseManager::create_connection(db_path());
            if (!other.ok()) return other.error();
            // A busy timeout of 0 makes SQLite fail at once instead of waiting, and BEGIN
            // IMMEDIATE asks for the write lock right away. If the pass held that lock, the error
            // text would end up in `written` in place of "ok".
            auto w = other->execute_batch(
                "PRAGMA busy_timeout = 0; BEGIN IMMEDIATE; INSERT OR REPLACE INTO settings (key, value) "
                "VALUES ('written_meanwhile', 'yes'); COMMIT");
            return w.ok() ? std::string("ok") : w.error();
        });
        written.push_back(command + ": " + outcome);
        co_return true;
    };
    // A separate service on the same database, driven by hand and not started as a loop. The last
    // argument, which supplies a pool's draw, can return an empty list because the row has no
    // pool.
    auto own = std::make_shared<RconSchedulerService>(
        db_manager, markers, execute,
        [](const database::CommandPool&) { return std::vector<std::string>{}; });
    own->clock = Clock::seconds([] { return kRconSchedulerServiceNow; });
    ASSERT_TRUE(block_on(own->process_scheduled_commands()).ok());
    EXPECT_EQ(written, std::vector<std::string>{"Broadcast slow: ok"});
    EXPECT_EQ(sql("SELECT value FROM settings WHERE key = 'written_meanwhile'"), "yes");
    // The record made after the command shows that the pass can still write once the other
    // connection has committed.
    EXPECT_EQ(sql("SELECT last_run_at FROM rcon_scheduled_commands WHERE id = " + std::to_string(id)),
              std::to_string(kRconSchedulerServiceNow));
}

// Two rows are due in the same pass, one with a usable pool and one whose pool does not exist, so
// the failure of one must not keep the other from running or being recorded.
TEST_F(RconScheduler, APoolRowRunsItsDrawWithThePauseAndAMissingPoolIsStillRecorded) {
    FakeArkServer a{"sched-pool"};
    add_server(a, "uuid-a");
    // Equal minimum and maximum fix the draw at two commands, which gives exactly one pause of
    // 1000 ms between them. Which command comes first is left open, so the check on the output
    // stops after "Broadcast ".
    exec(
        "INSERT INTO rcon_command_pools (id, name, min_commands, max_commands, grace_period_ms, created_at) "
        "VALUES (7, 'P', 2, 2, 1000, 1);"
        "INSERT INTO rcon_command_pool_items (pool_id, command, weight) VALUES (7, 'Broadcast x', 1), "
        "(7, 'Broadcast y', 1)");
    const std::string past = std::to_string(kRconSchedulerServiceNow - 1);
    const auto pooled = add_row("[Pool] P", "'[\"uuid-a\"]'", "interval", R"({"interval":1,"unit":"hours"})",
                                past, ", command_pool_id", ", 7");
    // A pool gone behind the row's back (the page's deletion clears the reference).
    exec("PRAGMA foreign_keys = OFF");
    const auto gone = add_row("[Pool] Q", "'[\"uuid-a\"]'", "interval", R"({"interval":1,"unit":"hours"})",
                              past, ", command_pool_id", ", 99");

    auto o = pass();
    EXPECT_NE(o.out.find("Pool 'P': Selected 2 commands: [\"Broadcast "), std::string::npos) << o.out;
    EXPECT_TRUE(has(o.out, "Pool 'P': Waiting 1000ms grace period before next command")) << o.out;
    EXPECT_TRUE(has(
        o.err, "Failed to execute scheduled command " + std::to_string(gone) + ": Command pool 99 not found"))
        << o.err;
    // The pause is measured from the receipt times the fake server logged, not from the
    // scheduler's own output. Other channels appear in the same transcript and are left out.
    std::vector<std::int64_t> times;
    for (const auto& l : a.transcript())
        if (l["channel"] == "rcon") times.push_back(l["time_ms"].get<std::int64_t>());
    // Exactly two receipts also show that the row with the missing pool sent nothing.
    ASSERT_EQ(times.size(), 2u);
    EXPECT_GE(times[1] - times[0], 1000);
    // The failed row gets its last run like the successful one.
    for (auto id : {pooled, gone})
        EXPECT_EQ(sql("SELECT last_run_at FROM rcon_scheduled_commands WHERE id = " + std::to_string(id)),
                  std::to_string(kRconSchedulerServiceNow));
}

// Goes through the commands a client would call and compares whole response texts, so the key
// order and the null data field are checked as well.
TEST_F(RconScheduler, CommandsStartStopAndReportOneLoop) {
    FakeArkServer a{"sched-loop"};
    add_server(a, "uuid-a");
    EXPECT_EQ(body_ok("get_rcon_scheduler_status", Json::object()),
              R"({"success":true,"message":"RCON scheduler status retrieved","data":{"is_running":false}})");
    // A refused stop, like the refused second start below, is an ordinary response with success
    // set to false and not a failed call.
    EXPECT_EQ(
        body_ok("stop_rcon_scheduler", Json::object()),
        R"({"success":false,"message":"Failed to stop RCON scheduler service: RCON scheduler service is not running","data":null})");
    EXPECT_EQ(body_ok("start_rcon_scheduler", Json::object()),
              R"({"success":true,"message":"RCON scheduler service started successfully","data":null})");
    EXPECT_EQ(
        body_ok("start_rcon_scheduler", Json::object()),
        R"({"success":false,"message":"Failed to start RCON scheduler service: RCON scheduler service is already running","data":null})");
    EXPECT_EQ(call_ok("get_rcon_scheduler_status", Json::object())["data"], Json({{"is_running", true}}));

    // Stopped and started at once while a row is due: one loop runs it, once.
    add_row("Broadcast due", "'[\"uuid-a\"]'", "interval", R"({"interval":1,"unit":"hours"})",
            std::to_string(kRconSchedulerServiceNow - 5));
    EXPECT_EQ(call_ok("stop_rcon_scheduler", Json::object())["message"],
              "RCON scheduler service stopped successfully");
    // Started directly on the service right after the command stopped it. If the old loop lived on
    // beside the new one, both could pick up the due row and the server would receive it twice.
    EXPECT_TRUE(service->start().ok());
    ASSERT_TRUE(testing::eventually([&] { return !a.commands().empty(); }));
    // The command reaches the server before its run is recorded, so the receipt alone does not
    // show that the row has been moved on. Stopping before the record is written could leave the
    // row due for the next start.
    ASSERT_TRUE(testing::eventually(
        [&] { return sql("SELECT last_run_at FROM rcon_scheduled_commands") != "NULL"; }));
    // Later passes of the fixed clock find the row not due.
    EXPECT_TRUE(service->stop().ok());
    // A start followed at once by a stop must leave no loop behind and send nothing more, which
    // the final comparison of received commands confirms.
    EXPECT_TRUE(service->start().ok());
    EXPECT_TRUE(service->stop().ok());
    EXPECT_EQ(a.commands(), std::vector<std::string>{"Broadcast due"});
}

// The service clock decides whether the repeat window has passed, while the grace period passes in
// real time. The test therefore moves the clock by hand for the first and waits for the second.
TEST_F(RconScheduler, StartupCommandsRunAGracePeriodAfterTheReportOncePerWindowAndServer) {
    FakeArkServer a{"sched-start-a"}, b{"sched-start-b"};
    add_server(a, "uuid-a");
    add_server(b, "uuid-b");
    // The clock function shares ownership of the value because the service belongs to the fixture
    // and outlives this test body. It is atomic since scheduled work may read it while the test
    // stores a new time.
    auto clock = std::make_shared<std::atomic<std::int64_t>>(kRconSchedulerServiceNow);
    service->clock = Clock::seconds([clock] { return clock->load(); });
    const auto every = add_row("Broadcast hello", "NULL", "startup", R"({"grace_period_seconds":1})", "0");
    const auto only_b =
        add_row("Broadcast b", "'[\"uuid-b\"]'", "startup", R"({"grace_period_seconds":0})", "0");
    const auto broken = add_row("Broadcast broken", "NULL", "startup", "not json", "0");
    add_row("Broadcast idle", "NULL", "startup", "{}", "0", ", is_active", ", 0");
    // An earlier entry of another server, and one stored as junk, are kept and replaced.
    exec("UPDATE rcon_scheduled_commands SET startup_tracking = '{\"uuid-z\":5}' WHERE id = " +
         std::to_string(every));
    exec("UPDATE rcon_scheduled_commands SET startup_tracking = 'junk' WHERE id = " + std::to_string(only_b));

    // Reports one server start and returns the handler's output. Commands are only scheduled by
    // then, so their arrival is awaited separately.
    auto handle = [&](const std::string& uuid) {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        auto done = block_on(service->handle_server_startup(uuid));
        Output o{::testing::internal::GetCapturedStdout(), ::testing::internal::GetCapturedStderr()};
        EXPECT_TRUE(done.ok()) << done.error();
        return o;
    };
    const auto reported = std::chrono::steady_clock::now();
    auto o = handle("uuid-a");
    EXPECT_TRUE(has(o.out, "=== STARTUP HANDLER CALLED for server: uuid-a ===")) << o.out;
    // Three of the four rows are counted: the inactive one is left out, while the row for the
    // other server and the one with the unreadable value are included and dropped later.
    EXPECT_TRUE(has(o.out, "Found 3 startup commands")) << o.out;
    EXPECT_TRUE(
        has(o.out, "Scheduling startup command 'Broadcast hello' for server uuid-a to execute in 1 seconds"))
        << o.out;
    EXPECT_TRUE(has(o.out, "  Command targets specific servers: [\"uuid-b\"], applies to uuid-a: false"))
        << o.out;
    EXPECT_NE(o.err.find("Invalid schedule value JSON for startup command " + std::to_string(broken) + ": "),
              std::string::npos)
        << o.err;
    // The delay is taken on the steady clock from before the report, since the service's own clock
    // stands still.
    ASSERT_TRUE(testing::eventually([&] { return !a.commands().empty(); }));
    EXPECT_GE(std::chrono::steady_clock::now() - reported, std::chrono::seconds(1));
    EXPECT_EQ(a.commands(), std::vector<std::string>{"Broadcast hello"});
    ASSERT_TRUE(testing::eventually([&] {
        return sql("SELECT IFNULL(last_run_at, 'NULL') FROM rcon_scheduled_commands WHERE id = " +
                   std::to_string(every)) == std::to_string(kRconSchedulerServiceNow);
    }));

    // Reported again within the window: nothing is scheduled.
    clock->store(kRconSchedulerServiceNow + 299);
    // 299 seconds after the recorded start is still inside the window of 300.
    o = handle("uuid-a");
    EXPECT_TRUE(has(o.out, "Skipping startup command " + std::to_string(every) +
                               " for uuid-a - already executed 299 seconds ago"))
        << o.out;
    // Another server in the same moments has its own window; both entries stay.
    o = handle("uuid-b");
    ASSERT_TRUE(testing::eventually([&] { return b.commands().size() == 2; }));
    auto tracking = [&](std::int64_t id) {
        return *json_parse_value(
            sql("SELECT startup_tracking FROM rcon_scheduled_commands WHERE id = " + std::to_string(id)));
    };
    // The entry of uuid-a keeps its first time although the server was reported again at 299
    // seconds: a skipped start does not renew the window. The entry of uuid-z survives both
    // updates.
    EXPECT_EQ(tracking(every), Json({{"uuid-a", kRconSchedulerServiceNow},
                                     {"uuid-b", kRconSchedulerServiceNow + 299},
                                     {"uuid-z", 5}}));
    // Tracking text that could not be read is replaced by a new object with the current entry.
    EXPECT_EQ(tracking(only_b), Json({{"uuid-b", kRconSchedulerServiceNow + 299}}));
    EXPECT_EQ(sql("SELECT IFNULL(startup_tracking, 'NULL') FROM rcon_scheduled_commands WHERE id = " +
                  std::to_string(broken)),
              "NULL");

    // Past the window it runs again.
    clock->store(kRconSchedulerServiceNow + 300);
    o = handle("uuid-a");
    EXPECT_TRUE(
        has(o.out, "Scheduling startup command 'Broadcast hello' for server uuid-a to execute in 1 seconds"))
        << o.out;
    ASSERT_TRUE(testing::eventually([&] { return a.commands().size() == 2; }));
    EXPECT_EQ(sql("SELECT DISTINCT execution_type FROM rcon_command_history"), "scheduled");
}

// Feeds the handler percentages and session ids directly, without a real countdown, so each
// threshold and session change can be checked alone.
TEST_F(RconScheduler, ShutdownCommandsRunOncePerSessionAtTheirThresholdOrTheEarlyEnd) {
    FakeArkServer a{"sched-down-a"}, b{"sched-down-b"};
    add_server(a, "uuid-a");
    add_server(b, "uuid-b");
    const auto half = add_row("Broadcast half", "NULL", "shutdown",
                              R"({"percentage_threshold":50,"execute_on_early_termination":false})", "0");
    // The flag for early termination is missing here, and the early end below still triggers the
    // row, so missing counts as on.
    const auto early =
        add_row("Broadcast early", "'[\"uuid-a\"]'", "shutdown", R"({"percentage_threshold":90})", "0");
    // An empty list targets nobody, unlike NULL, which targets every server. The threshold of 0
    // would be reached by each report below, so only the list keeps this command from being sent.
    add_row("Broadcast never", "'[]'", "shutdown", R"({"percentage_threshold":0})", "0");
    auto progress = [&](const std::string& uuid, const std::string& session, float p, bool is_early) {
        ::testing::internal::CaptureStdout();
        // When this call returns the command has already been delivered, so the received commands
        // can be compared at once, without waiting as the startup test does.
        auto done = block_on(service->handle_shutdown_progress(uuid, session, p, is_early));
        auto out = ::testing::internal::GetCapturedStdout();
        EXPECT_TRUE(done.ok()) << done.error();
        return out;
    };
    const std::string s1 = "uuid-a_" + std::to_string(kRconSchedulerServiceNow - 60);
    EXPECT_EQ(progress("uuid-a", s1, 40.0f, false).find("triggered"), std::string::npos);
    // Reaching the threshold is enough: 40 is below 50 and triggers nothing, while exactly 50
    // does.
    auto out = progress("uuid-a", s1, 50.0f, false);
    EXPECT_TRUE(has(out, "Shutdown command " + std::to_string(half) +
                             " triggered at 50% (threshold: 50%) for server uuid-a"))
        << out;
    EXPECT_TRUE(has(out, "Successfully executed shutdown command for uuid-a: Broadcast half")) << out;
    progress("uuid-a", s1, 51.5f, false);  // the same session: not again
    // 60 is below the threshold of 90, so only the early end can have triggered this row. The
    // halfway row has its flag off and has already run in this session.
    out = progress("uuid-a", s1, 60.0f, true);
    EXPECT_TRUE(has(out, "Shutdown command " + std::to_string(early) +
                             " triggered by early termination for server uuid-a"))
        << out;
    EXPECT_EQ(a.commands(), (std::vector<std::string>{"Broadcast half", "Broadcast early"}));

    // Another server counting down at once keeps both records; a new session runs it again.
    const std::string s2 = "uuid-b_" + std::to_string(kRconSchedulerServiceNow - 30);
    // At 100 both thresholds are passed, yet this server receives only the halfway command,
    // because the other row lists uuid-a alone.
    progress("uuid-b", s2, 100.0f, false);
    EXPECT_EQ(b.commands(), std::vector<std::string>{"Broadcast half"});
    auto tracking = *json_parse_value(
        sql("SELECT shutdown_tracking FROM rcon_scheduled_commands WHERE id = " + std::to_string(half)));
    EXPECT_EQ(tracking, Json({{"uuid-a", {{"executed_at", kRconSchedulerServiceNow}, {"session_id", s1}}},
                              {"uuid-b", {{"executed_at", kRconSchedulerServiceNow}, {"session_id", s2}}}}));
    // A different session id for uuid-a makes the halfway row run again at 75. The other row stays
    // quiet, since 75 is below 90 and this is no early end.
    progress("uuid-a", "uuid-a_" + std::to_string(kRconSchedulerServiceNow), 75.0f, false);
    EXPECT_EQ(a.commands(),
              (std::vector<std::string>{"Broadcast half", "Broadcast early", "Broadcast half"}));
    EXPECT_EQ(sql("SELECT last_run_at FROM rcon_scheduled_commands WHERE id = " + std::to_string(half)),
              std::to_string(kRconSchedulerServiceNow));
}

}  // namespace
}  // namespace vam
