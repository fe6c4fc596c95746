// The scheduled event and event history commands called by name through the router with the JSON
// the event scheduler page sends, on a real database file; the row operations the scheduler shares
// with them, and the preset events, on the same file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "../support/profile_test_support.hpp"
#include "../support/time_zone.hpp"
#include "database/event_scheduler.hpp"
#include "services/started_event_release.hpp"

namespace vam::test {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

constexpr const char* kEventDbModule = "database::event_scheduler";

// Each test reads the clock once and derives its times from that value, so offsets such as `now +
// 3600` stay exact even if a second passes between two calls.
std::int64_t event_test_now() {
    return database::unix_seconds_now();
}

// Records each release with the row's `is_active` as the release saw it, reading the shared
// connection itself: a command that still held the lock would never let it finish.
class RecordingEventRelease : public StartedEventRelease {
  public:
    explicit RecordingEventRelease(std::shared_ptr<DbConn> db) : db_(std::move(db)) {}
    [[nodiscard]] awaitable<Status> release_started_event(ScheduledEvent event) override {
        auto g = db_->lock();
        // The attempt is recorded before `failure` is looked at, so a release that is refused
        // still shows up in `seen`. Once set, `failure` applies to every later release of this
        // object.
        seen.push_back(event.name + " active=" +
                       query_text(**g, "SELECT is_active FROM event_scheduled_events WHERE id = " +
                                           std::to_string(event.id)));
        if (failure) co_return err(*failure);
        co_return Status{};
    }
    std::vector<std::string> seen;
    std::optional<std::string> failure;

  private:
    std::shared_ptr<DbConn> db_;
};

// gtest builds a new fixture for each test, so rows, flags and registered services do not carry
// over from one test to the next.
struct EventCommands : ::testing::Test {
    ProfileRouter router{false};

    // The presets are left out unless a test is about them.
    void SetUp() override { router.run("DELETE FROM event_scheduled_events"); }

