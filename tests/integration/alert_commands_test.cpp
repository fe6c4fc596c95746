// The alert commands called by name through the router with the JSON a page sends, on a real
// database file, with test alerts going to a loopback webhook receiver.
#include <gtest/gtest.h>

#include "../support/loopback_http.hpp"
#include "../support/profile_test_support.hpp"
#include "services/alert_service.hpp"

namespace vam::test {
namespace {

using vam::test::LoopbackHttp;

struct AlertCommands : ::testing::Test {
    ProfileRouter router{false};

    void SetUp() override {
        run("INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('p1', 'Island', '/srv/i', "
            "'t1');"
            "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('p2', 'Center', '/srv/c', "
            "'t2')");
    }
    std::string call(const std::string& name, const std::string& payload = "{}") {
        return router.call(name, Json::parse(payload));
    }
    Json call_json(const std::string& name, const std::string& payload = "{}") {
        auto body = call(name, payload);
        EXPECT_NE(body.rfind("ERR ", 0), 0u) << name << ": " << body;
        return body.rfind("ERR ", 0) == 0 ? Json() : Json::parse(body);
    }
    std::string sql(const std::string& query) { return router.sql(query); }
    void run(const std::string& statements) { router.run(statements); }
};

TEST_F(AlertCommands, SettingsCreateReadUpdateDelete) {
    LogCapture log("commands::alert_commands");
    auto created = call_json("create_alert_settings", R"({"request":{"profile_uuid":"p1","enabled":false}})");
    EXPECT_EQ(created["id"], 1);
    EXPECT_EQ(created["enabled"], false);
    for (const char* key : {"discord_webhook_url", "ifttt_webhook_key", "ifttt_event_name",
                            "make_webhook_url", "server_prefix"})
        EXPECT_TRUE(created[key].is_null()) << key;
    EXPECT_EQ(created["created_at"], created["updated_at"]);
    EXPECT_EQ(created.begin().key(), "id");

    // The array form, and an empty prefix that stays an empty text.
    auto second =
        call_json("create_alert_settings", R"({"request":["p2","https://d",null,null,null,true,""]})");
    EXPECT_EQ(second["discord_webhook_url"], "https://d");
    EXPECT_EQ(second["server_prefix"], "");

    const std::pair<std::string, std::string> refused[] = {
        {R"({"request":{"profile_uuid":"p1","enabled":true}})",
         "ERR \"Failed to create alert settings: UNIQUE constraint failed: alert_settings.profile_uuid\""},
        {R"({"request":{"profile_uuid":"nobody","enabled":true}})",
         "ERR \"Failed to create alert settings: FOREIGN KEY constraint failed\""},
        {R"({"request":{"profile_uuid":"p1"}})",
         "ERR \"invalid args `request` for command `create_alert_settings`: missing field `enabled`\""},
    };
    for (const auto& [payload, expected] : refused)
        EXPECT_EQ(call("create_alert_settings", payload), expected);
    EXPECT_EQ(sql("SELECT count(*), max(enabled) FROM alert_settings WHERE profile_uuid = 'p1'"), "1|0");

    EXPECT_EQ(call("get_alert_settings_by_profile", R"({"profileUuid":"nobody"})"), "null");
    EXPECT_EQ(call_json("get_alert_settings_by_profile", R"({"profileUuid":"p1"})"), created);

    run("UPDATE alert_settings SET created_at = '2020-01-01 00:00:00', updated_at = '2020-01-01 00:00:00', "
        "server_prefix = 'old' WHERE profile_uuid = 'p1'");
    auto updated =
        call_json("update_alert_settings",
                  R"({"profileUuid":"p1","request":{"make_webhook_url":"https://m","enabled":true}})");
    EXPECT_EQ(updated["make_webhook_url"], "https://m");
    EXPECT_TRUE(updated["server_prefix"].is_null());
    EXPECT_EQ(updated["created_at"], "2020-01-01 00:00:00");
    EXPECT_NE(updated["updated_at"], "2020-01-01 00:00:00");
    EXPECT_EQ(call("update_alert_settings", R"({"profileUuid":"nobody","request":{"enabled":true}})"),
              "ERR \"Failed to update alert settings: Query returned no rows\"");
    EXPECT_TRUE(
        log.contains("[ALERT] [Unknown (nobody)] Failed to update alert settings: Query returned no rows"));
    EXPECT_TRUE(log.contains("[ALERT] [Island (p1)] Creating alert settings"));
    EXPECT_EQ(call("update_alert_settings", R"({"profileUuid":"p1","request":{}})"),
              "ERR \"invalid args `request` for command `update_alert_settings`: missing field `enabled`\"");

    EXPECT_EQ(call("delete_alert_settings", R"({"profileUuid":"p1"})"), "null");
    EXPECT_EQ(call("delete_alert_settings", R"({"profileUuid":"p1"})"), "null");
    EXPECT_EQ(call("get_alert_settings_by_profile", R"({"profileUuid":"p1"})"), "null");
    // A deleted profile takes its settings with it.
    run("DELETE FROM profiles WHERE uuid = 'p2'");
    EXPECT_EQ(sql("SELECT count(*) FROM alert_settings"), "0");
}

TEST_F(AlertCommands, MessagesAreGlobalAndReplacedByType) {
    auto all = call_json("get_alert_messages_by_profile", R"({"profileUuid":"anyone"})");
    ASSERT_EQ(all.size(), 7u);
    EXPECT_EQ(all[0]["alert_type"], "server_checking_updates");
    EXPECT_EQ(all[6]["alert_type"], "shutdown_cancelled");
    EXPECT_EQ(all, call_json("get_alert_messages_by_profile", R"({"profileUuid":"p1"})"));

    const auto old_id = sql("SELECT id FROM alert_messages WHERE alert_type = 'server_online'");
    auto replaced = call_json("create_alert_message",
                              R"({"request":{"alert_type":"server_online","title":"Up","message":"m"}})");
    EXPECT_NE(std::to_string(replaced["id"].get<std::int64_t>()), old_id);
    EXPECT_EQ(replaced["title"], "Up");
    EXPECT_EQ(
        call("update_alert_message", "{\"id\":" + old_id + R"(,"request":{"title":"x","message":"y"}})"),
        "ERR \"Failed to update alert message: Query returned no rows\"");
    auto custom = call_json("create_alert_message",
                            R"({"request":{"alert_type":"my_type","title":"t","message":"m"}})");

    auto edited =
        call_json("update_alert_message", "{\"id\":" + std::to_string(custom["id"].get<std::int64_t>()) +
                                              R"(,"request":{"title":"T2","message":"M2"}})");
    EXPECT_EQ(edited["alert_type"], "my_type");
    EXPECT_EQ(edited["message"], "M2");
    EXPECT_EQ(
        call("delete_alert_message", "{\"id\":" + std::to_string(custom["id"].get<std::int64_t>()) + "}"),
        "null");
    EXPECT_EQ(call("delete_alert_message", R"({"id":99999})"), "null");
    EXPECT_EQ(call_json("get_alert_messages_by_profile", R"({"profileUuid":"p1"})").size(), 7u);

    auto defaults = call_json("get_default_alert_messages");
    ASSERT_EQ(defaults.size(), 7u);
    EXPECT_EQ(defaults["server_stopping"]["title"], "\u23F9\uFE0F Server Stopping");
    EXPECT_EQ(defaults["server_stopping"]["message"],
              "Your ARK server '{server_name}' is shutting down...\nReason: {reason}");
    EXPECT_EQ(defaults["server_checking_updates"]["title"], "\U0001F50D Checking for Updates");
}

TEST_F(AlertCommands, AppearanceReadUpdateAndDefaults) {
    auto row = call_json("get_discord_appearance_settings");
    ASSERT_EQ(row.size(), 28u);
    std::vector<std::string> keys;
    for (auto it = row.begin(); it != row.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys[2], "format_mode");
    EXPECT_EQ(keys[3], "embed_settings");
    EXPECT_EQ(keys[13], "embed_include_timestamp");
    EXPECT_EQ(keys[27], "updated_at");
    EXPECT_EQ(row["custom_appearance_enabled"], false);
    EXPECT_EQ(row["embed_footer_text"], "Kestrav's ARK: Reridore Ascended Server Manager");
    EXPECT_EQ(row["placeholder_reason_label"], "Reason: ");

    auto updated = call_json("update_discord_appearance_settings",
                             R"({"request":{"custom_appearance_enabled":true,"format_mode":"fancy",
                                 "embed_include_timestamp":false,"embed_settings":"{not json"}})");
    EXPECT_EQ(updated["format_mode"], "fancy");
    EXPECT_EQ(updated["embed_settings"], "{not json");
    EXPECT_TRUE(updated["webhook_username"].is_null());
    EXPECT_TRUE(updated["placeholder_game_update_active"].is_null());
    EXPECT_EQ(
        call("update_discord_appearance_settings", R"({"request":{"format_mode":"embed"}})").rfind("ERR ", 0),
        0u);

    auto defaults = call_json("get_default_discord_appearance");
    EXPECT_EQ(
        json_write(defaults),
        R"({"embed_footer_text":"Kestrav's ARK: Reridore Ascended Server Manager","embed_include_timestamp":true,)"
        R"("plain_text_template":"{title}\n{message}","placeholder_game_update_active":"Game update in progress.",)"
        R"("placeholder_game_update_none":"No game update.","placeholder_mod_update_active":"Mods may also be )"
        R"(updating.","placeholder_mod_update_none":"No mod updates."})");

