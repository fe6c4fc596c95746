// The plain list reads (restart configs, scheduled events, the profiles' ports) run in place on the
// shared connection once their first call found them short, and each still sees every write the
// moment it is committed: through a command, through another connection, and written straight on
// the shared connection. And the reads that the pages repeat write nothing to the log.
#include <gtest/gtest.h>

#include <fstream>

#include "../support/command_harness.hpp"
#include "../support/database_fixture.hpp"
#include "database/db_conn.hpp"
#include "rcon_fixture.hpp"
#include "services/rcon_connectivity_service.hpp"
#include "services/server_status_service.hpp"
#include "utils/install_paths.hpp"

namespace vam::test {
namespace {

struct PlainReadsDb : Db {
    std::shared_ptr<AppState> state = std::make_shared<AppState>();
    std::shared_ptr<DbConn> shared;
    database::Connection other;

    PlainReadsDb() {
        shared = std::make_shared<DbConn>(std::move(conn));
        state->manage<DbConn>(shared);
        auto c = database::Connection::open(path);
        if (c.ok()) other = std::move(c).value();
    }
    std::string call(const std::string& name, const Json& payload = Json::object()) {
        return testing::CommandHarness({state, nullptr}).call(name, payload);
    }
    void run(const std::string& statements) {
        auto g = shared->lock();
        exec(**g, statements);
    }
    // The values of `field` in a list command's reply, joined by ",".
    std::string listed(const std::string& command, const std::string& field) {
        const auto body = call(command);
        if (body.starts_with("ERR ")) return body;
        std::string out;
        for (const auto& row : Json::parse(body)) {
            const Json* at = &row;
            for (std::size_t from = 0, dot; from != std::string::npos;
                 from = dot == std::string::npos ? dot : dot + 1) {
                dot = field.find('.', from);
                at = &(*at)[field.substr(from, dot == std::string::npos ? std::string::npos : dot - from)];
            }
            out += (out.empty() ? "" : ",") + (at->is_string() ? at->get<std::string>() : at->dump());
        }
        return out;
    }
};

Json restart_config(const std::string& uuid) {
    return Json{{"profile_uuid", uuid},    {"enabled", true},   {"schedule_type", "weekly"},
                {"restart_time", "04:00"}, {"monday", true},    {"tuesday", false},
                {"wednesday", false},      {"thursday", false}, {"friday", false},
                {"saturday", false},       {"sunday", false},   {"skip_if_offline", false}};
}

TEST(PlainReads, EachListSeesEveryCommittedWriteAtOnce) {
    PlainReadsDb db;
    ASSERT_TRUE(db.other.is_open());
    db.run("DELETE FROM event_scheduled_events");  // the seeded presets
    const char* ports = "get_all_profiles_ports";
    const char* restarts = "get_all_automated_restart_configs";
    const char* events = "get_all_scheduled_events";
    // Twice each: the first call learns that the read is short, the second runs in place.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(db.listed(ports, "name"), "");
        EXPECT_EQ(db.listed(restarts, "profile_name"), "");
        EXPECT_EQ(db.listed(events, "name"), "");
    }

    // Written on the shared connection.
    db.run(
        "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('p1', 'Island', '/i', 't1')");
    EXPECT_EQ(db.listed(ports, "name"), "Island");
    // Through a command.
    EXPECT_FALSE(
        db.call("set_automated_restart_config", {{"profileUuid", "p1"}, {"config", restart_config("p1")}})
            .starts_with("ERR "));
    EXPECT_EQ(db.listed(restarts, "profile_name"), "Island");
    const auto created = db.call(
        "create_scheduled_event",
        {{"request",
          {{"name", "Weekend"}, {"mod_ids", {"222"}}, {"start_datetime", 100}, {"end_datetime", 200}}}});
    ASSERT_FALSE(created.starts_with("ERR ")) << created;
    EXPECT_EQ(db.listed(events, "name"), "Weekend");