    // The router reports a failed command as text starting with "ERR ". Such a reply fails the
    // test and gives null, since parsing it as JSON would throw and hide the message.
    Json call_json(const std::string& name, const Json& payload = Json::object()) {
        const auto body = router.call(name, payload);
        EXPECT_THAT(body, ::testing::Not(StartsWith("ERR "))) << name;
        return body.starts_with("ERR ") ? Json() : Json::parse(body);
    }
    Json create(const Json& request) { return call_json("create_scheduled_event", {{"request", request}}); }
    // Holds just the four keys a create request cannot do without; every other field is left to
    // its default. The tests add to this or take away from it.
    Json minimal(const std::string& name, std::int64_t start, std::int64_t end) {
        return Json{
            {"name", name}, {"mod_ids", {"222", "333"}}, {"start_datetime", start}, {"end_datetime", end}};
    }
    std::string sql(const std::string& q) { return router.sql(q); }
    // The lock on the shared connection is held until `fn` returns. `fn` must therefore work on
    // the connection it is given and not call a command, which would wait for the same lock.
    template <class F>
    auto on_db(F fn) {
        auto g = router.shared->lock();
        return fn(**g);
    }
};

TEST_F(EventCommands, CreateStoresTheDefaultsAndRepliesTheRow) {
    LogCapture log(kEventDbModule);
    const std::int64_t start = event_test_now() + 3600;
    const Json e = create(minimal("E", start, start + 3600));
    std::vector<std::string> keys;
    for (const auto& [k, v] : e.items()) keys.push_back(k);
    // `ElementsAre` fixes the order too: a field that moves fails here just like one added or left
    // out. Unset optional fields must be present, with the value null.
    EXPECT_THAT(keys,
                ElementsAre("id", "name", "mod_ids", "profile_uuids", "start_datetime", "end_datetime",
                            "graceful_shutdown_on_start", "restart_after_start", "shutdown_reason_on_start",
                            "graceful_shutdown_on_end", "restart_after_end", "shutdown_reason_on_end",
                            "is_preset", "is_active", "is_started", "is_ended", "created_at", "updated_at",
                            "last_start_action_at", "last_end_action_at"));
    const std::int64_t id = e["id"];
    EXPECT_EQ(e["mod_ids"], Json({"222", "333"}));
    EXPECT_EQ(e["start_datetime"], start);
    for (const char* off : {"profile_uuids", "shutdown_reason_on_start", "shutdown_reason_on_end",
                            "last_start_action_at", "last_end_action_at"})
        EXPECT_TRUE(e[off].is_null()) << off;
    for (const char* no : {"graceful_shutdown_on_start", "graceful_shutdown_on_end", "is_preset", "is_active",
                           "is_started", "is_ended"})
        EXPECT_EQ(e[no], false) << no;
    EXPECT_EQ(e["restart_after_start"], true);
    EXPECT_EQ(e["restart_after_end"], true);
    EXPECT_EQ(e["created_at"], e["updated_at"]);
    EXPECT_TRUE(log.contains("[EVENT_SCHEDULER] Created scheduled event: E (id=" + std::to_string(id) + ")"));
    EXPECT_EQ(sql("SELECT mod_ids, profile_uuids FROM event_scheduled_events"), "[\"222\",\"333\"]|NULL");

    // Targets: null stores NULL like an absent key, an empty list stays a list; values are not
    // judged beyond their types.
    Json request = minimal("", start, start - 10);
    request["mod_ids"] = Json::array();
    request["profile_uuids"] = nullptr;
    create(request);
    request["profile_uuids"] = Json::array();
    request["shutdown_reason_on_start"] = "";
    create(request);
    // Columns are joined by "|" and rows by a newline. The first row shows NULL for both targets
    // and reason; the second keeps the empty list as [] and the empty reason as empty text, so
    // neither is folded into NULL.
    EXPECT_EQ(
        sql("SELECT name, mod_ids, profile_uuids, shutdown_reason_on_start, end_datetime - start_datetime "
            "FROM event_scheduled_events WHERE id > " +
            std::to_string(id) + " ORDER BY id"),
        "|[]|NULL|NULL|-10\n|[]|[]||-10");
}

TEST_F(EventCommands, RefusedRequestsStoreNothing) {
    const std::int64_t start = event_test_now() + 3600;
    const Json good = minimal("E", start, start + 60);
    // The error is compared by its start, which leaves open the wording that follows "invalid
    // args" for a missing or mistyped key.
    struct Case {
        const char* command;
        Json request;
        const char* error_start;
    };
    auto without = [&](const char* key) {
        Json r = good;
        r.erase(key);
        return r;
    };
    auto with_ids = [&](Json ids) {
        Json r = good;
        r["mod_ids"] = std::move(ids);
        return r;
    };
    // The good ID before the bad one shows that one wrong entry refuses the whole list and that
    // the message names the entry at fault, not the first.
    Json update = good;
    update["id"] = 1;
    update["mod_ids"] = {"927084", "12a"};
    // Two stages refuse here. A missing key or the number 2 among strings fails while the
    // arguments are read. Lists of strings get past that and are then checked for digits alone: "
    // 1" is not trimmed and "-1" may not carry a sign.
    const std::vector<Case> cases = {
        {"create_scheduled_event", without("name"),
         "invalid args `request` for command `create_scheduled_event`: "},
        {"create_scheduled_event", without("mod_ids"), "invalid args `request`"},
        {"create_scheduled_event", without("start_datetime"), "invalid args `request`"},
        {"create_scheduled_event", without("end_datetime"), "invalid args `request`"},
        {"create_scheduled_event", with_ids({"1", 2}), "invalid args `request`"},
        {"create_scheduled_event", with_ids({"927084", "TheIsland"}),
         "Mod IDs must be whole numbers: TheIsland"},
        {"create_scheduled_event", with_ids({" 1"}), "Mod IDs must be whole numbers:  1"},
        {"create_scheduled_event", with_ids({"-1"}), "Mod IDs must be whole numbers: -1"},
        {"create_scheduled_event", with_ids({""}), "Mod IDs must be whole numbers: "},
        {"update_scheduled_event", update, "Mod IDs must be whole numbers: 12a"},
    };
    // A row made beforehand lets the checks after the loop catch both an extra insert and a change
    // to what was there.
    const Json existing = create(good);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request.dump());
        EXPECT_THAT(router.error_of(c.command, {{"request", c.request}}), StartsWith(c.error_start));
    }
    EXPECT_EQ(sql("SELECT COUNT(*), MAX(mod_ids) FROM event_scheduled_events"), "1|[\"222\",\"333\"]");
    EXPECT_EQ(call_json("get_scheduled_event", {{"id", existing["id"]}}), existing);
}

