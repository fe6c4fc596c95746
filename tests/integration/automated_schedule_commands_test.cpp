// The restart and shutdown schedule commands, called by name through the router with the JSON a
// page sends, on a real database file, with the schedulers' queues seeded in memory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../support/command_harness.hpp"
#include "../support/database_fixture.hpp"
#include "../support/time_zone.hpp"
#include "commands/automated_restarts_commands.hpp"
#include "commands/automated_shutdowns_commands.hpp"
#include "database/db_conn.hpp"
#include "ipc/router.hpp"
#include "main/command_table.hpp"
#include "runtime/runtime.hpp"
#include "utils/time.hpp"

namespace vam::test {
namespace {

namespace arc = commands::automated_restarts_commands;
namespace asc = commands::automated_shutdowns_commands;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

struct ScheduleCommands : Db {
    std::shared_ptr<AppState> state = std::make_shared<AppState>();
    std::shared_ptr<DbConn> shared;
    std::shared_ptr<arc::AutomatedSchedulerState> scheduler;

    ScheduleCommands() {
        exec(conn,
             "INSERT INTO profiles (uuid, name, install_path) VALUES ('p1', 'One', '/p1'), ('p2', 'Two', "
             "'/p2'), "
             "('p3', 'Three', '/p3'), ('p4', 'Four', '/p4'), ('p5', 'Five', '/p5'), ('p6', 'Six', '/p6')");
        shared = std::make_shared<DbConn>(std::move(conn));
        state->manage<DbConn>(shared);
        scheduler = std::make_shared<arc::AutomatedSchedulerState>();
        state->manage<arc::AutomatedSchedulerState>(scheduler);
    }

    // The reply body exactly as the page receives it; errors are prefixed with "ERR ".
    std::string call(const std::string& name, const std::string& payload = "{}") {
        return testing::CommandHarness({state, nullptr}).call(name, Json::parse(payload));
    }
    Json call_json(const std::string& name, const std::string& payload) {
        const std::string body = call(name, payload);
        EXPECT_FALSE(body.starts_with("ERR ")) << name << ": " << body;
        return body.starts_with("ERR ") ? Json() : Json::parse(body);
    }
    std::string sql(const std::string& query) {
        auto g = shared->lock();
        return query_rows(**g, query);
    }
    void run(const std::string& statements) {
        auto g = shared->lock();
        exec(**g, statements);
    }
    std::vector<std::string> restart_queue() {
        std::vector<std::string> out;
        auto q = scheduler->restart_queue.lock();
        for (const auto& e : **q) out.push_back(e.profile_uuid + (e.is_manual ? " manual" : " scheduled"));
        return out;
    }
};

std::string restart_config(const std::string& uuid, const std::string& extra = "") {
    return R"({"profile_uuid":")" + uuid +
           R"(","enabled":true,"restart_time":"04:00","monday":true,"tuesday":false,"wednesday":false,)"
           R"("thursday":false,"friday":true,"saturday":false,"sunday":false,"skip_if_offline":false)" +
           extra + "}";
}
std::string set_restart(const std::string& uuid, const std::string& extra = "") {
    return R"({"profileUuid":")" + uuid + R"(","config":)" + restart_config(uuid, extra) + "}";
}
std::string set_shutdown(const std::string& uuid, const std::string& extra = "") {
    return R"({"profileUuid":")" + uuid + R"(","config":{"profile_uuid":")" + uuid +
           R"(","enabled":true,"shutdown_time":"23:00","monday":false,"tuesday":false,"wednesday":false,)"
           R"("thursday":false,"friday":false,"saturday":false,"sunday":true)" +
           extra + "}}";
}

std::vector<std::string> keys_of(const Json& o) {
    std::vector<std::string> out;
    for (auto it = o.begin(); it != o.end(); ++it) out.push_back(it.key());
    return out;
}

