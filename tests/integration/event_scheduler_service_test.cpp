// The event scheduler on a real database file with its write queue and real CommandLineArgs.json
// files: which events a pass starts and ends, the mods it puts on and takes off each server (kept
// where another running event on that server lists them), the history and the pushed actions, the
// shutdowns it asks for, the release before a row change, and that starts and stops leave one loop.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>

#include "../support/database_fixture.hpp"
#include "../support/eventually.hpp"
#include "../support/temp_dir.hpp"
#include "commands/cmdline_commands/support.hpp"
#include "commands/event_scheduler_commands.hpp"
#include "commands/event_scheduler_commands/support.hpp"
#include "database/profiles.hpp"
#include "ipc/events.hpp"

namespace vam::test {
namespace {

namespace fs = std::filesystem;
using commands::server_management::ShutdownSession;
using ::testing::ElementsAre;

// The service's clock stands still at this second, so `past` is 1'749'999'940 and `ahead` is
// 1'750'003'600 in every pass. Tests bring an end about by moving the event's time, not the clock.
constexpr std::int64_t kEventServiceNow = 1'750'000'000;
constexpr const char* kEventServiceModule = "services::event_scheduler_service";

// The real edits of the launch options; the shutdowns are recorded and answered as told.
class EventWorkStandIn : public EventServerWork {
  public:
    // The hook runs inside a start, before the file is edited and before the event is marked as
    // started. A test can act there at a moment it could not hit by timing.
    Status add_mod_ids(const std::string& path, const std::vector<std::string>& ids) override {
        if (before_add) before_add();
        return commands::add_mod_ids_to_cmdline(path, ids);
    }
    Status remove_mod_ids(const std::string& path, const std::vector<std::string>& ids) override {
        return commands::remove_mod_ids_from_cmdline(path, ids);
    }
    Result<std::vector<ShutdownSession>> active_shutdown_sessions() override {
        std::lock_guard l(m);
        return sessions;
    }
    // The request is recorded before the refusal is looked at, so a refused shutdown is in the
    // list too. Nothing is awaited while the lock is held; a co_await added here would keep the
    // mutex locked across a suspension.
    [[nodiscard]] awaitable<Result<std::string>> begin_shutdown(std::string uuid, std::string reason,
                                                                bool restart) override {
        std::lock_guard l(m);
        shutdowns.push_back(uuid + " restart=" + (restart ? "true" : "false") + " reason=" + reason);
        if (refusal) co_return err(*refusal);
        co_return "session-" + uuid;
    }
    std::mutex m;
    std::vector<ShutdownSession> sessions;
    std::vector<std::string> shutdowns;
    // While empty, each shutdown begins; once set, each one fails with exactly this text.
    std::optional<std::string> refusal;
    std::function<void()> before_add;
};

// The service as the commands find it, held weakly: the service holds the application handle.
class EventReleaseOf : public StartedEventRelease {
  public:
    explicit EventReleaseOf(std::weak_ptr<EventSchedulerService> s) : service_(std::move(s)) {}
    // The locked pointer lives in the coroutine until the release is done, so the service can't go
    // away halfway. With the service already gone there is nothing to release, and the command
    // gets a success.
    [[nodiscard]] awaitable<Status> release_started_event(ScheduledEvent event) override {
        auto s = service_.lock();
        if (!s) co_return Status{};
        co_return co_await s->release_started_event(std::move(event));
    }

  private:
    // A shared pointer would close a circle: the service holds the handle, the handle's state
    // holds this object, and this object would hold the service.
    std::weak_ptr<EventSchedulerService> service_;
};

// Most tests run single passes by hand through pass() and never start the loop, so files, history
// and pushes can be compared right after. The tests read and prepare rows through db.conn while
// the service works through its own manager on the same file.
class EventSchedulerServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto manager = database::DatabaseManager::create(db.path);
        ASSERT_TRUE(manager.ok()) << manager.error();
        db_manager = *manager;
        db_manager->start_write_queue();
        app = ipc::make_app_handle(std::make_shared<AppState>());
        // Keeps the payloads in the order they were pushed. The lock is there because the loop may
        // push from another thread than the one that reads the list.
        app.events->listen("event-scheduler-action", [this](const std::string& payload) {
            std::lock_guard l(m);
            pushed.push_back(payload);
        });
        service = std::make_shared<EventSchedulerService>(app, db_manager, markers, work);
        service->clock = [] {
            return std::chrono::system_clock::time_point(std::chrono::seconds(kEventServiceNow));
        };
        // With an hour between passes, a started loop makes just its first pass within a test, so
        // what a test sees can be tied to one start.
        service->period = std::chrono::hours(1);
        // Clears rows a new database may hold; several queries below have no WHERE and count on
        // seeing only the test's own events.
        exec(db.conn, "DELETE FROM event_scheduled_events");
    }
    // The loop test ends with the service running. It is stopped here, while the members that its
    // pushes write to still exist.
    void TearDown() override {
        if (service->is_running()) EXPECT_TRUE(service->stop().ok());
    }