TEST_F(EventCommands, UpdateReplacesTheDefinitionAndStartsTheEventAfresh) {
    const std::int64_t now = event_test_now();
    // The optional fields set here all differ from their defaults, so the update below must
    // visibly put them back. The end lies ahead because the event has to be enabled next.
    Json full = minimal("Full", now - 100, now + 3600);
    full["profile_uuids"] = Json::array({"p1"});
    full["graceful_shutdown_on_start"] = true;
    full["restart_after_end"] = false;
    full["shutdown_reason_on_start"] = "why";
    const Json created = create(full);
    const std::int64_t id = created["id"];
    call_json("toggle_scheduled_event", {{"id", id}, {"is_active", true}});
    ASSERT_TRUE(
        on_db([&](database::Connection& c) { return database::mark_event_started(c, id, now); }).ok());
    // Set by SQL to values that a fresh write would not produce: a `created_at` of 5 cannot be
    // mistaken for a new stamp.
    router.run("UPDATE event_scheduled_events SET is_preset = 1, created_at = 5 WHERE id = " +
               std::to_string(id));

    // The update leaves the optional keys out, and they return to their defaults instead of
    // keeping the old values: the reason "why" becomes null and `restart_after_end` goes from
    // false to true. A caller must send the full definition each time.
    Json update = minimal("Plain", now + 10, now + 20);
    update["id"] = id;
    const Json after = call_json("update_scheduled_event", {{"request", update}});
    EXPECT_EQ(after["name"], "Plain");
    EXPECT_EQ(after["start_datetime"], now + 10);
    EXPECT_TRUE(after["profile_uuids"].is_null());
    EXPECT_TRUE(after["shutdown_reason_on_start"].is_null());
    EXPECT_EQ(after["graceful_shutdown_on_start"], false);
    EXPECT_EQ(after["restart_after_end"], true);
    EXPECT_EQ(after["is_started"], false);
    // Kept: enabled, preset, creation and the last start.
    EXPECT_EQ(after["is_active"], true);
    EXPECT_EQ(after["is_preset"], true);
    EXPECT_EQ(after["created_at"], 5);
    EXPECT_EQ(after["last_start_action_at"], now);

    // An ended event stays disabled after its edit.
    ASSERT_TRUE(on_db([&](database::Connection& c) { return database::mark_event_ended(c, id, now); }).ok());
    // Ending an event also disables it. The edit clears `is_ended` but does not bring `is_active`
    // back, so the event has to be enabled again by its own command.
    const Json reopened = call_json("update_scheduled_event", {{"request", update}});
    EXPECT_EQ(reopened["is_ended"], false);
    EXPECT_EQ(reopened["is_active"], false);

    const std::string table = sql("SELECT * FROM event_scheduled_events");
    // The table holds a single event, so this id is unused; the update must report that and must
    // not create a row for it.
    update["id"] = id + 100;
    EXPECT_EQ(router.error_of("update_scheduled_event", {{"request", update}}),
              "Failed to update scheduled event: Query returned no rows");
    EXPECT_EQ(sql("SELECT * FROM event_scheduled_events"), table);
}