    run("DELETE FROM discord_appearance_settings");
    EXPECT_EQ(call("get_discord_appearance_settings"),
              "ERR \"Failed to get discord appearance settings: Query returned no rows\"");
    EXPECT_EQ(
        call(
            "update_discord_appearance_settings",
            R"({"request":{"custom_appearance_enabled":true,"format_mode":"embed","embed_include_timestamp":true}})"),
        "ERR \"Failed to update discord appearance settings: Query returned no rows\"");
    EXPECT_EQ(sql("SELECT count(*) FROM discord_appearance_settings"), "0");
}

TEST_F(AlertCommands, TestAlertGoesToEveryConfiguredWebhookInOrder) {
    LogCapture log("commands::alert_commands");
    LoopbackHttp receiver;
    receiver.answer("/ifttt/trigger/evt/with/key/KEY", {200});
    run("INSERT INTO settings (key, value) VALUES ('alert_ifttt_base_url', '" + receiver.url("/ifttt") +
        "');"
        "INSERT INTO alert_settings (profile_uuid, discord_webhook_url, ifttt_webhook_key, ifttt_event_name, "
        "make_webhook_url, enabled, server_prefix) VALUES ('p1', '" +
        receiver.url("/discord") + "', 'KEY', 'evt', '" + receiver.url("/make") + "', 1, 'EU')");
    EXPECT_EQ(call("test_alert_webhook",
                   R"({"profileUuid":"p1","profileName":"Island","alertType":"server_updating"})"),
              "null");
    auto reqs = receiver.requests();
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(reqs[0].path, "/discord");
    EXPECT_EQ(reqs[1].path, "/ifttt/trigger/evt/with/key/KEY");
    EXPECT_EQ(reqs[2].path, "/make");
    const std::string filled =
        "Your ARK server 'EU' is updating. Game update in progress. Example mods: Mod1, Mod2 updating.";
    EXPECT_EQ(reqs[0].json()["embeds"][0]["description"], filled);
    EXPECT_EQ(reqs[1].json()["value2"], filled);
    EXPECT_EQ(reqs[2].json()["message"], filled);

    // A Discord failure stops the test before the others.
    receiver.answer("/discord", {429});
    EXPECT_EQ(
        call("test_alert_webhook",
             R"({"profileUuid":"p1","profileName":"Island","alertType":"server_online"})"),
        "ERR \"Failed to send Discord webhook: Discord webhook failed with status: 429 Too Many Requests\"");
    EXPECT_EQ(receiver.requests().size(), 4u);

    // Only one IFTTT part set, no Discord: the IFTTT step is skipped silently.
    run("UPDATE alert_settings SET discord_webhook_url = '', ifttt_event_name = NULL, make_webhook_url = "
        "NULL");
    EXPECT_EQ(call("test_alert_webhook",
                   R"({"profileUuid":"p1","profileName":"Island","alertType":"server_online"})"),
              "null");
    EXPECT_EQ(receiver.requests().size(), 4u);

    const std::pair<std::string, std::string> refused[] = {
        {R"({"profileUuid":"p2","profileName":"Center","alertType":"server_online"})",
         "ERR \"Alerts not configured or disabled for this profile\""},
        {R"({"profileUuid":"p1","profileName":"Island","alertType":"nothing"})",
         "ERR \"No message configured for this alert type\""},
    };
    for (const auto& [payload, expected] : refused) EXPECT_EQ(call("test_alert_webhook", payload), expected);
    run("UPDATE alert_settings SET enabled = 0, discord_webhook_url = '" + receiver.url("/discord") + "'");
    EXPECT_EQ(call("test_alert_webhook",
                   R"({"profileUuid":"p1","profileName":"Island","alertType":"server_online"})"),
              "ERR \"Alerts not configured or disabled for this profile\"");
    EXPECT_EQ(receiver.requests().size(), 4u);
    EXPECT_TRUE(log.contains("[ALERT] [Island (p1)] Webhook test completed successfully"));
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.find("KEY"), std::string::npos) << line;
        EXPECT_EQ(line.find(receiver.base()), std::string::npos) << line;
    }
}

