// Command pools and scheduled commands in the running application, called over its page server:
// a pool run on two fake game servers with its pause between commands, and scheduled commands
// created, listed and switched off as the page does.
#include <gtest/gtest.h>

#include <algorithm>

#include "../fakes/ark_server/fake_ark_install.hpp"
#include "../support/database_fixture.hpp"
#include "../support/eventually.hpp"
#include "../support/time_zone.hpp"
#include "database/profiles.hpp"
#include "model/json.hpp"
// After the fixtures, whose helpers name gtest's `testing` before vam::testing exists.
#include "../support/running_app.hpp"

namespace vam::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kReplyDelayMs = 300;

class RconPoolsApp : public ::testing::Test {
  protected:
    void SetUp() override {
        for (auto* s : {&a, &b}) {
            s->write_control({{"rcon_reply_delay_ms", kReplyDelayMs}});
            s->start();
        }
        {
            auto conn = database::init_database(db_path.string());
            ASSERT_TRUE(conn.ok()) << conn.error();
            test::exec(
                *conn,
                "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('uuid-a', 'a', '" +
                    a.install_path() + "', '" + database::new_tracking_id() + "'), ('uuid-b', 'b', '" +
                    b.install_path() + "', '" + database::new_tracking_id() + "')");
        }
        app.env.emplace_back("TZ", berlin_zone());
        app.start({"--no-window", "--port", "0"});
        started = true;
        ASSERT_FALSE(app.ui_url().empty()) << app.out() << app.err();
    }
    void TearDown() override {
        if (HasFailure()) ADD_FAILURE() << app.out() << app.err();
        if (started) {
            EXPECT_TRUE(app.terminate().ok());
            EXPECT_EQ(app.wait_exit(), 0);
        }
    }
    std::string sql(const std::string& query) {
        auto conn = database::Connection::open(db_path.string());
        if (!conn.ok()) return conn.error();
        (void)conn->execute_batch("PRAGMA busy_timeout = 5000");
        return test::query_rows(*conn, query);
    }
    Json ok(const std::string& command, const Json& args) {
        auto [status, body] = app.invoke(command, args.dump());
        EXPECT_EQ(status, 200) << command << ": " << body;
        auto v = json_parse_value(body);
        return v.ok() ? *v : Json();
    }
    std::string refused(const std::string& command, const Json& args) {
        auto [status, body] = app.invoke(command, args.dump());
        EXPECT_NE(status, 200) << body;
        auto v = json_parse_value(body);
        return v.ok() && v->is_string() ? v->get<std::string>() : body;
    }

    FakeArkServer a{"pool-app"}, b{"pool-app"};
    RunningApp app;
    fs::path db_path = app.home / database::kDatabaseFileName;
    bool started = false;
};

// The receipt times (ms) of the console commands a server was sent, in order.
std::vector<std::pair<std::string, std::int64_t>> received(const FakeArkServer& s) {
    std::vector<std::pair<std::string, std::int64_t>> out;
    for (const auto& l : s.transcript())
        if (l["channel"] == "rcon")
            out.emplace_back(l["command"].get<std::string>(), l["time_ms"].get<std::int64_t>());
    return out;
}