TEST_F(EventCommands, EnablingNeedsAnEndAfterNowDisablingNeverFails) {
    const std::int64_t now = event_test_now();
    const char* past = "Cannot enable an event whose end date is in the past. Edit the dates first.";
    struct Case {
        std::int64_t end;
        bool is_active;
        const char* error;
    };
    // An end equal to `now` is already too late: the end must lie strictly after the moment of the
    // call. The case stays true if the clock moves on during the test, as the end then lies in the
    // past.
    const std::vector<Case> cases = {
        {now - 3600, true, past}, {now, true, past}, {now + 3600, true, ""}, {now - 3600, false, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.end - now) + (c.is_active ? " enable" : " disable"));
        // Started long ago, so only the end decides; the flags of progress stay as they are.
        const std::int64_t id = create(minimal("T", now - 7200, c.end))["id"];
        // The flag starts as the opposite of what is asked for, so a toggle that did nothing would
        // be noticed.
        router.run("UPDATE event_scheduled_events SET is_active = " + std::string(c.is_active ? "0" : "1") +
                   ", is_started = 1 WHERE id = " + std::to_string(id));
        const std::string before =
            sql("SELECT * FROM event_scheduled_events WHERE id = " + std::to_string(id));
        const Json args = {{"id", id}, {"is_active", c.is_active}};
        EXPECT_EQ(router.error_of("toggle_scheduled_event", args), c.error);
        if (*c.error) {
            // The whole row is compared, `updated_at` included: a refused toggle must not touch
            // it.
            EXPECT_EQ(sql("SELECT * FROM event_scheduled_events WHERE id = " + std::to_string(id)), before);
            continue;
        }
        const Json after = call_json("get_scheduled_event", {{"id", id}});
        EXPECT_EQ(after["is_active"], c.is_active);
        EXPECT_EQ(after["is_started"], true);
        EXPECT_EQ(after["is_ended"], false);
    }
    // The two messages differ because enabling first fetches the event for its end date, while
    // disabling has no date to check and fails at the change itself.
    EXPECT_EQ(router.error_of("toggle_scheduled_event", {{"id", 999}, {"is_active", true}}),
              "Failed to fetch event: Query returned no rows");
    EXPECT_EQ(router.error_of("toggle_scheduled_event", {{"id", 999}, {"is_active", false}}),
              "Failed to toggle scheduled event: Query returned no rows");
    EXPECT_THAT(router.error_of("toggle_scheduled_event", {{"id", 1}}),
                StartsWith("invalid args `is_active`"));
}

TEST_F(EventCommands, ResetDeleteGetAndList) {
    const std::int64_t now = event_test_now();
    // Created in the reverse order of their starts (500, 100 and 50 seconds ahead), so a list
    // ordered by id would come out wrong below.
    const Json later = create(minimal("Later", now + 500, now + 900));
    const Json sooner = create(minimal("Sooner", now + 100, now + 900));
    const Json off = create(minimal("Off", now + 50, now + 900));
    const std::int64_t id = later["id"];
    for (const auto& e : {later, sooner})
        call_json("toggle_scheduled_event", {{"id", e["id"]}, {"is_active", true}});
    // `is_active` is still 1 from the toggle, so the reset has all three flags to clear.
    router.run("UPDATE event_scheduled_events SET is_started = 1, is_ended = 1 WHERE id = " +
               std::to_string(id));

    const Json reset = call_json("reset_scheduled_event", {{"id", id}});
    for (const char* flag : {"is_active", "is_started", "is_ended"}) EXPECT_EQ(reset[flag], false) << flag;
    EXPECT_EQ(reset["name"], "Later");
    EXPECT_EQ(reset["mod_ids"], later["mod_ids"]);
    EXPECT_EQ(router.error_of("reset_scheduled_event", {{"id", 999}}),
              "Failed to reset scheduled event: Query returned no rows");

    auto names = [&](const Json& args) {
        std::vector<std::string> out;
        for (const auto& e : call_json("get_all_scheduled_events", args)) out.push_back(e["name"]);
        return out;
    };
    // "Later" was enabled too, but the reset turned it off again, which leaves "Sooner".
    EXPECT_THAT(names({{"active_only", true}}), ElementsAre("Sooner"));
    // A missing key, false and null all mean every event. `activeOnly` is not the name the command
    // knows, so its true is ignored and the full list comes back.
    for (const Json& every : {Json::object(), Json{{"active_only", false}}, Json{{"active_only", nullptr}},
                              Json{{"activeOnly", true}}})
        EXPECT_THAT(names(every), ElementsAre("Off", "Sooner", "Later")) << every.dump();

    // Deleting takes the history along; a second delete is no failure.
    ASSERT_TRUE(on_db([&](database::Connection& c) {
                    // Logged directly so that the event has a history row when it is deleted; the
                    // count below would otherwise be 0 without proving anything.
                    return database::log_event_history(c, id, "Later", "p1", "mods_added",
                                                       std::vector<std::string>{"1"}, std::nullopt);
                }).ok());
    for (int i = 0; i < 2; ++i) EXPECT_EQ(router.call("delete_scheduled_event", {{"id", id}}), "null");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM event_scheduler_history"), "0");
    EXPECT_EQ(router.error_of("get_scheduled_event", {{"id", id}}),
              "Failed to get scheduled event: Query returned no rows");
    EXPECT_EQ(call_json("get_scheduled_event", {{"id", off["id"]}}), off);
}