    // A profile whose install holds `mods` (none: no such argument); the older layout when asked.
    std::string server(const std::string& uuid, std::optional<std::string> mods, bool older_layout = false) {
        const fs::path install = root / uuid;
        Json arguments = {{"Port", "7777"}};
        if (mods) arguments["mods"] = *mods;
        // The older layout has a list where the current one has a map under "arguments". Its text
        // is fixed, so `mods` has no effect there.
        const std::string text =
            older_layout
                ? R"({"arguments":[{"name":"mods","enabled":true,"value":"111"}],"custom_arguments":{"question_mark_commands":[],"dash_commands":[]}})"
                : json_write(
                      Json{{"map_argument", "TheIsland_WP"},
                           {"arguments", arguments},
                           {"custom_arguments",
                            {{"question_mark_commands", Json::array()}, {"dash_commands", Json::array()}}}});
        spit(cmdline(uuid), text);
        Profile p;
        p.uuid = uuid;
        // Name and uuid differ, so a comparison shows which of the two is used: the log quotes the
        // name, the history and the pushes carry the uuid.
        p.name = "Server " + uuid;
        p.install_path = install.string();
        p.tracking_id = "track-" + uuid;
        EXPECT_TRUE(database::insert_profile_row(db.conn, p).ok());
        return uuid;
    }
    // The commands' own connection on the same file, as in the application, and the service's
    // release registered where the commands look for it.
    std::shared_ptr<DbConn> commands_connection() {
        auto opened = database::init_database(db.path);
        // Throws because gtest's ASSERT macros work only in functions that return void.
        if (!opened.ok()) throw std::runtime_error(opened.error());
        auto shared = std::make_shared<DbConn>(std::move(opened).value());
        // The state and the calling test share one connection object. The release has to be
        // registered before a command is called, or the command would not find it.
        app.state->manage<DbConn>(shared);
        app.state->manage<StartedEventRelease>(std::make_shared<EventReleaseOf>(service));
        return shared;
    }
    fs::path cmdline(const std::string& uuid) {
        return root / uuid / "ShooterGame/Saved/Config/CommandLineArgs.json";
    }
    // Null when there is no such argument, which keeps a missing list apart from an empty one.
    Json mods_of(const std::string& uuid) {
        const Json stored = Json::parse(slurp(cmdline(uuid)));
        return stored["arguments"].contains("mods") ? stored["arguments"]["mods"] : Json();
    }
    // An event as stored; `extra` sets further columns ("graceful_shutdown_on_start = 1, ...").
    std::int64_t event(const std::string& name, const std::string& mod_ids, const std::string& targets,
                       std::int64_t start, std::int64_t end, bool active = true, bool started = false,
                       const std::string& extra = "") {
        // `targets` goes into the SQL as it stands: NULL means every profile, and a list brings
        // its own quotes, as in '["s1"]' with the single quotes included. Name and mod ids are
        // quoted here, so they must not hold a single quote.
        exec(
            db.conn,
            "INSERT INTO event_scheduled_events (name, mod_ids, profile_uuids, start_datetime, end_datetime, "
            "is_active, is_started, created_at, updated_at) VALUES ('" +
                name + "', '" + mod_ids + "', " + targets + ", " + std::to_string(start) + ", " +
                std::to_string(end) + ", " + (active ? "1" : "0") + ", " + (started ? "1" : "0") + ", 1, 1)");
        const auto id = std::stoll(query_text(db.conn, "SELECT MAX(id) FROM event_scheduled_events"));
        if (!extra.empty())
            exec(db.conn, "UPDATE event_scheduled_events SET " + extra + " WHERE id = " + std::to_string(id));
        return id;
    }
    // One line per row in the order written, columns split by "|". IFNULL spells out a missing
    // value, so that it can't be taken for an empty text.
    std::string history() {
        return query_rows(
            db.conn,
            "SELECT event_name, profile_uuid, action, IFNULL(mod_ids, 'NULL'), IFNULL(error_message, "
            "'NULL') FROM event_scheduler_history ORDER BY id");
    }
    // Waits until the whole pass is done, so a test can check its results at once without polling.
    void pass() {
        auto done = block_on(service->process_pending_events());
        EXPECT_TRUE(done.ok()) << done.error();
    }
    std::vector<std::string> events() {
        std::lock_guard l(m);
        return pushed;
    }