TEST_F(RconPoolsApp, APoolRunKeepsItsPauseAfterEachCommandHasEndedEverywhere) {
    auto created = ok("create_rcon_command_pool", {{"request",
                                                    {{"name", "P"},
                                                     {"min_commands", 3},
                                                     {"max_commands", 3},
                                                     {"grace_period_ms", 2000},
                                                     {"items",
                                                      {{{"command", "Broadcast one"}, {"weight", 1}},
                                                       {{"command", "Broadcast two"}, {"weight", 5}},
                                                       {{"command", "ServerChat three"}, {"weight", 1}}}}}}});
    const auto id = created["data"].get<std::int64_t>();

    auto [status, body] = app.invoke("execute_rcon_command_pool",
                                     Json{{"request", {{"pool_id", id}, {"profile_uuids", nullptr}}}}.dump());
    ASSERT_EQ(status, 200) << body;
    EXPECT_EQ(
        body.rfind(R"({"success":true,"message":"Executed 3 commands from pool 'P'","data":{"pool_name":"P",)"
                   R"("results":{)",
                   0),
        0u)
        << body;
    const Json reply = *json_parse_value(body);
    const auto selected = reply["data"]["selected_commands"].get<std::vector<std::string>>();
    ASSERT_EQ(selected.size(), 3u);
    ASSERT_EQ(reply["data"]["results"].size(), 6u);
    for (const std::string uuid : {"uuid-a", "uuid-b"})
        for (const auto& c : selected) {
            const auto& r = reply["data"]["results"][uuid + "__" + c];
            EXPECT_EQ(r["success"], true) << uuid << " " << c;
            EXPECT_EQ(r["response"], "Server received. But no response!!");
        }

    // Each command reaches the servers in the order drawn, and only once the previous one has
    // ended on both (each reply takes kReplyDelayMs) and the pause has passed.
    const auto on_a = received(a), on_b = received(b);
    ASSERT_EQ(on_a.size(), 3u);
    ASSERT_EQ(on_b.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(on_a[i].first, selected[i]);
        EXPECT_EQ(on_b[i].first, selected[i]);
    }
    for (std::size_t i = 1; i < 3; ++i) {
        const auto previous_ended = std::max(on_a[i - 1].second, on_b[i - 1].second) + kReplyDelayMs;
        EXPECT_GE(std::min(on_a[i].second, on_b[i].second), previous_ended + 2000) << "command " << i;
    }
    EXPECT_EQ(sql("SELECT DISTINCT execution_type FROM rcon_command_history"), "pool");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM rcon_command_history WHERE profile_uuid IS NULL"),
              "3");  // every server

    EXPECT_EQ(
        refused("execute_rcon_command_pool", {{"request", {{"pool_id", 404}, {"profile_uuids", nullptr}}}}),
        "Command pool 404 not found");
    auto empty = ok(
        "create_rcon_command_pool",
        {{"request", {{"name", "E"}, {"min_commands", 1}, {"max_commands", 1}, {"items", Json::array()}}}});
    EXPECT_EQ(refused("execute_rcon_command_pool", {{"request", {{"pool_id", empty["data"]}}}}),
              "Command pool has no items");
}

TEST_F(RconPoolsApp, ScheduledCommandsAsThePageKeepsThem) {
    ok("create_rcon_server_group", {{"request", {{"name", "G"}, {"member_uuids", {"uuid-a", "uuid-b"}}}}});
    const std::string group_id = sql("SELECT id FROM rcon_server_groups");
    Json base{{"command", "Broadcast hi"},
              {"target_type", "group"},
              {"server_group_id", std::stoll(group_id)},
              {"schedule_type", "cron"},
              {"schedule_value", {{"expression", "30 6 * * 0"}}}};
    auto grouped = ok("create_rcon_scheduled_command", {{"request", base}});
    EXPECT_EQ(grouped["message"], "Scheduled command created successfully");
    EXPECT_EQ(sql("SELECT profile_uuids, server_group_id FROM rcon_scheduled_commands"),
              R"(["uuid-a","uuid-b"]|)" + group_id);
    // Sunday 06:30 in Berlin.
    const auto next = std::stoll(sql("SELECT next_run_at FROM rcon_scheduled_commands"));
    {
        InZone zone(berlin_zone());
        const auto t = platform::to_local(next);
        EXPECT_EQ(t.hour, 6);
        EXPECT_EQ(t.minute, 30);
        EXPECT_EQ(platform::format_tm(platform::to_local_tm(
                                          std::chrono::system_clock::time_point(std::chrono::seconds(next))),
                                      "%A"),
                  "Sunday");
    }

    Json shutdown{{"command", "Broadcast bye"},
                  {"target_type", "broadcast"},
                  {"schedule_type", "shutdown"},
                  {"schedule_value", {{"percentage_threshold", 50}, {"execute_on_early_termination", true}}}};
    const auto shutdown_id =
        ok("create_rcon_scheduled_command", {{"request", shutdown}})["data"].get<std::int64_t>();
    EXPECT_EQ(sql("SELECT schedule_value, next_run_at FROM rcon_scheduled_commands WHERE id = " +
                  std::to_string(shutdown_id)),
              R"({"execute_on_early_termination":true,"percentage_threshold":50}|0)");

    auto with = [&](Json changes) {
        Json r = base;
        for (auto& [k, v] : changes.items()) r[k] = v;
        return Json{{"request", r}};
    };
    EXPECT_EQ(refused("create_rcon_scheduled_command", with({{"target_type", "Group"}})),
              "Invalid target type. Must be 'broadcast', 'individual', or 'group'");
    EXPECT_EQ(refused("create_rcon_scheduled_command", with({{"server_group_id", nullptr}})),
              "Server group ID is required for group target type");
    EXPECT_EQ(refused("create_rcon_scheduled_command",
                      with({{"schedule_type", "daily"}, {"schedule_value", {{"time", "24:00"}}}})),
              "Database error: Invalid column type Text at index: 0, name: Invalid time format");
    EXPECT_EQ(refused("create_rcon_scheduled_command",
                      with({{"schedule_type", "interval"},
                            {"schedule_value", {{"interval", 0}, {"unit", "minutes"}}}})),
              "Database error: Invalid column type Text at index: 0, name: Interval must be at least 1");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM rcon_scheduled_commands"), "2");

    auto [status, body] =
        app.invoke("get_rcon_scheduled_commands", R"({"profileUuid":null,"activeOnly":false})");
    ASSERT_EQ(status, 200) << body;
    ASSERT_EQ(json_parse_value(body)->at("data").size(), 2u);
    const std::string keys =
        "command,command_pool_id,created_at,id,is_active,last_run_at,next_run_at,profile_uuids,"
        "save_world_before_execute,schedule_type,schedule_value,server_group_id,shutdown_tracking,startup_"
        "tracking";
    // Read as written (the project's reader would sort the members).
    std::string written;
    const auto as_written = nlohmann::ordered_json::parse(body);
    for (const auto& [k, v] : as_written["data"][0].items()) written += (written.empty() ? "" : ",") + k;
    EXPECT_EQ(written, keys) << body;

    auto off = ok("toggle_rcon_scheduled_command", {{"id", grouped["data"]}, {"isActive", false}});
    EXPECT_EQ(off["message"], "Scheduled command deactivated successfully");
    EXPECT_EQ(sql("SELECT is_active, next_run_at FROM rcon_scheduled_commands WHERE id = " +
                  grouped["data"].dump()),
              "0|" + std::to_string(next));
}

}  // namespace
}  // namespace vam::testing