TEST_F(EventCommands, AStartedEventIsReleasedBeforeItsRowChanges) {
    auto release = std::make_shared<RecordingEventRelease>(router.shared);
    // Registered under the interface type. The test keeps its own pointer to the same object to
    // read `seen` and to set `failure` later.
    router.state->manage<StartedEventRelease>(release);
    const std::int64_t now = event_test_now();
    // The flags are written by SQL because the "Ended" case needs a row that is both ended and
    // active, a state `mark_event_ended` does not leave behind.
    auto started = [&](const std::string& name, bool ended) {
        const std::int64_t id = create(minimal(name, now - 60, now + 3600))["id"];
        router.run("UPDATE event_scheduled_events SET is_active = 1, is_started = 1, is_ended = " +
                   std::string(ended ? "1" : "0") + " WHERE id = " + std::to_string(id));
        return id;
    };
    const std::int64_t running = started("Running", false);
    const std::int64_t ended = started("Ended", true);
    const std::int64_t waiting = create(minimal("Waiting", now + 60, now + 3600))["id"];

    call_json("toggle_scheduled_event", {{"id", running}, {"is_active", false}});
    call_json("toggle_scheduled_event", {{"id", ended}, {"is_active", false}});
    EXPECT_EQ(router.call("delete_scheduled_event", {{"id", waiting}}), "null");
    // The release itself tells whether an event not ended has started (under the service's lock).
    EXPECT_THAT(release.get()->seen, ElementsAre("Running active=1", "Waiting active=0"));

    // A release that fails keeps the row for another try.
    const std::int64_t second = started("Second", false);
    // Stays set to the end of the test. Both commands pass the release's own message on unchanged,
    // and the row must then still exist with `is_active` at 1.
    release->failure = "Failed to remove mods";
    EXPECT_EQ(router.error_of("delete_scheduled_event", {{"id", second}}), "Failed to remove mods");
    EXPECT_EQ(router.error_of("toggle_scheduled_event", {{"id", second}, {"is_active", false}}),
              "Failed to remove mods");
    EXPECT_EQ(sql("SELECT is_active FROM event_scheduled_events WHERE id = " + std::to_string(second)), "1");
    // `failure` is still set, so the null reply also shows that no release is asked for when the
    // event does not exist.
    EXPECT_EQ(router.call("delete_scheduled_event", {{"id", 999}}), "null");
}