    Db db;
    TempDir root{"event-servers"};
    MarkerManager markers;
    std::shared_ptr<database::DatabaseManager> db_manager;
    ipc::AppHandle app;
    std::shared_ptr<EventWorkStandIn> work = std::make_shared<EventWorkStandIn>();
    std::shared_ptr<EventSchedulerService> service;
    std::mutex m;
    std::vector<std::string> pushed;
    const std::int64_t past = kEventServiceNow - 60, ahead = kEventServiceNow + 3600;
};

// One server that can't be edited does not hold up the others, nor keep the event from being
// marked as started.
TEST_F(EventSchedulerServiceTest, AStartAddsTheIdsOnEveryTargetAndRecordsEachServer) {
    server("s1", " 111 , ,222");
    server("s2", " 111 , ,222");
    server("s3", std::nullopt, true);
    // Compared as text afterwards, so even a rewrite with the same content but another format
    // would be noticed.
    const std::string older = slurp(cmdline("s3"));
    LogCapture log(kEventServiceModule);
    const auto id = event("E", R"(["222","333"])", "NULL", past, ahead);
    pass();

    EXPECT_EQ(mods_of("s1"), "111,222,333");
    EXPECT_EQ(mods_of("s2"), "111,222,333");
    EXPECT_EQ(slurp(cmdline("s3")), older);
    // A failed add has its error in the history but no mod ids, since none were put on.
    EXPECT_EQ(history(),
              "E|s1|mods_added|[\"222\",\"333\"]|NULL\n"
              "E|s2|mods_added|[\"222\",\"333\"]|NULL\n"
              "E|s3|failed|NULL|Failed to parse config: invalid type: sequence, expected a map");
    const std::string n = std::to_string(id);
    EXPECT_THAT(
        events(),
        ElementsAre(
            R"({"event_id":)" + n +
                R"(,"event_name":"E","profile_uuid":"s1","action":"mods_added","error_message":null})",
            R"({"event_id":)" + n +
                R"(,"event_name":"E","profile_uuid":"s2","action":"mods_added","error_message":null})",
            R"({"event_id":)" + n +
                R"(,"event_name":"E","profile_uuid":"s3","action":"failed","error_message":"Failed to parse config: invalid type: sequence, expected a map"})"));
    EXPECT_TRUE(
        log.contains("[EVENT_SCHEDULER] Added mods [\"222\", \"333\"] for profile 'Server s1' (event: E)"));
    EXPECT_TRUE(log.contains(
        "[EVENT_SCHEDULER] Failed to add mods for profile 'Server s3': Failed to parse config: "));
    EXPECT_TRUE(log.contains("[EVENT_SCHEDULER] Event 'E' (id=" + n + ") started successfully"));
    // The columns joined: started 1, active 1, ended 0, then the time of the start taken from the
    // fixed clock, "1101750000000".
    EXPECT_EQ(query_text(db.conn,
                         "SELECT is_started || is_active || is_ended || last_start_action_at FROM "
                         "event_scheduled_events"),
              "110" + std::to_string(kEventServiceNow));

    // Started and its end ahead: later passes leave it alone.
    pass();
    // Still the three actions of the first pass: the failed server is not tried again either,
    // because the event as a whole counts as started.
    EXPECT_EQ(events().size(), 3u);
}