namespace vam::testing {
namespace {

TEST_F(RconPoolsApp, TheSchedulerRunsFromLaunchAndThePageStopsAndStartsIt) {
    // The launch starts it as one of its tasks, beside the first requests the server answers.
    ASSERT_TRUE(eventually([&] {
        return ok("get_rcon_scheduler_status", Json::object())["data"] == Json({{"is_running", true}});
    })) << app.out();
    auto [status, body] = app.invoke("start_rcon_scheduler", "{}");
    EXPECT_EQ(status, 200);
    EXPECT_EQ(
        body,
        R"({"success":false,"message":"Failed to start RCON scheduler service: RCON scheduler service is already running","data":null})");
    EXPECT_EQ(ok("stop_rcon_scheduler", Json::object())["message"],
              "RCON scheduler service stopped successfully");
    EXPECT_EQ(ok("get_rcon_scheduler_status", Json::object())["data"], Json({{"is_running", false}}));

    // A one-time row already past runs in the first pass of the next start, on its server only.
    {
        auto conn = database::Connection::open(db_path.string());
        ASSERT_TRUE(conn.ok());
        (void)conn->execute_batch("PRAGMA busy_timeout = 5000");
        test::exec(
            *conn,
            "INSERT INTO rcon_scheduled_commands (profile_uuids, command, schedule_type, schedule_value, "
            "created_at) VALUES ('[\"uuid-a\"]', 'Broadcast past', 'one_time', "
            "'{\"datetime\":\"2020-01-01T00:00\"}', 1)");
    }
    std::tie(status, body) = app.invoke("start_rcon_scheduler", "{}");
    EXPECT_EQ(body,
              R"({"success":true,"message":"RCON scheduler service started successfully","data":null})");
    ASSERT_TRUE(eventually([&] { return sql("SELECT is_active FROM rcon_scheduled_commands") == "0"; }))
        << app.out();
    EXPECT_EQ(a.commands(), std::vector<std::string>{"Broadcast past"});
    EXPECT_TRUE(b.commands().empty());
    EXPECT_EQ(sql("SELECT execution_type FROM rcon_command_history"), "scheduled");
    ASSERT_TRUE(eventually([&] {
        return app.out().find("Deactivated completed one-time scheduled command: Broadcast past") !=
               std::string::npos;
    }));
    EXPECT_NE(app.out().find("Executing scheduled command: Broadcast past"), std::string::npos);
}

}  // namespace
}  // namespace vam::testing