TEST_F(EventCommands, HistoryPagesNewestFirst) {
    const std::int64_t now = event_test_now();
    const std::int64_t a = create(minimal("A", now, now + 60))["id"];
    const std::int64_t b = create(minimal("B", now, now + 60))["id"];
    create(minimal("Quiet", now, now + 60));
    on_db([&](database::Connection& c) {
        // Entry i is stamped 100 * i seconds ago, so p1 is the newest though it has the lowest id:
        // ordering by id would give the reverse of what is expected. Odd entries belong to A and
        // even ones to B.
        for (int i = 1; i <= 20; ++i)
            EXPECT_TRUE(database::log_event_history(c, i % 2 ? a : b, "E", "p" + std::to_string(i),
                                                    "mods_added", std::vector<std::string>{"1"}, std::nullopt,
                                                    now - 100 * i)
                            .ok());
        return 0;
    });
    router.run("UPDATE event_scheduler_history SET mod_ids = 'x' WHERE profile_uuid = 'p3'");
    auto profiles = [&](const Json& args) {
        std::vector<std::string> out;
        for (const auto& h : call_json("get_event_scheduler_history", args)) out.push_back(h["profile_uuid"]);
        return out;
    };
    EXPECT_EQ(profiles(Json::object()).size(), 20u);
    EXPECT_EQ(profiles(Json::object()).front(), "p1");
    // Skips p1 to p10 and takes the next five. An offset without a limit, as in the next check,
    // has no effect and all 20 rows come back.
    EXPECT_THAT(profiles({{"limit", 5}, {"offset", 10}}), ElementsAre("p11", "p12", "p13", "p14", "p15"));
    EXPECT_EQ(profiles({{"offset", 10}}).size(), 20u);
    EXPECT_TRUE(profiles({{"limit", 0}}).empty());
    EXPECT_THAT(profiles({{"event_id", b}, {"limit", 3}}), ElementsAre("p2", "p4", "p6"));
    // `a + 2` is "Quiet", the third event created, which has no history: the answer is an empty
    // list and not an error.
    EXPECT_TRUE(profiles({{"event_id", a + 2}}).empty());
    EXPECT_THAT(router.error_of("get_event_scheduler_history", {{"limit", -1}}),
                StartsWith("invalid args `limit`"));

    // Offset 2 lands on p3, entry 3: it belongs to A as an odd one and is stamped 3 * 100 = 300
    // seconds ago. Its list was overwritten with 'x' above, and damaged text reads as null without
    // failing the page.
    const Json third = call_json("get_event_scheduler_history", {{"limit", 1}, {"offset", 2}})[0];
    EXPECT_EQ(third.dump(), "{\"id\":3,\"event_id\":" + std::to_string(a) +
                                ",\"event_name\":\"E\",\"profile_uuid\":\"p3\",\"action\":\"mods_added\","
                                "\"mod_ids\":null,\"error_message\":null,\"timestamp\":" +
                                std::to_string(now - 300) + "}");
}