    // Through another connection: seen once committed, never while open or when rolled back.
    exec(db.other,
         "BEGIN; UPDATE profiles SET name = 'Center' WHERE uuid = 'p1'; "
         "UPDATE event_scheduled_events SET name = 'Holiday'");
    EXPECT_EQ(db.listed(ports, "name"), "Island");
    EXPECT_EQ(db.listed(restarts, "profile_name"), "Island");
    EXPECT_EQ(db.listed(events, "name"), "Weekend");
    exec(db.other, "COMMIT");
    EXPECT_EQ(db.listed(ports, "name"), "Center");
    EXPECT_EQ(db.listed(restarts, "profile_name"), "Center");
    EXPECT_EQ(db.listed(events, "name"), "Holiday");
    exec(db.other, "BEGIN; DELETE FROM automated_restarts; ROLLBACK");
    EXPECT_EQ(db.listed(restarts, "profile_name"), "Center");
    exec(db.other,
         "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('p2', 'Abyss', '/a', 't2')");
    EXPECT_EQ(db.listed(ports, "name"), "Center,Abyss");

    // A command's delete, and a row of another profile written straight.
    EXPECT_FALSE(db.call("delete_automated_restart_config", {{"profileUuid", "p1"}}).starts_with("ERR "));
    EXPECT_EQ(db.listed(restarts, "profile_name"), "");
    db.run(
        "INSERT INTO automated_restarts (profile_uuid, enabled, schedule_type, restart_time) "
        "VALUES ('p2', 1, 'weekly', '05:00')");
    EXPECT_EQ(db.listed(restarts, "restart.restart_time"), "05:00");
    EXPECT_EQ(db.listed(restarts, "profile_name"), "Abyss");
    EXPECT_FALSE(db.call("delete_scheduled_event", {{"id", Json::parse(created)["id"]}}).starts_with("ERR "));
    EXPECT_EQ(db.listed(events, "name"), "");
}

// The reads that the pages make on every load, poll or opening of a dialog (statuses, lists,
// settings and files) write no line at the log's level: a line or two per read filled the daily
// file with the same lines and cost a short read a third of its time. Each read runs twice first,
// so that what the first call of a read may log once (a file it made) is not counted.
class PageReads : public testing::RconFixture {
  protected:
    void SetUp() override {
        RconFixture::SetUp();
        add_profile(kUuid, "Island", server.install_path(), kTracking);
        std::ofstream(utils::dynamic_config_path(server.install())) << "Dynamic=1\n";
        std::ofstream(utils::allowed_cheaters_path(server.install())) << "0002abc\n";
        state->manage<ServerStatusService>(std::make_shared<ServerStatusService>(app, markers, nullptr));
        state->manage<RconConnectivityService>(std::make_shared<RconConnectivityService>(
            db, [](const std::string&) { return std::optional<ServerStatus>(); }, markers,
            std::make_shared<RconPool>(), std::make_shared<ConfigCache>(), app));
    }
    static constexpr const char* kUuid = "dddddddd-0000-4000-8000-000000000001";
    static constexpr const char* kTracking = "000000000000000000000000000000dd";
    testing::FakeArkServer server;
    MarkerManager markers;
};

TEST_F(PageReads, WriteNoLogLine) {
    const std::string install = server.install_path();
    const std::pair<const char*, Json> reads[] = {
        {"check_admin_privileges", Json::object()},
        {"get_active_bans_command", Json::object()},
        {"get_all_bans_command", Json::object()},
        {"get_player_ban_command", {{"eosid", "0002abc"}, {"serverUuid", kUuid}}},
        {"get_all_profiles_ports", Json::object()},
        {"read_cmdline_config", {{"installPath", install}}},
        {"read_cmdline_configs", {{"installPaths", {install}}}},
        {"get_server_versions", {{"installPaths", {install}}}},
        {"get_rcon_connectivity_statuses", {{"profileUuids", {kUuid}}}},
        {"list_global_groups", Json::object()},
        {"get_servers_with_local_bridge_plugin", {{"currentProfileUuid", ""}}},
        {"read_whitelist_data", {{"installPath", install}}},
        {"read_cosmetic_whitelist", {{"installPath", install}}},
        {"read_dynamic_config", {{"installPath", install}}},
        {"get_cached_mods", Json::object()},
        {"get_all_plugins_across_servers", Json::object()},
        {"get_servers_with_specific_plugin", {{"pluginName", "Permissions"}}},
        {"get_servers_with_arkapi", Json::object()},
        {"get_discord_appearance_settings", Json::object()},
    };
    for (const auto& [command, args] : reads) {
        for (int i = 0; i < 2; ++i) body_ok(command, args);
        test::LogCapture log;
        body_ok(command, args);
        EXPECT_EQ(log.lines(), std::vector<std::string>{}) << command;
    }
}
}  // namespace
}  // namespace vam::test