// Each event lists an id of its own, so the mods on s1 tell which of them were taken up.
TEST_F(EventSchedulerServiceTest, WhichEventsAPassTakesUp) {
    server("s1", "1");
    event("Off", R"(["20"])", "NULL", past, ahead, false);
    // Its start is 3600 seconds after the fixed clock, so neither pass reaches it.
    event("Later", R"(["30"])", "NULL", ahead, ahead + 10);
    // Both times past and never started: started in this pass, ended in the next.
    event("Both", R"(["40"])", "NULL", past - 10, past);
    // A list that matches no profile: nobody touched, marked started all the same.
    LogCapture log(kEventServiceModule);
    event("Nobody", R"(["50"])", R"('["gone"]')", past, ahead);
    pass();
    // Just 40 was added: 20 belongs to an event that is off, 30 to one not yet due, and 50 to one
    // without a matching server.
    EXPECT_EQ(mods_of("s1"), "1,40");
    EXPECT_EQ(history(), "Both|s1|mods_added|[\"40\"]|NULL");
    EXPECT_TRUE(log.contains(
        "[EVENT_SCHEDULER] No matching profiles found for event 'Nobody' with UUIDs [\"gone\"]"));
    // "Both" is now started with its end behind the clock, so this pass takes 40 off again.
    pass();
    EXPECT_EQ(mods_of("s1"), "1");
    // An ended event is switched off but keeps is_started, as "Both|0|1|1" shows. "Nobody" reads
    // 1|1|0: started and waiting for its end.
    EXPECT_EQ(
        query_rows(db.conn,
                   "SELECT name, is_active, is_started, is_ended FROM event_scheduled_events ORDER BY id"),
        "Off|0|0|0\nLater|1|0|0\nBoth|0|1|1\nNobody|1|1|0");
}

// Protection is worked out for each server on its own. B lists 927090 for s1 alone, so when A ends
// s1 loses just 555, while s2 loses both ids.
TEST_F(EventSchedulerServiceTest, AnEndKeepsAnIdOnlyOnTheServersOfAnotherRunningEventThatListsIt) {
    server("s1", "111,927090,555");
    server("s2", "111,927090,555");
    LogCapture log(kEventServiceModule);
    const auto a = event("A", R"(["927090","555"])", R"('["s1","s2"]')", past - 10, past, true, true);
    const auto b = event("B", R"(["927090"])", R"('["s1"]')", past - 10, ahead, true, true);
    // Not started, or not active: it protects nothing.
    event("Waiting", R"(["555"])", "NULL", ahead, ahead + 10);
    // Marked as started and with its end ahead, but switched off: if is_started alone counted, 555
    // would stay on both servers.
    event("Off", R"(["555"])", "NULL", past - 10, ahead, false, true);
    pass();
    EXPECT_EQ(mods_of("s1"), "111,927090");
    EXPECT_EQ(mods_of("s2"), "111");
    // The history names the ids really taken off each server, not the full list of the event.
    EXPECT_EQ(history(), "A|s1|mods_removed|[\"555\"]|NULL\nA|s2|mods_removed|[\"927090\",\"555\"]|NULL");
    EXPECT_TRUE(
        log.contains("[EVENT_SCHEDULER] Mod IDs [\"927090\"] protected by other active events on 'Server "
                     "s1', skipping removal"));
    EXPECT_FALSE(log.contains("protected by other active events on 'Server s2'"));
    EXPECT_TRUE(
        log.contains("[EVENT_SCHEDULER] Event 'A' (id=" + std::to_string(a) + ") ended successfully"));
    EXPECT_EQ(query_text(db.conn, "SELECT is_active || is_ended FROM event_scheduled_events WHERE id = " +
                                      std::to_string(a)),
              "01");

    // B ends later, with A ended: nothing protects the id any more.
    exec(db.conn, "UPDATE event_scheduled_events SET end_datetime = " + std::to_string(past) +
                      " WHERE id = " + std::to_string(b));
    // Only s1 changes here. B does not target s2, which lost the id when A ended.
    pass();
    EXPECT_EQ(mods_of("s1"), "111");
    EXPECT_EQ(mods_of("s2"), "111");
}