TEST(AutomatedScheduleCommands, SetStoresTheWholeScheduleAndGetReadsItBack) {
    ScheduleCommands t;
    EXPECT_EQ(t.call("get_automated_restart_config", R"({"profileUuid":"p1"})"), "null");
    const std::int64_t before = unix_seconds_now();
    Json set = t.call_json(
        "set_automated_restart_config",
        set_restart("p1",
                    R"(,"schedule_type":"interval","schedule_value":"{\"interval\":6,\"unit\":\"hours\"}")"));
    const std::int64_t after = unix_seconds_now();
    EXPECT_EQ(keys_of(set),
              (std::vector<std::string>{"id", "profile_uuid", "enabled", "schedule_type", "schedule_value",
                                        "restart_time", "monday", "tuesday", "wednesday", "thursday",
                                        "friday", "saturday", "sunday", "reason", "skip_if_offline",
                                        "update_before_start", "created_at", "updated_at"}));
    const Json value = Json::parse(set["schedule_value"].get<std::string>());
    EXPECT_EQ(keys_of(value), (std::vector<std::string>{"interval", "start_time", "unit"}));
    EXPECT_GE(value["start_time"].get<std::int64_t>(), before);
    EXPECT_LE(value["start_time"].get<std::int64_t>(), after);
    EXPECT_EQ(set["reason"], nullptr);
    EXPECT_EQ(t.call_json("get_automated_restart_config", R"({"profileUuid":"p1"})"), set);

    // A second set replaces the settings; without a reason the stored one stays.
    t.run("UPDATE automated_restarts SET reason = 'kept'");
    Json again =
        t.call_json("set_automated_restart_config", set_restart("p1", R"(,"schedule_type":"daily")"));
    EXPECT_EQ(again["id"], set["id"]);
    EXPECT_EQ(again["schedule_type"], "daily");
    EXPECT_EQ(again["schedule_value"], "");
    EXPECT_EQ(again["reason"], "kept");

    // A request copied from another profile is stored for the profile the page names.
    Json copied = t.call_json("set_automated_restart_config",
                              R"({"profileUuid":"p2","config":)" + restart_config("p1") + "}");
    EXPECT_EQ(copied["profile_uuid"], "p2");
    EXPECT_EQ(t.sql("SELECT profile_uuid FROM automated_restarts ORDER BY id"), "p1\np2");

    // Required fields of the request are required.
    EXPECT_THAT(t.call("set_automated_restart_config",
                       R"({"profileUuid":"p3","config":{"profile_uuid":"p3","enabled":true}})"),
                StartsWith("ERR \"invalid args `config` for command `set_automated_restart_config`"));

    Json shutdown =
        t.call_json("set_automated_shutdown_config", set_shutdown("p1", R"(,"check_for_updates":true)"));
    EXPECT_EQ(keys_of(shutdown),
              (std::vector<std::string>{"id", "profile_uuid", "enabled", "schedule_type", "schedule_value",
                                        "shutdown_time", "monday", "tuesday", "wednesday", "thursday",
                                        "friday", "saturday", "sunday", "reason", "check_for_updates",
                                        "created_at", "updated_at"}));
    EXPECT_EQ(shutdown["check_for_updates"], true);
    EXPECT_EQ(t.call_json("get_automated_shutdown_config", R"({"profileUuid":"p1"})"), shutdown);
}

TEST(AutomatedScheduleCommands, GetAnchorsAnUnanchoredIntervalAtItsLastChange) {
    ScheduleCommands t;
    t.run(
        "INSERT INTO automated_restarts (profile_uuid, enabled, schedule_type, schedule_value, restart_time, "
        "created_at, updated_at) VALUES ('p1', 1, 'interval', '{\"unit\":\"hours\",\"interval\":2}', "
        "'04:00', "
        "'2025-01-01 00:00:00', '2025-01-02 00:00:00')");
    Json got = t.call_json("get_automated_restart_config", R"({"profileUuid":"p1"})");
    EXPECT_EQ(got["schedule_value"], R"({"interval":2,"start_time":)" +
                                         std::to_string(*parse_utc_datetime("2025-01-02 00:00:00")) +
                                         R"(,"unit":"hours"})");
    EXPECT_NE(got["updated_at"], "2025-01-02 00:00:00");
    EXPECT_EQ(t.call_json("get_automated_restart_config", R"({"profileUuid":"p1"})")["schedule_value"],
              got["schedule_value"]);
}

TEST(AutomatedScheduleCommands, UpdateBeforeStartIsRefusedWhileStartUpSettingsHaveItAndTheQueueIsKept) {
    ScheduleCommands t;
    t.run(
        "INSERT INTO startup_settings (profile_uuid, enabled, delete_mods_before_start, update_before_start, "
        "created_at, updated_at) VALUES ('p1', 0, 0, 1, 'c', 'u')");
    {
        auto q = t.scheduler->restart_queue.lock();
        (*q)->push_back({"p1", 10, false});
        (*q)->push_back({"p1", 11, true});
    }
    const std::string refusal =
        "ERR \"Cannot enable 'Update Before Start' in automated restarts while it is already enabled in "
        "startup "
        "settings for this profile. Please disable it in startup settings first.\"";
    EXPECT_EQ(t.call("set_automated_restart_config", set_restart("p1", R"(,"update_before_start":true)")),
              refusal);
    EXPECT_EQ(t.sql("SELECT COUNT(*) FROM automated_restarts"), "0");
    EXPECT_THAT(t.restart_queue(), ElementsAre("p1 scheduled", "p1 manual"));

    // Without it the set goes through and drops the profile's scheduled entry, not the manual one.
    t.call_json("set_automated_restart_config", set_restart("p1"));
    EXPECT_THAT(t.restart_queue(), ElementsAre("p1 manual"));

    // An update that turns it on is refused the same way and changes nothing.
    EXPECT_EQ(t.call("update_automated_restart_config",
                     R"({"profileUuid":"p1","update":{"update_before_start":true,"enabled":false}})"),
              refusal);
    EXPECT_EQ(t.sql("SELECT enabled, update_before_start FROM automated_restarts"), "1|0");
    // Another profile is free to use it.
    EXPECT_EQ(t.call_json("set_automated_restart_config",
                          set_restart("p2", R"(,"update_before_start":true)"))["update_before_start"],
              true);
}

TEST(AutomatedScheduleCommands, UpdatesChangeSomeFieldsAndRefuseWhatCannotBeStored) {
    ScheduleCommands t;
    EXPECT_EQ(t.call("update_automated_restart_config", R"({"profileUuid":"p1","update":{}})"),
              "ERR \"No fields to update\"");
    EXPECT_EQ(t.call("update_automated_restart_config", R"({"profileUuid":"p1","update":{"enabled":true}})"),
              "ERR \"Automated restart configuration not found\"");
    EXPECT_THAT(
        t.call("update_automated_restart_config", R"({"profileUuid":"p1","update":{"enabled":1}})"),
        StartsWith("ERR \"invalid args `update` for command `update_automated_restart_config`: invalid type: "
                   "integer `1`, expected a boolean"));
    EXPECT_EQ(t.sql("SELECT COUNT(*) FROM automated_restarts"), "0");

    t.call_json(
        "set_automated_restart_config",
        set_restart(
            "p1",
            R"(,"schedule_type":"interval","schedule_value":"{\"interval\":1,\"unit\":\"days\",\"start_time\":5}","reason":"r")"));
    EXPECT_EQ(
        t.call("update_automated_restart_config",
               R"({"profileUuid":"p1","update":{"schedule_value":"{\"interval\":0,\"unit\":\"days\"}"}})"),
        "ERR \"Interval must be at least 1\"");
    EXPECT_EQ(
        t.call("set_automated_restart_config",
               set_restart(
                   "p1",
                   R"(,"schedule_type":"interval","schedule_value":"{\"interval\":-3,\"unit\":\"days\"}")")),
        "ERR \"Interval must be at least 1\"");

    // A value of the stored interval kind is anchored now; one sent with another kind is kept as sent.
    const std::int64_t before = unix_seconds_now();
    Json anchored = t.call_json(
        "update_automated_restart_config",
        R"({"profileUuid":"p1","update":{"schedule_value":"{\"interval\":3,\"unit\":\"hours\"}","reason":null}})");
    const std::int64_t start = Json::parse(anchored["schedule_value"].get<std::string>())["start_time"];
    EXPECT_GE(start, before);
    EXPECT_LE(start, unix_seconds_now());
    EXPECT_EQ(anchored["reason"], "r");
    EXPECT_EQ(anchored["restart_time"], "04:00");
    Json cron = t.call_json(
        "update_automated_restart_config",
        R"({"profileUuid":"p1","update":{"schedule_type":"cron","schedule_value":"{\"interval\":3,\"unit\":\"hours\"}"}})");
    EXPECT_EQ(cron["schedule_value"], R"({"interval":3,"unit":"hours"})");
    EXPECT_EQ(t.call_json("update_automated_restart_config",
                          R"({"profileUuid":"p1","update":{"reason":""}})")["reason"],
              "");

    t.call_json("set_automated_shutdown_config", set_shutdown("p1"));
    Json shutdown =
        t.call_json("update_automated_shutdown_config",
                    R"({"profileUuid":"p1","update":{"shutdown_time":"22:30","check_for_updates":true}})");
    EXPECT_EQ(shutdown["shutdown_time"], "22:30");
    EXPECT_EQ(shutdown["check_for_updates"], true);
    EXPECT_EQ(shutdown["sunday"], true);
}

TEST(AutomatedScheduleCommands, DeletionDropsTheProfilesScheduledEntriesAndThenTheRow) {
    ScheduleCommands t;
    t.call_json("set_automated_restart_config", set_restart("p1"));
    t.call_json("set_automated_shutdown_config", set_shutdown("p1"));
    {
        auto q = t.scheduler->restart_queue.lock();
        (*q)->push_back({"p1", 10, false});
        (*q)->push_back({"p2", 11, false});
        (*q)->push_back({"p1", 12, true});
        auto s = t.scheduler->shutdown_queue.lock();
        (*s)->push_back({"p1", 10, false});
    }
    EXPECT_EQ(t.call("delete_automated_restart_config", R"({"profileUuid":"p1"})"), "null");
    EXPECT_THAT(t.restart_queue(), ElementsAre("p2 scheduled", "p1 manual"));
    EXPECT_EQ(t.call("delete_automated_restart_config", R"({"profileUuid":"p1"})"),
              "ERR \"Automated restart configuration not found\"");
    EXPECT_EQ(t.call("delete_automated_shutdown_config", R"({"profileUuid":"p1"})"), "null");
    EXPECT_TRUE((*t.scheduler->shutdown_queue.lock())->empty());
    EXPECT_EQ(t.call("delete_automated_shutdown_config", R"({"profileUuid":"p1"})"),
              "ERR \"Automated shutdown configuration not found\"");
    EXPECT_EQ(
        t.sql("SELECT COUNT(*) FROM automated_restarts") + t.sql("SELECT COUNT(*) FROM automated_shutdowns"),
        "00");
}

TEST(AutomatedScheduleCommands, BrokenLocksAreReportedAndNothingIsWritten) {
    ScheduleCommands t;
    t.call_json("set_automated_restart_config", set_restart("p1"));
    t.scheduler->restart_queue.poison_for_test();
    t.scheduler->shutdown_queue.poison_for_test();
    const std::string queue_error = "ERR \"Queue lock error: poisoned lock: another task failed inside\"";
    EXPECT_EQ(t.call("set_automated_restart_config", set_restart("p1", R"(,"enabled":false)")), queue_error);
    EXPECT_EQ(t.call("set_automated_shutdown_config", set_shutdown("p1")), queue_error);
    EXPECT_EQ(t.call("delete_automated_restart_config", R"({"profileUuid":"p1"})"), queue_error);
    EXPECT_EQ(
        t.sql("SELECT enabled FROM automated_restarts") + t.sql("SELECT COUNT(*) FROM automated_shutdowns"),
        "10");

    t.shared->poison_for_test();
    const std::string db_error = "ERR \"Database lock error: poisoned lock: another task failed inside\"";
    for (const char* command : {"get_automated_restart_config", "get_automated_shutdown_config",
                                "get_all_automated_restart_configs", "delete_automated_shutdown_config"})
        EXPECT_EQ(t.call(command, R"({"profileUuid":"p1"})"), db_error) << command;
}

TEST(AutomatedScheduleCommands, ListsShowEachScheduleWithItsProfileAndNextRun) {
    testing::InZone zone(testing::berlin_zone());
    ScheduleCommands t;
    EXPECT_EQ(t.call("get_all_automated_restart_configs"), "[]");
    auto cron_row = [](const char* uuid, const char* expression, int enabled, const char* created) {
        return std::string(
                   "INSERT INTO automated_restarts (profile_uuid, enabled, schedule_type, schedule_value, "
                   "restart_time, created_at, updated_at) VALUES ('") +
               uuid + "', " + std::to_string(enabled) + ", 'cron', '{\"expression\":\"" + expression +
               "\"}', '04:00', '" + created + "', '" + created + "');";
    };
    t.run(
        cron_row("p1", "0 4 * * 1-5", 1, "2025-01-01 00:00:06") +
        cron_row("p2", "30 3 * * 0", 1, "2025-01-01 00:00:05") +
        cron_row("p3", "0 30 3 * * 7", 1, "2025-01-01 00:00:04") +
        cron_row("p4", "@daily", 1, "2025-01-01 00:00:03") +
        cron_row("p6", "@daily", 0, "2025-01-01 00:00:01") +
        "INSERT INTO automated_restarts (profile_uuid, enabled, schedule_type, schedule_value, restart_time, "
        "created_at, updated_at) VALUES ('p5', 1, 'daily', '{}', '02:30', '2025-01-01 00:00:02', "
        "'2025-01-01 00:00:02');");
    auto local = [](int y, unsigned mo, unsigned d, int h, int mi) {
        return platform::local_instants({y, mo, d, h, mi, 0}).first;
    };

    const std::int64_t friday_5 = local(2025, 6, 6, 5, 0);
    auto listed = block_on(arc::list_restart_configs_with_next_time(t.shared, friday_5));
    ASSERT_TRUE(listed.ok()) << listed.error();
    std::vector<std::string> names;
    std::vector<std::optional<std::int64_t>> next;
    for (const auto& s : *listed) {
        names.push_back(s.profile_name);
        next.push_back(s.next_restart_time);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"One", "Two", "Three", "Four", "Five", "Six"}));
    EXPECT_EQ(next, (std::vector<std::optional<std::int64_t>>{
                        local(2025, 6, 9, 4, 0), local(2025, 6, 8, 3, 30), local(2025, 6, 8, 3, 30),
                        local(2025, 6, 7, 0, 0), local(2025, 6, 7, 2, 30), std::nullopt}));

    // The daily 02:30 has no run on the day the clocks skip that hour.
    auto spring = block_on(arc::list_restart_configs_with_next_time(t.shared, local(2025, 3, 30, 0, 10)));
    ASSERT_TRUE(spring.ok());
    EXPECT_EQ((*spring)[4].next_restart_time, std::nullopt);
    EXPECT_EQ((*spring)[3].next_restart_time, local(2025, 3, 31, 0, 0));

    // A list after the zone changed reads the new zone's clock: nothing of the last list's zone stays.
    {
        testing::InZone new_york("EST5EDT,M3.2.0,M11.1.0");
        auto moved = block_on(arc::list_restart_configs_with_next_time(t.shared, friday_5));
        ASSERT_TRUE(moved.ok());
        EXPECT_EQ((*moved)[4].next_restart_time, local(2025, 6, 6, 2, 30));
        EXPECT_NE((*moved)[4].next_restart_time, next[4]);
    }

    // The command answers with the same elements for the present moment.
    const std::int64_t before = unix_seconds_now();
    Json all = t.call_json("get_all_automated_restart_configs", "{}");
    const std::int64_t after = unix_seconds_now();
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(keys_of(all[0]), (std::vector<std::string>{"restart", "profile_name", "next_restart_time"}));
    EXPECT_EQ(all[5]["next_restart_time"], nullptr);
    const auto row = JsonCodec<database::AutomatedRestart>::read(all[0]["restart"]);
    ASSERT_TRUE(row.ok()) << row.error();
    const std::int64_t shown = all[0]["next_restart_time"];
    EXPECT_TRUE(shown == arc::calculate_next_restart_time(*row, before) ||
                shown == arc::calculate_next_restart_time(*row, after));

    t.call_json("set_automated_shutdown_config", set_shutdown("p2"));
    Json shutdowns = t.call_json("get_all_automated_shutdown_configs", "{}");
    ASSERT_EQ(shutdowns.size(), 1u);
    EXPECT_EQ(keys_of(shutdowns[0]),
              (std::vector<std::string>{"shutdown", "profile_name", "next_shutdown_time"}));
    EXPECT_EQ(shutdowns[0]["profile_name"], "Two");
    EXPECT_TRUE(shutdowns[0]["next_shutdown_time"].is_number_integer());
}

}  // namespace
}  // namespace vam::test
