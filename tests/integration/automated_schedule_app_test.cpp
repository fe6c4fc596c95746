// The restart and shutdown schedule commands in the running application, called over its page
// server the way the pages call them, in a zone with daylight-saving changes.
#include <gtest/gtest.h>

#include "../support/running_app.hpp"
#include "../support/time_zone.hpp"
#include "commands/automated_restarts_commands.hpp"
#include "database/schema.hpp"
#include "model/json.hpp"
#include "utils/cron.hpp"
#include "utils/time.hpp"

namespace vam {
namespace {

using testing::RunningApp;

// The JSON of a reply: the result, or the error string of a refused call.
Json body_json(const std::pair<long, std::string>& reply) {
    return Json::parse(reply.second);
}

TEST(AutomatedScheduleApp, SchedulesAreSetReadListedChangedAndDeletedOverIpc) {
    testing::InZone zone(testing::berlin_zone());
    RunningApp app;
    app.env.emplace_back("TZ", testing::berlin_zone());
    app.start({"--no-window", "--port", "0"});
    // The commands are called once start-up has settled, as a page would.
    ASSERT_TRUE(app.wait_for_out("RCON connectivity service started\n")) << app.out() << app.err();
    {
        auto db = database::Connection::open((app.home / database::kDatabaseFileName).string());
        ASSERT_TRUE(db.ok()) << db.error();
        auto added = db->execute_batch(
            "PRAGMA busy_timeout = 5000; INSERT INTO profiles (uuid, name, install_path) VALUES ('p1', "
            "'One', "
            "'/p1')");
        ASSERT_TRUE(added.ok()) << added.error();
    }

    const std::string days = R"("monday":false,"tuesday":false,"wednesday":false,"thursday":false,)"
                             R"("friday":false,"saturday":false,"sunday":false)";
    const std::int64_t before = unix_seconds_now();
    auto set = app.invoke(
        "set_automated_restart_config",
        R"({"profileUuid":"p1","config":{"profile_uuid":"p1","enabled":true,"schedule_type":"interval",)"
        R"("schedule_value":"{\"interval\":6,\"unit\":\"hours\"}","restart_time":"04:00",)" +
            days + R"(,"skip_if_offline":false}})");
    ASSERT_EQ(set.first, 200) << set.second << app.out() << app.err();
    auto got = app.invoke("get_automated_restart_config", R"({"profileUuid":"p1"})");
    ASSERT_EQ(got.first, 200) << got.second;
    const Json row = body_json(got);
    std::vector<std::string> keys;
    for (auto it = row.begin(); it != row.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "id", "profile_uuid", "enabled", "schedule_type", "schedule_value", "restart_time",
                        "monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday",
                        "reason", "skip_if_offline", "update_before_start", "created_at", "updated_at"}));
    const Json value = Json::parse(row["schedule_value"].get<std::string>());
    const std::int64_t start = value["start_time"];
    EXPECT_GE(start, before);
    EXPECT_LE(start, unix_seconds_now());
    EXPECT_EQ(row["schedule_value"],
              R"({"interval":6,"start_time":)" + std::to_string(start) + R"(,"unit":"hours"})");
    // Stamps are UTC.
    const auto created = parse_utc_datetime(row["created_at"].get<std::string>());
    ASSERT_TRUE(created.has_value());
    EXPECT_LE(std::llabs(*created - start), 2);

    // A weekday cron shutdown, listed with the next run the application computes in local time.
    auto shutdown = app.invoke(
        "set_automated_shutdown_config",
        R"({"profileUuid":"p1","config":{"profile_uuid":"p1","enabled":true,"schedule_type":"cron",)"
        R"("schedule_value":"{\"expression\":\"0 4 * * 1-5\"}","shutdown_time":"04:00",)" +
            days + "}}");
    ASSERT_EQ(shutdown.first, 200) << shutdown.second;
    const std::int64_t list_before = unix_seconds_now();
    auto listed = app.invoke("get_all_automated_shutdown_configs");
    const std::int64_t list_after = unix_seconds_now();
    ASSERT_EQ(listed.first, 200) << listed.second;
    const Json list = body_json(listed);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["profile_name"], "One");
    const std::int64_t next = list[0]["next_shutdown_time"];
    EXPECT_TRUE(next == cron::next_after("0 4 * * 1-5", list_before) ||
                next == cron::next_after("0 4 * * 1-5", list_after))
        << next;
    const platform::LocalDateTime at = platform::to_local(next);
    EXPECT_EQ(at.hour, 4);
    EXPECT_EQ(at.minute, 0);

    // Refusals reach the page as their texts.
    auto empty = app.invoke("update_automated_restart_config", R"({"profileUuid":"p1","update":{}})");
    EXPECT_GE(empty.first, 400);
    EXPECT_EQ(body_json(empty), "No fields to update");
    auto ill_typed =
        app.invoke("update_automated_restart_config", R"({"profileUuid":"p1","update":{"enabled":1}})");
    EXPECT_GE(ill_typed.first, 400);
    EXPECT_EQ(body_json(ill_typed).get<std::string>().rfind("invalid args `update`", 0), 0u)
        << ill_typed.second;

    // With Update Before Start in the start-up settings, neither the set nor the update turns it on here.
    auto startup = app.invoke(
        "update_startup_settings",
        R"({"profileUuid":"p1","request":{"enabled":true,"delete_mods_before_start":false,"update_before_start":true}})");
    ASSERT_EQ(startup.first, 200) << startup.second;
    auto refused = app.invoke("update_automated_restart_config",
                              R"({"profileUuid":"p1","update":{"update_before_start":true}})");
    EXPECT_GE(refused.first, 400);
    EXPECT_EQ(body_json(refused).get<std::string>().rfind("Cannot enable 'Update Before Start'", 0), 0u)
        << refused.second;

    EXPECT_EQ(app.invoke("delete_automated_restart_config", R"({"profileUuid":"p1"})").second, "null");
    auto again = app.invoke("delete_automated_restart_config", R"({"profileUuid":"p1"})");
    EXPECT_GE(again.first, 400);
    EXPECT_EQ(body_json(again), "Automated restart configuration not found");
    EXPECT_EQ(app.invoke("get_automated_restart_config", R"({"profileUuid":"p1"})").second, "null");

    ASSERT_TRUE(app.terminate().ok());
    EXPECT_EQ(app.wait_exit(), 0);
}

}  // namespace
}  // namespace vam