TEST_F(EventCommands, OldHistoryIsDeletedByAge) {
    const std::int64_t now = event_test_now();
    const std::int64_t id = create(minimal("A", now, now + 60))["id"];
    const std::int64_t day = 86400;
    on_db([&](database::Connection& c) {
        // With 30 days kept, the first two ages are past the limit and the last two within it. The
        // 100 extra seconds and the full day on the other side keep the result the same if the
        // clock ticks before the command reads it.
        for (std::int64_t age : {31 * day, 30 * day + 100, 29 * day, std::int64_t{0}})
            EXPECT_TRUE(database::log_event_history(c, id, "A", "p", "failed", std::nullopt, std::string("e"),
                                                    now - age)
                            .ok());
        return 0;
    });
    LogCapture log(kEventDbModule);
    // The second value is the smallest number of days whose product with 86400 no longer fits in
    // 64 bits; it must be refused before it is multiplied, or the cut-off would be meaningless.
    for (const Json& refused :
         {Json{{"days", -1}}, Json{{"days", std::numeric_limits<std::int64_t>::max() / day + 1}}})
        EXPECT_EQ(router.error_of("delete_old_event_scheduler_history", refused),
                  refused["days"] < 0 ? "Days must not be negative" : "Days value out of range");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM event_scheduler_history"), "4");

    EXPECT_EQ(router.call("delete_old_event_scheduler_history", {{"days", 30}}), "2");
    EXPECT_TRUE(log.contains("[EVENT_SCHEDULER] Deleted 2 old history entries (older than 30 days)"));
    // A run that deletes nothing must not write a log line, so the count of lines is compared and
    // not their text.
    const auto lines = log.lines().size();
    EXPECT_EQ(router.call("delete_old_event_scheduler_history", {{"days", 30}}), "0");
    EXPECT_EQ(log.lines().size(), lines);

    // The cut-off itself: a row stamped exactly then stays.
    router.run("DELETE FROM event_scheduler_history");
    on_db([&](database::Connection& c) {
        for (std::int64_t at : {999, 1000, 1001})
            EXPECT_TRUE(
                database::log_event_history(c, id, "A", "p", "failed", std::nullopt, std::nullopt, at).ok());
        // The clock is passed in, which makes the edge exact: one day before 1000 + 86400 is 1000.
        // Of the rows at 999, 1000 and 1001 just the first lies before it, hence one deletion.
        auto cutoff = database::history_cutoff(1, 1000 + day);
        EXPECT_EQ(cutoff.value_or(0), 1000);
        // The fallback of -1 keeps a failed deletion from looking like a count.
        EXPECT_EQ(database::delete_event_history_before(c, *cutoff, 1).value_or(-1), 1);
        return 0;
    });
    EXPECT_EQ(sql("SELECT timestamp FROM event_scheduler_history ORDER BY timestamp"), "1000\n1001");
    // None kept clears them all, this second's rows too.
    EXPECT_EQ(router.call("delete_old_event_scheduler_history", {{"days", 0}}), "2");
}

TEST_F(EventCommands, RowsAsTheSchedulerReadsAndMarksThem) {
    const std::int64_t now = event_test_now();
    const std::int64_t later = create(minimal("Later", now + 50, now + 60))["id"];
    const std::int64_t sooner = create(minimal("Sooner", now + 10, now + 60))["id"];
    const std::int64_t off = create(minimal("Off", now, now + 60))["id"];
    // Two statements in one run: the first enables both events, the second damages the two lists
    // of "Later". "Off" stays disabled and must not appear among the pending events.
    router.run("UPDATE event_scheduled_events SET is_active = 1 WHERE id IN (" + std::to_string(later) +
               ", " + std::to_string(sooner) +
               ");UPDATE event_scheduled_events SET mod_ids = 'x', profile_uuids = '{' "
               "WHERE id = " +
               std::to_string(later));
    on_db([&](database::Connection& c) {
        auto pending = database::get_pending_events(c);
        EXPECT_TRUE(pending.ok()) << pending.error();
        // The lambda returns a value, so ASSERT cannot be used in it; without this return the
        // lines below would read a result that is not there.
        if (!pending.ok()) return 0;
        EXPECT_EQ(pending->size(), 2u);
        EXPECT_EQ(pending->at(0).name, "Sooner");
        // Damaged lists read as empty and as every profile.
        EXPECT_TRUE(pending->at(1).mod_ids.empty());
        // No list means every profile, so an event with damaged targets applies to all of them.
        EXPECT_EQ(pending->at(1).profile_uuids, std::nullopt);

        // Start and end get different times, so a stamp written to the wrong column would show.
        EXPECT_TRUE(database::mark_event_started(c, sooner, now + 1).ok());
        EXPECT_TRUE(database::mark_event_ended(c, sooner, now + 2).ok());
        // Marking an unknown event succeeds and changes nothing, unlike the commands, which report
        // "Query returned no rows".
        EXPECT_TRUE(database::mark_event_ended(c, 999, now).ok());
        auto ended = database::find_scheduled_event(c, sooner);
        EXPECT_TRUE(ended->is_ended && ended->is_started && !ended->is_active);
        EXPECT_EQ(ended->last_start_action_at, now + 1);
        EXPECT_EQ(ended->last_end_action_at, ended->updated_at);
        // An ended event is no longer pending, which leaves "Later".
        EXPECT_EQ(database::get_pending_events(c)->size(), 1u);

        // Lists: none stores NULL, an empty one "[]"; an unknown event is refused by the foreign key.
        EXPECT_TRUE(
            database::log_event_history(c, off, "Off", "p", "shutdown_started", std::nullopt, std::nullopt)
                .ok());
        EXPECT_TRUE(database::log_event_history(c, off, "Off", "p", "mods_removed",
                                                std::vector<std::string>{}, std::nullopt)
                        .ok());
        EXPECT_FALSE(
            database::log_event_history(c, 999, "Gone", "p", "failed", std::nullopt, std::nullopt).ok());
        // Two rows for three calls: the refused entry for event 999 left nothing behind.
        EXPECT_EQ(query_rows(c, "SELECT mod_ids, error_message FROM event_scheduler_history ORDER BY id"),
                  "NULL|NULL\n[]|NULL");
        // Runs again over tables that exist and hold rows, as every start after the first does,
        // and must succeed.
        EXPECT_TRUE(database::init_event_scheduler_tables(c).ok());
        return 0;
    });
}

