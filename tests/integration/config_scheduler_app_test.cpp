// The config scheduler in the running application, over its page server as the pages call it: the
// service started at launch, changes kept and refused, and a server group's deletion disabling the
// changes aimed at it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../support/database_fixture.hpp"
// After the fixtures, whose functions name gtest's `testing` before vam::testing exists.
#include "../support/app_calls.hpp"
#include "../support/config_changes.hpp"
#include "../support/eventually.hpp"
#include "../support/running_app.hpp"

namespace vam::test {
namespace {

// Starts the real program for each test, calls its commands over the page server and looks at the
// results in its database file and on disk. The call helper gives the reply text, with refusals
// prefixed by ERR, while sql goes straight to the file to check rows or to set up states the test
// does not reach through commands. A test must start the program itself, because TearDown
// terminates it and expects exit code 0. One test covers the rules for storing changes, the other
// a full apply and revert.
struct ConfigSchedulerApp : ::testing::Test {
    testing::RunningApp app;
    // Derived from the program's home folder, so app must be declared first.
    std::filesystem::path db_path = app.home / database::kDatabaseFileName;

    void TearDown() override {
        // The program's output is added only after a failure, and before it is terminated.
        if (HasFailure()) ADD_FAILURE() << app.out() << app.err();
        EXPECT_TRUE(app.terminate().ok());
        EXPECT_EQ(app.wait_exit(), 0);
    }
    std::string call(const std::string& command, const Json& args = Json::object()) {
        return testing::app_call(app, command, args);
    }
    std::string sql(const std::string& query) { return testing::app_sql(db_path, query); }
    static Json rates(const Json& extra = Json::object()) {
        return {{"request", testing::rates_change_request(extra)}};
    }
};

TEST_F(ConfigSchedulerApp, ChangesAreKeptAndRefusedOverThePageServer) {
    // Port 0 lets the system choose a free port; the address is then known from the program's own
    // output.
    app.start({"--no-window", "--port", "0"});
    ASSERT_FALSE(app.ui_url().empty());
    // The service starts as part of the launch, so the test waits for this line before asking for
    // its status.
    ASSERT_TRUE(app.wait_for_out("Config scheduler service started\n"));
    EXPECT_EQ(call("get_config_scheduler_status"), R"({"is_running":true})");

    const auto created =
        json_parse_value(call("create_config_scheduled_change", rates({{"profile_uuids", {"p1"}}})));
    ASSERT_TRUE(created.ok());
    EXPECT_EQ(created->size(), 27u);
    EXPECT_EQ((*created)["is_active"], true);
    // The first run is due 1800 seconds, half an hour, after creation, and not at once.
    EXPECT_EQ((*created)["next_apply_at"], (*created)["created_at"].get<std::int64_t>() + 1800);
    EXPECT_TRUE((*created)["next_revert_at"].is_null());
    const auto id = (*created)["id"].get<std::int64_t>();

    EXPECT_EQ(call("create_config_scheduled_change", rates({{"server_group_id", 999}})),
              "ERR Failed to create scheduled config change: FOREIGN KEY constraint failed");
    EXPECT_EQ(call("create_config_scheduled_change", rates({{"schedule_value", R"({"interval":0})"}})),
              "ERR Failed to create scheduled config change: Interval must be at least 1");
    EXPECT_EQ(call("create_config_scheduled_change", rates({{"global_group_name", "../x"}})),
              "ERR Invalid global group name: ../x");
    // None of the three refusals left a row behind; the one counted is the change created first.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM config_scheduled_changes"), "1");

    Json missing = rates()["request"];
    // Only one change exists, so the next id is certain to be unknown.
    missing["id"] = id + 1;
    EXPECT_EQ(call("update_config_scheduled_change", {{"request", missing}}),
              "ERR Failed to update scheduled config change: Query returned no rows");
    // A percent sign would match p1 if the id were used as a search pattern; the empty list shows
    // that it is compared as plain text.
    EXPECT_EQ(call("get_config_scheduled_changes_for_profile", {{"profile_uuid", "%"}}), "[]");

    (void)sql("UPDATE config_scheduled_changes SET is_currently_applied = 1");
    EXPECT_EQ(call("delete_config_scheduled_change", {{"id", id}}),
              "ERR Cannot delete a change that is currently applied. Revert it first.");
    // The flag was set directly in the database, and the refused deletion must leave the row in
    // place.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM config_scheduled_changes"), "1");

    (void)sql("INSERT INTO rcon_server_groups (name, created_at) VALUES ('g', 1)");
    const std::string group = sql("SELECT id FROM rcon_server_groups WHERE name = 'g'");
    // Two changes aim at the group while the first one does not, so the message below must count 2
    // and not 3.
    for (int i = 0; i < 2; ++i)
        EXPECT_THAT(call("create_config_scheduled_change", rates({{"server_group_id", std::stoll(group)}})),
                    ::testing::StartsWith("{"));
    const auto deleted = json_parse_value(call("delete_rcon_server_group", {{"id", std::stoll(group)}}));
    ASSERT_TRUE(deleted.ok());
    EXPECT_EQ((*deleted)["message"],
              "Server group deleted successfully; 2 scheduled config changes aimed at it were disabled");
    // The rows come one per line, so this reads as two inactive changes. They are disabled and not
    // deleted with their group.
    EXPECT_EQ(sql("SELECT is_active FROM config_scheduled_changes WHERE id <> " + std::to_string(id)),
              "0\n0");

    // The launch already started the service, so a second start is an error, just as a second stop
    // is below.
    EXPECT_EQ(call("start_config_scheduler"), "ERR Config scheduler service is already running");
    EXPECT_EQ(call("stop_config_scheduler"), "null");
    EXPECT_EQ(call("get_config_scheduler_status"), R"({"is_running":false})");
    EXPECT_EQ(call("stop_config_scheduler"), "ERR Config scheduler service is not running");
}

TEST_F(ConfigSchedulerApp, AChangeIsAppliedAndRevertedAtOnceAndItsHistoryRead) {
    app.start({"--no-window", "--port", "0"});
    ASSERT_FALSE(app.ui_url().empty());
    const auto install = app.home.path() / "server";
    testing::write_file(install / "ShooterGame/Binaries/Win64/ArkAscendedServer.exe", "MZ");
    const auto staging =
        install / "ShooterGame/Saved/Config/WindowsServer/staging_configs/GameUserSettings.ini";
    // As the game writes it: a byte-order mark, CR LF, a final line end.
    const std::string game_written = "\xEF\xBB\xBF[ServerSettings]\r\nXPMultiplier=1\r\n";
    testing::write_file(staging, game_written);
    (void)sql("INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('p1', 'One', '" +
              install.string() + "', 't1')");
    // One key is already in the file and one is not, which covers both ways a revert has to work.
    const Json entries =
        Json::array({{{"section", "ServerSettings"}, {"key", "XPMultiplier"}, {"value", "2"}},
                     {{"section", "ServerSettings"}, {"key", "DifficultyOffset"}, {"value", "1"}}});
    const auto created = json_parse_value(call(
        "create_config_scheduled_change", rates({{"profile_uuids", {"p1"}}, {"config_entries", entries}})));
    ASSERT_TRUE(created.ok());
    const auto id = (*created)["id"].get<std::int64_t>();

    EXPECT_EQ(call("apply_config_change_now", {{"change_id", id}}), "null");
    // The existing key changes in place and the new one joins the end of its section with CR LF.
    // The byte-order mark stays in front.
    EXPECT_EQ(slurp(staging), "\xEF\xBB\xBF[ServerSettings]\r\nXPMultiplier=2\r\nDifficultyOffset=1\r\n");
    // The old values are kept per profile: "1" is the text to put back, and null marks a key that
    // was absent and has to be removed.
    EXPECT_EQ(sql("SELECT is_currently_applied, original_values FROM config_scheduled_changes"),
              R"(1|{"p1":{"DifficultyOffset":null,"XPMultiplier":"1"}})");
    // The history entry may appear after the reply to the apply, so it is polled for.
    EXPECT_TRUE(testing::eventually([&] {
        return call("get_config_scheduler_history", {{"change_id", id}, {"action", "applied"}, {"limit", 10}})
                   .find("DifficultyOffset") != std::string::npos;
    }));
    EXPECT_EQ(call("revert_config_change_now", {{"change_id", id}}), "null");
    // XPMultiplier returns to 1 and the DifficultyOffset line disappears, which leaves the same
    // bytes as before the apply.
    EXPECT_EQ(slurp(staging), game_written) << "the revert gives back the file's bytes";
    // IFNULL turns a missing time into visible text, so an empty column cannot be mistaken for it.
    EXPECT_EQ(
        sql("SELECT is_currently_applied, IFNULL(next_revert_at, 'NULL') FROM config_scheduled_changes"),
        "0|NULL");
    EXPECT_EQ(call("apply_config_change_now", {{"change_id", id + 1}}),
              "ERR Failed to get scheduled config change: Query returned no rows");
    EXPECT_EQ(call("delete_old_config_scheduler_history", {{"days", -1}}), "ERR Days must not be negative");
}

}  // namespace
}  // namespace vam::test
