// A profile's broadcast choice through the commands the pages call, on a real database, and the
// chat command that follows it to the fake game server.
#include <gtest/gtest.h>

#include "rcon_fixture.hpp"

namespace vam {
namespace {

// Calls the settings commands on a real database and checks their replies, their error texts and
// the rows they leave, then checks which chat command the fake server receives. SetUp adds one
// profile for the fake server's install path, and the helper below puts that profile's uuid into
// the arguments. The profile starts without a settings row, so the order of calls inside a test
// decides whether a command meets a missing or an existing row.
constexpr const char* kArkApiSettingsUuid = "aaaaaaaa-1111-2222-3333-444444444444";

class ArkApiSettingsCommands : public testing::RconFixture {
  protected:
    void SetUp() override {
        RconFixture::SetUp();
        add_profile(kArkApiSettingsUuid, "Island", server.install_path(), "track-arkapi-settings");
    }
    // Takes its argument by value, so the uuid is added to a copy and a braced list can be passed
    // directly; a profileUuid already in it would be overwritten.
    Json uuid_args(Json more = Json::object()) {
        more["profileUuid"] = kArkApiSettingsUuid;
        return more;
    }
    testing::FakeArkServer server{"arkapi-settings-srv"};
};

TEST_F(ArkApiSettingsCommands, RowLifecycle) {
    EXPECT_EQ(body_ok("get_arkapi_settings", uuid_args()), "null");
    EXPECT_EQ(body_ok("get_arkapi_settings", uuid_args()), "null");  // reading makes nothing
    EXPECT_EQ(sql("SELECT COUNT(*) FROM arkapi_settings"), "0");

    const Json made = call_ok("get_or_create_arkapi_settings", uuid_args());
    EXPECT_EQ(made["use_broadcast_command"], false);
    EXPECT_EQ(made["profile_uuid"], kArkApiSettingsUuid);
    EXPECT_EQ(call_ok("get_or_create_arkapi_settings", uuid_args()), made);
    const std::string body = body_ok("get_arkapi_settings", uuid_args());
    // Position 0 makes rfind match only at the start. The check runs on the raw text because it
    // pins the key order, id before profile_uuid, which comparing parsed values would not do.
    EXPECT_EQ(body.rfind(R"({"id":)" + made["id"].dump() + R"(,"profile_uuid":")", 0), 0u) << body;

    const std::string again =
        error_of("create_arkapi_settings",
                 {{"request", {{"profile_uuid", kArkApiSettingsUuid}, {"use_broadcast_command", true}}}});
    EXPECT_EQ(again.rfind("Failed to create ArkAPI settings: UNIQUE constraint failed", 0), 0u) << again;
    // The refused second create asked for true, so reading false shows that it did not overwrite
    // the existing row.
    EXPECT_EQ(call_ok("get_arkapi_settings", uuid_args())["use_broadcast_command"], false);

    // The trigger stamps every update, also one to the stored value.
    exec("UPDATE arkapi_settings SET updated_at = '2000-01-01 00:00:00'");
    // The backdated stamp is one the present clock cannot produce, so the check needs no wait
    // between creation and update. The request repeats the stored false on purpose.
    const Json changed =
        call_ok("update_arkapi_settings", uuid_args({{"request", {{"use_broadcast_command", false}}}}));
    EXPECT_NE(changed["updated_at"], "2000-01-01 00:00:00");
    EXPECT_EQ(changed["created_at"], made["created_at"]);

    EXPECT_EQ(body_ok("delete_arkapi_settings", uuid_args()), "null");
    EXPECT_EQ(body_ok("delete_arkapi_settings", uuid_args()), "null");
    // Deleting a missing row succeeds, but updating one is an error and creates nothing, as the
    // count of 0 then confirms.
    EXPECT_EQ(error_of("update_arkapi_settings", uuid_args({{"request", {{"use_broadcast_command", true}}}})),
              "Failed to update ArkAPI settings: Query returned no rows");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM arkapi_settings"), "0");

    // A row is tied to its profile: none for an unknown one, and it goes with its profile.
    const std::string stranger = error_of("get_or_create_arkapi_settings", {{"profileUuid", "nobody"}});
    EXPECT_EQ(stranger, "Failed to get or create ArkAPI settings: FOREIGN KEY constraint failed");
    EXPECT_EQ(error_of("create_arkapi_settings",
                       {{"request", {{"profile_uuid", "nobody"}, {"use_broadcast_command", false}}}}),
              "Failed to create ArkAPI settings: FOREIGN KEY constraint failed");
    // Creates a row again so that the profile's deletion has something to take with it.
    call_ok("get_or_create_arkapi_settings", uuid_args());
    exec(std::string("DELETE FROM profiles WHERE uuid = '") + kArkApiSettingsUuid + "'");
    EXPECT_EQ(body_ok("get_arkapi_settings", uuid_args()), "null");
}

TEST_F(ArkApiSettingsCommands, RequestsTakeBooleansOnly) {
    const std::string e =
        error_of("create_arkapi_settings",
                 {{"request", {{"profile_uuid", kArkApiSettingsUuid}, {"use_broadcast_command", 1}}}});
    EXPECT_NE(e.find("expected a boolean"), std::string::npos) << e;
    EXPECT_EQ(sql("SELECT COUNT(*) FROM arkapi_settings"), "0");
}

TEST_F(ArkApiSettingsCommands, ChatFollowsTheFlag) {
    server.start();
    // The three messages cover the three states: no row, a row holding false, and a row holding
    // true. Only the last becomes a Broadcast, and it does so on the next message without a
    // restart.
    body_ok("rcon_server_chat", uuid_args({{"message", "one"}}));
    call_ok("get_or_create_arkapi_settings", uuid_args());
    body_ok("rcon_server_chat", uuid_args({{"message", "two"}}));
    call_ok("update_arkapi_settings", uuid_args({{"request", {{"use_broadcast_command", true}}}}));
    body_ok("rcon_server_chat", uuid_args({{"message", "three"}}));
    EXPECT_EQ(server.commands(),
              (std::vector<std::string>{"ServerChat one", "ServerChat two", "Broadcast three"}));
}

TEST_F(ArkApiSettingsCommands, APoisonedConnectionIsALockError) {
    db->poison_for_test();
    EXPECT_EQ(error_of("get_arkapi_settings", uuid_args()).rfind("Database lock error: ", 0), 0u);
}

}  // namespace
}  // namespace vam