TEST(EventPresets, SeededOncePerNameInTheLocalYear) {
    // Nine hours east of UTC: the first preset starts at 15:00 UTC the day before.
    testing::InZone zone("XST-9");
    // Built after the zone is set, because opening the database seeds the presets and their dates
    // are worked out in local time.
    ProfileRouter router{false};
    // The year is taken in the same zone: around New Year the local year and the UTC year differ
    // for some hours.
    const int year =
        std::stoi(platform::format_tm(platform::to_local_tm(std::chrono::system_clock::now()), "%Y"));
    using namespace std::chrono;
    // Calendar arithmetic in UTC, independent of the time zone set above. Local midnight comes 9 *
    // 3600 = 32400 seconds before it, which is subtracted below.
    const std::int64_t utc_midnight =
        duration_cast<seconds>(sys_days{std::chrono::year{year} / February / 10}.time_since_epoch()).count();
    EXPECT_EQ(router.sql("SELECT start_datetime FROM event_scheduled_events WHERE name = 'Love Ascended'"),
              std::to_string(utc_midnight - 9 * 3600));

    // A deleted preset comes back at the next start; one of the operator's own by the same name
    // does not stand in for it; the others are not seeded again.
    const std::string turkey =
        router.sql("SELECT id FROM event_scheduled_events WHERE name = 'Turkey Trial'");
    EXPECT_EQ(router.call("delete_scheduled_event", {{"id", std::stoll(turkey)}}), "null");
    router.run("DELETE FROM event_scheduled_events WHERE name = 'Love Ascended'");
    router.call("create_scheduled_event", {{"request",
                                            {{"name", "Love Ascended"},
                                             {"mod_ids", Json::array({"1"})},
                                             {"start_datetime", 0},
                                             {"end_datetime", 1}}}});
    // Capturing starts after the first seeding, so the lines seen belong to the second opening of
    // the same file.
    LogCapture log(kEventDbModule);
    ASSERT_TRUE(database::init_database(router.path).ok());
    EXPECT_THAT(log.lines(), ElementsAre("[EVENT_SCHEDULER] Seeded preset event: Love Ascended",
                                         "[EVENT_SCHEDULER] Seeded preset event: Turkey Trial"));
    // The operator's own event has the lower id and `is_preset` 0; the seeded one by the same name
    // follows it with 1. Presets come in disabled, so none runs until it is enabled.
    EXPECT_EQ(router.sql("SELECT name, is_preset, is_active FROM event_scheduled_events WHERE name IN ('Love "
                         "Ascended', 'Turkey Trial') ORDER BY id"),
              "Love Ascended|0|0\nLove Ascended|1|0\nTurkey Trial|1|0");
    // With both presets back, another start adds no line: the count stays at the two from before.
    // Five presets and the operator's event make the six rows below.
    ASSERT_TRUE(database::init_database(router.path).ok());
    EXPECT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(router.sql("SELECT COUNT(*) FROM event_scheduled_events"), "6");
}

}  // namespace
}  // namespace vam::test