// Three servers cover the cases for a shutdown: s1 has no session, s2 has one under way, and s3
// has one that is over.
TEST_F(EventSchedulerServiceTest, ShutdownsAtTheStartAndTheEnd) {
    server("s1", "1");
    server("s2", "1");
    server("s3", "1");
    work->sessions = {ShutdownSession{}, ShutdownSession{}};
    work->sessions[0].profile_uuid = "s2";  // under way: skipped
    work->sessions[1].profile_uuid = "s3";  // over: no block
    work->sessions[1].is_active = false;
    LogCapture log(kEventServiceModule);
    // The stored 0 turns up below as restart=false, while "Down" leaves the restart setting at its
    // default and gets true. No reason is set here, so the service makes one from the event's
    // name.
    event("Up", R"(["7"])", "NULL", past, ahead, true, false,
          "graceful_shutdown_on_start = 1, restart_after_start = 0");
    event("Down", R"(["9"])", R"('["s1"]')", past - 10, past, true, true,
          "graceful_shutdown_on_end = 1, shutdown_reason_on_end = ''");
    pass();
    // Earliest start first: Down ends before Up starts.
    EXPECT_THAT(work->shutdowns,
                ElementsAre("s1 restart=true reason=", "s1 restart=false reason=Event starting: Up",
                            "s3 restart=false reason=Event starting: Up"));
    EXPECT_TRUE(log.contains(
        "[EVENT_SCHEDULER] Skipping shutdown for profile 's2' \u2014 shutdown already in progress"));
    EXPECT_TRUE(
        log.contains("[EVENT_SCHEDULER] Triggering graceful shutdown for profile 's1' (restart=false, "
                     "reason='Event starting: Up')"));
    EXPECT_TRUE(
        log.contains("[EVENT_SCHEDULER] Graceful shutdown started for profile 's3', session: session-s3"));
    // The skipped server has no row: a skip is only logged.
    EXPECT_EQ(query_rows(db.conn,
                         "SELECT event_name, profile_uuid FROM event_scheduler_history WHERE action = "
                         "'shutdown_started' ORDER BY id"),
              "Down|s1\nUp|s1\nUp|s3");
    // Taken once, because each call returns a new copy and begin() and end() must come from the
    // same one.
    const auto seen = events();
    EXPECT_EQ(
        std::count_if(seen.begin(), seen.end(),
                      [](const std::string& e) { return e.find("shutdown_started") != std::string::npos; }),
        3);

    // A shutdown that does not begin: a "failed" row with exactly its error, nothing pushed.
    work->refusal = "Server is not running";
    const auto pushed_before = events().size();
    event("Refused", R"([])", R"('["s1"]')", past, ahead, true, false, "graceful_shutdown_on_start = 1");
    pass();
    EXPECT_EQ(query_text(db.conn,
                         "SELECT action || '|' || error_message FROM event_scheduler_history WHERE "
                         "event_name = 'Refused' AND action = 'failed'"),
              "failed|Server is not running");
    // The empty list still counts as added on the server; only that is pushed.
    EXPECT_EQ(events().size(), pushed_before + 1);
}

// The files hold the ids as if the starts had run. "Started" lists 10 and 20 for both servers,
// "Other" lists 20 for s2 alone and so protects it there.
TEST_F(EventSchedulerServiceTest, DisablingOrDeletingAStartedEventTakesItsIdsBack) {
    server("s1", "1,10,20");
    server("s2", "1,10,20");
    // Done before the first command, since it also registers the release that the commands call.
    const auto shared = commands_connection();
    const auto started = event("Started", R"(["10","20"])", "NULL", past, ahead, true, true);
    const auto other = event("Other", R"(["20"])", R"('["s2"]')", past, ahead, true, true);
    // Lists an id that both servers hold, so a release made for an event that never started would
    // show as a lost 1.
    const auto pending = event("Pending", R"(["1"])", "NULL", ahead, ahead + 10);
    namespace esc = commands::event_scheduler_commands;
    const esc::Db cmd_db{shared};

    auto off = block_on(esc::toggle_scheduled_event(started, false, cmd_db, app));
    ASSERT_TRUE(off.ok()) << off.error();
    EXPECT_FALSE(off->is_active);
    EXPECT_EQ(mods_of("s1"), "1");
    // 10 is gone, but 20 stays on s2 because "Other" is still running there.
    EXPECT_EQ(mods_of("s2"), "1,20");
    // Not started: switched off without a file touched.
    const std::string before = slurp(cmdline("s1"));
    ASSERT_TRUE(block_on(esc::toggle_scheduled_event(pending, false, cmd_db, app)).ok());
    EXPECT_EQ(slurp(cmdline("s1")), before);

    // With "Other" deleted no running event lists 20 any more, so s2 goes from "1,20" to "1".
    ASSERT_TRUE(block_on(esc::delete_scheduled_event(other, cmd_db, app)).ok());
    EXPECT_EQ(mods_of("s2"), "1");
    // Only the rows of "Started" are found: after its deletion no history is left for "Other",
    // though its id did come off the file.
    EXPECT_EQ(query_rows(db.conn,
                         "SELECT event_name, profile_uuid, action, mod_ids FROM event_scheduler_history "
                         "ORDER BY id"),
              "Started|s1|mods_removed|[\"10\",\"20\"]\nStarted|s2|mods_removed|[\"10\"]");
}