TEST_F(AlertCommands, AppearancePreviewUsesTheStoredLook) {
    LoopbackHttp receiver;
    EXPECT_EQ(call("test_discord_appearance_webhook", R"({"webhookUrl":")" + receiver.url("/preview") +
                                                          R"(","alertType":"server_checking_updates"})"),
              "null");
    run("UPDATE discord_appearance_settings SET custom_appearance_enabled = 1, format_mode = 'plain_text', "
        "webhook_username = 'Ark Bot'");
    EXPECT_EQ(call("test_discord_appearance_webhook",
                   R"({"webhookUrl":")" + receiver.url("/preview") + R"(","alertType":"server_online"})"),
              "null");
    auto reqs = receiver.requests();
    ASSERT_EQ(reqs.size(), 2u);
    auto first = reqs[0].json()["embeds"][0];
    EXPECT_EQ(first["title"], "Test Alert");
    EXPECT_EQ(first["footer"]["text"], std::string(kDefaultDiscordFooter));
    EXPECT_EQ(reqs[1].json(),
              Json::parse("{\"content\":\"\u2705 Server Online\\nThis is a test message to preview your "
                          "Discord webhook appearance. Your ARK server 'Example Server' is ready!\","
                          "\"username\":\"Ark Bot\"}"));

    EXPECT_EQ(call("test_discord_appearance_webhook", R"({"webhookUrl":"","alertType":"server_online"})"),
              "ERR \"Failed to send test webhook: Discord webhook URL must be a valid HTTP/HTTPS URL\"");
    run("DELETE FROM discord_appearance_settings");
    EXPECT_EQ(call("test_discord_appearance_webhook",
                   R"({"webhookUrl":")" + receiver.url("/preview") + R"(","alertType":"server_online"})"),
              "ERR \"Failed to get discord appearance settings: Query returned no rows\"");
    EXPECT_EQ(receiver.requests().size(), 2u);
}

}  // namespace
}  // namespace vam::test