// A switch-off while the loop starts the event, before the start has marked it started: the command
// waits for the start and then takes the ids back, instead of finding it not started and leaving them.
TEST_F(EventSchedulerServiceTest, ASwitchOffDuringItsStartWaitsForTheStartAndTakesTheIdsBack) {
    server("s1", "1");
    const auto shared = commands_connection();
    const auto id = event("Starting", R"(["10"])", "NULL", past, ahead);
    namespace esc = commands::event_scheduler_commands;
    const esc::Db cmd_db{shared};
    LogCapture log(kEventServiceModule);
    // Declared outside the hook on purpose. The destructor of a future from std::async waits for
    // its task; inside the hook it would wait for a command that itself waits for the start to go
    // on.
    std::future<Result<ScheduledEvent>> off;
    work->before_add = [&] {
        // Needs a thread of its own: run directly in the hook, the command would wait for the
        // start, and the start for the hook.
        off = std::async(std::launch::async,
                         [&] { return block_on(esc::toggle_scheduled_event(id, false, cmd_db, app)); });
        // The start goes on only once the command is seen waiting, so the two are sure to overlap
        // whatever the timing.
        EXPECT_TRUE(testing::eventually([&] {
            return log.contains("[EVENT_SCHEDULER] Waiting for the work under way on event 'Starting'");
        }));
    };
    ASSERT_TRUE(block_on(service->process_pending_events()).ok());
    // Shows that the hook ran; get() on a future without a task is not allowed.
    ASSERT_TRUE(off.valid());
    auto r = off.get();
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_FALSE(r->is_active);
    EXPECT_EQ(mods_of("s1"), "1");
    // The order is what matters: the add is complete before the removal begins, so the id can't be
    // put back after the switch-off.
    EXPECT_EQ(history(), "Starting|s1|mods_added|[\"10\"]|NULL\nStarting|s1|mods_removed|[\"10\"]|NULL");
}

TEST_F(EventSchedulerServiceTest, ANewDefinitionOrAResetOfAStartedEventTakesItsIdsBack) {
    server("s1", "1,10,20");
    const auto shared = commands_connection();
    // Two events with separate ids on one server, so that taking back one must leave the other's
    // id in place.
    const auto edited = event("Edited", R"(["10"])", "NULL", past, ahead, true, true);
    const auto reset = event("Reset", R"(["20"])", "NULL", past, ahead, true, true);
    namespace esc = commands::event_scheduler_commands;
    const esc::Db cmd_db{shared};

    // Same ids and targets: the row changes, the file does not.
    UpdateScheduledEventRequest same;
    // No targets are set, which matches the NULL stored for the event, so only the name differs.
    same.id = edited;
    same.name = "Edited again";
    same.mod_ids = {"10"};
    same.start_datetime = past;
    same.end_datetime = ahead;
    const std::string before = slurp(cmdline("s1"));
    ASSERT_TRUE(block_on(esc::update_scheduled_event(same, cmd_db, app)).ok());
    EXPECT_EQ(slurp(cmdline("s1")), before);
    // It is no longer started, so a further edit has nothing to take back either; start it again.
    exec(db.conn, "UPDATE event_scheduled_events SET is_started = 1 WHERE id = " + std::to_string(edited));
    UpdateScheduledEventRequest other_ids = same;
    other_ids.mod_ids = {"30"};
    ASSERT_TRUE(block_on(esc::update_scheduled_event(other_ids, cmd_db, app)).ok());
    // The release goes by the old definition: 10 comes off, and the new 30 is not put on yet. 20
    // belongs to "Reset" and stays.
    EXPECT_EQ(mods_of("s1"), "1,20");

    ASSERT_TRUE(block_on(esc::reset_scheduled_event(reset, cmd_db, app)).ok());
    EXPECT_EQ(mods_of("s1"), "1");
    // The first row carries the name from the first edit. That edit itself left no row, because it
    // took nothing off.
    EXPECT_EQ(history(), "Edited again|s1|mods_removed|[\"10\"]|NULL\nReset|s1|mods_removed|[\"20\"]|NULL");
    // The next pass starts the edited event with its new ids.
    pass();
    // 20 does not come back: the pass starts the edited event but not the one that was reset.
    EXPECT_EQ(mods_of("s1"), "1,30");
}

// An event has an entry in the table only while it is being started, ended or released. Entries
// that stayed would pile up with each event the service ever handled.
TEST_F(EventSchedulerServiceTest, TheGuardTableHoldsOnlyTheEventsBeingWorkedOn) {
    server("s1", "1");
    std::vector<std::int64_t> ids;
    // Twelve events with one id each, 50 to 61, all due in the same pass.
    for (int i = 0; i < 12; ++i)
        ids.push_back(
            event("Due " + std::to_string(i), "[\"" + std::to_string(50 + i) + "\"]", "NULL", past, ahead));
    pass();
    EXPECT_EQ(mods_of("s1"), "1,50,51,52,53,54,55,56,57,58,59,60,61");
    // Checked after the starts and once more after the releases, as both of them take an entry.
    EXPECT_EQ(service->guarded_event_count(), 0u);
    for (auto id : ids) {
        ScheduledEvent e;
        // Only the id is filled in, and the mods still come off: the release looks the event up
        // instead of relying on the one it is given.
        e.id = id;
        ASSERT_TRUE(block_on(service->release_started_event(e)).ok());
    }
    EXPECT_EQ(mods_of("s1"), "1");
    EXPECT_EQ(service->guarded_event_count(), 0u);
}

TEST_F(EventSchedulerServiceTest, StartsAndStopsLeaveOneLoop) {
    server("s1", "1");
    LogCapture log(kEventServiceModule);
    ASSERT_TRUE(service->start().ok());
    EXPECT_EQ(service->start().error(), "Event scheduler service is already running");
    // start() returns before the loop has logged anything, so the line is waited for. This makes
    // sure that the first loop really ran before it is stopped.
    ASSERT_TRUE(
        testing::eventually([&] { return log.contains("[EVENT_SCHEDULER] Scheduler loop started"); }));
    // is_running() turns false at once, while the loop may still be on its way out; its last line
    // is therefore waited for further down.
    ASSERT_TRUE(service->stop().ok());
    EXPECT_FALSE(service->is_running());
    EXPECT_EQ(service->stop().error(), "Event scheduler service is not running");
    // Added between the stop and the new start, when no pass should be running, so the second
    // start has to pick it up.
    event("Due", R"(["5"])", "NULL", past, ahead);
    ASSERT_TRUE(service->start().ok());
    ASSERT_TRUE(testing::eventually(
        [&] { return query_text(db.conn, "SELECT is_started FROM event_scheduled_events") == "1"; }));
    ASSERT_TRUE(testing::eventually([&] { return log.contains("[EVENT_SCHEDULER] Scheduler loop ended"); }));
    // One server and one start make one row. A second loop working beside the first could have
    // added another.
    EXPECT_EQ(query_text(db.conn, "SELECT COUNT(*) FROM event_scheduler_history"), "1");
    // Two starts and one stop: just the first loop has ended, and the second one runs until
    // TearDown stops it.
    auto lines = log.lines();
    EXPECT_EQ(std::count_if(
                  lines.begin(), lines.end(),
                  [](const std::string& l) { return l.find("Scheduler loop ended") != std::string::npos; }),
              1);
}

}  // namespace
}  // namespace vam::test
