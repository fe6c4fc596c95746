// The Discord settings commands called by name through the router with the JSON a page sends, on a
// real database file, with the test message going to the loopback Discord stand-in.
#include <gtest/gtest.h>

#include "../fakes/discord/fake_discord.hpp"
#include "../support/profile_test_support.hpp"
#include "commands/discord_commands.hpp"

namespace vam::test {
namespace {

using Fault = FakeDiscord::Fault;

// The full set of fields as a page sends it, with single ones changed by the test. Overrides apply
// to these defaults and not to what is stored, so two calls in a row do not add up.
Json discord_settings_payload(Json overrides = Json::object()) {
    Json s = {{"enabled", true},
              {"bot_token", "tok-marker-91c"},
              {"channel_id", "+123"},
              {"allowed_role_id", "1, 2"},
              {"use_slash_commands", false},
              {"panel_update_interval_secs", -5},
              {"panel_nickname", nullptr},
              {"sticky_panel", true},
              {"show_eos_status", false},
              {"panel_mode", "channel"},
              {"forum_thread_id", nullptr},
              {"show_uptime", true},
              {"show_player_count", false},
              {"show_server_version", true}};
    for (auto& [k, v] : overrides.items()) {
        // The text "<absent>" removes the key, which a null cannot express: {"bot_token", nullptr}
        // sends a null, {"bot_token", "<absent>"} sends no bot_token at all.
        if (v.is_string() && v == "<absent>")
            s.erase(k);
        else
            s[k] = v;
    }
    return Json{{"settings", s}};
}

struct DiscordCommands : ::testing::Test {
    ProfileRouter router{false};
    FakeDiscord discord;

    void SetUp() override {
        // The address is stored with a slash at its end, while the tests look for paths such as
        // /channels/123/messages, so the slash must not be doubled in the request.
        router.run("INSERT INTO settings (key, value) VALUES ('discord_api_base_url', '" +
                   discord.api_base() + "/')");
    }
    std::string call(const std::string& name, const Json& payload = Json::object()) {
        return router.call(name, payload);
    }
    // Gives the bare message of a refused command, whereas call puts "ERR " before it.
    std::string error_of(const std::string& name, const Json& payload = Json::object()) {
        return router.error_of(name, payload);
    }
    std::string settings_row() { return router.sql("SELECT * FROM discord_settings"); }
    // Fields not named go back to the defaults of the payload, the token included. A failed ASSERT
    // leaves this helper, not the test.
    void set(Json overrides) {
        const std::string body = call("set_discord_settings", discord_settings_payload(std::move(overrides)));
        ASSERT_NE(body.rfind("ERR ", 0), 0u) << body;
    }
};

TEST_F(DiscordCommands, SetWritesEveryFieldAndSealsTheToken) {
    LogCapture log("commands::discord_commands");
    // The panel's message id is not among the fields that a page sends, so it is planted directly
    // to show that saving the settings leaves it alone.
    router.run("UPDATE discord_settings SET panel_message_id = '555'");
    const Json before = Json::parse(call("get_discord_settings"));
    EXPECT_EQ(before["bot_token"], nullptr);

    const Json after = Json::parse(call("set_discord_settings", discord_settings_payload()));
    std::vector<std::string> keys;
    for (auto& [k, v] : after.items()) keys.push_back(k);
    // Json keeps the keys in the order received, so this checks the order of the fields as well as
    // their names.
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "id", "enabled", "bot_token", "channel_id", "allowed_role_id", "use_slash_commands",
                        "panel_message_id", "panel_update_interval_secs", "panel_nickname", "sticky_panel",
                        "show_eos_status", "panel_mode", "forum_thread_id", "show_uptime",
                        "show_player_count", "show_server_version", "created_at", "updated_at"}));
    EXPECT_EQ(after["bot_token"], "tok-marker-91c");
    EXPECT_EQ(after["panel_message_id"], "555");
    EXPECT_EQ(after["panel_update_interval_secs"], -5);
    EXPECT_EQ(after["channel_id"], "+123");
    EXPECT_EQ(after["sticky_panel"], true);
    EXPECT_EQ(after["show_player_count"], false);
    EXPECT_EQ(after["created_at"], before["created_at"]);
    // The answer to a save is the row as stored, with the token opened again, and not an echo of
    // the request: it carries the fields that were never sent.
    EXPECT_EQ(Json::parse(call("get_discord_settings")), after);

    const std::string stored = router.sql("SELECT bot_token FROM discord_settings");
    EXPECT_EQ(stored.rfind("enc:v1:", 0), 0u) << stored;
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("tok-marker-91c"), std::string::npos) << line;

    // Refused by the router before the database is touched; the row stays as it was.
    const std::string row = settings_row();
    // Required fields may be neither null nor missing, and the interval must be written as an
    // integer: 30.0 is refused just like 2.5, although its value is whole.
    for (const Json& wrong : {Json{{"panel_mode", nullptr}}, Json{{"panel_mode", "<absent>"}},
                              Json{{"enabled", "<absent>"}}, Json{{"panel_update_interval_secs", 30.0}},
                              Json{{"panel_update_interval_secs", 2.5}}, Json{{"sticky_panel", nullptr}}}) {
        const std::string refused = error_of("set_discord_settings", discord_settings_payload(wrong));
        // The start of the message is enough to show that the router refused the argument; the
        // details after it depend on the field.
        EXPECT_EQ(refused.rfind("invalid args `settings` for command `set_discord_settings`", 0), 0u)
            << wrong.dump() << ": " << refused;
    }
    EXPECT_EQ(settings_row(), row);

    // An absent token erases the stored one.
    set(Json{{"bot_token", "<absent>"}});
    EXPECT_EQ(router.sql("SELECT bot_token FROM discord_settings"), "NULL");
}

TEST_F(DiscordCommands, FailuresAreTheDatabaseErrorsAndLogged) {
    LogCapture log("commands::discord_commands");
    // Saving changes the one seeded row and does not create it, so without that row reading and
    // saving fail alike. The test message puts its own words before the same database error.
    router.run("DELETE FROM discord_settings");
    EXPECT_EQ(error_of("get_discord_settings"), "Query returned no rows");
    EXPECT_EQ(error_of("set_discord_settings", discord_settings_payload()), "Query returned no rows");
    EXPECT_EQ(error_of("send_discord_test_embed"), "Failed to read Discord settings: Query returned no rows");
    EXPECT_TRUE(log.contains("[DISCORD] Failed to retrieve Discord settings: Query returned no rows"));
    EXPECT_TRUE(log.contains("[DISCORD] Failed to update Discord settings: Query returned no rows"));
    EXPECT_TRUE(log.contains("[DISCORD] Failed to send test embed: Failed to read Discord settings: "));

    // Has to come last, as the shared connection stays unusable for the rest of the test. The test
    // message gives the lock error without "Failed to read Discord settings", since the lock is
    // taken before anything is read.
    router.shared->poison_for_test();
    const std::string poisoned = "Database lock error: poisoned lock: another task failed inside";
    EXPECT_EQ(error_of("get_discord_settings"), poisoned);
    EXPECT_EQ(error_of("set_discord_settings", discord_settings_payload()), poisoned);
    EXPECT_EQ(error_of("send_discord_test_embed"), poisoned);
    EXPECT_TRUE(log.contains("[DISCORD] Failed to retrieve Discord settings: " + poisoned));
    EXPECT_TRUE(log.contains("[DISCORD] Failed to send test embed: " + poisoned));
}

TEST_F(DiscordCommands, TestMessageGoesToTheChannelAsTheBot) {
    set(Json::object());
    EXPECT_EQ(call("send_discord_test_embed"), "null");
    auto posts = discord.requests_to("POST", "/channels/123/messages");
    ASSERT_EQ(posts.size(), 1u);
    // The whole body is compared, so the message carries its content and no other key.
    EXPECT_EQ(posts[0].json(), (Json{{"content", commands::discord_commands::kTestMessage}}));
    EXPECT_EQ(std::string(commands::discord_commands::kTestMessage),
              "Kestrav's ARK: Reridore Ascended\u2122 Server Manager: Discord integration test \u2705");
    EXPECT_EQ(posts[0].headers["authorization"], "Bot tok-marker-91c");
    EXPECT_EQ(discord.messages("123").size(), 1u);

    // A token that already names the scheme is not given it twice; a mode that only differs in letter
    // case from the forum mode means the channel.
    set(Json{{"bot_token", "Bot abc"}, {"panel_mode", "Forum_Thread"}, {"forum_thread_id", "77"}});
    EXPECT_EQ(call("send_discord_test_embed"), "null");
    posts = discord.requests_to("POST", "/channels/123/messages");
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[1].headers["authorization"], "Bot abc");

    set(Json{{"panel_mode", "forum_thread"}, {"forum_thread_id", "+77"}});
    EXPECT_EQ(call("send_discord_test_embed"), "null");
    // In forum mode the message goes to the thread's id, which is a channel to the API. The plus
    // sign is read as part of the number, so "+77" gives 77.
    EXPECT_EQ(discord.requests_to("POST", "/channels/77/messages").size(), 1u);
}

TEST_F(DiscordCommands, TestMessageRefusesMissingSettingsBeforeAskingDiscord) {
    // The checks run in the order token, channel, thread: with both token and channel missing the
    // token is named, and forum mode still needs a channel. An id is digits with a value above
    // zero; a space or a letter makes it count as not set, unlike the leading plus that other
    // tests use.
    const std::pair<Json, std::string> cases[] = {
        {Json{{"bot_token", ""}}, "Discord bot token is not set"},
        {Json{{"bot_token", nullptr}, {"channel_id", nullptr}}, "Discord bot token is not set"},
        {Json{{"channel_id", " 123"}}, "Discord channel ID is not set"},
        {Json{{"channel_id", "12a"}}, "Discord channel ID is not set"},
        {Json{{"channel_id", "0"}}, "Discord channel ID is not set"},
        {Json{{"channel_id", nullptr}, {"panel_mode", "forum_thread"}, {"forum_thread_id", "77"}},
         "Discord channel ID is not set"},
        {Json{{"panel_mode", "forum_thread"}, {"forum_thread_id", "0"}}, "Forum thread ID not set"},
        {Json{{"panel_mode", "forum_thread"}, {"forum_thread_id", nullptr}}, "Forum thread ID not set"},
        {Json{{"panel_mode", "forum_thread"}, {"forum_thread_id", "7 7"}}, "Forum thread ID not set"},
    };
    for (const auto& [overrides, expected] : cases) {
        set(overrides);
        EXPECT_EQ(error_of("send_discord_test_embed"), expected) << overrides.dump();
    }
    // Asked after all nine cases, so that none of them sent a request, not even one that failed.
    EXPECT_TRUE(discord.requests().empty());
}

TEST_F(DiscordCommands, TestMessageReportsDiscordsRefusalWithoutTheToken) {
    LogCapture log("commands::discord_commands");
    set(Json::object());
    // The failure is set up for this method and path, so the command gets as far as Discord and
    // the refusal is a real answer to it.
    discord.fail("POST", "/channels/123/messages", Fault::MissingPermissions);
    const std::string refused = error_of("send_discord_test_embed");
    EXPECT_EQ(refused.rfind("Failed to send test message: ", 0), 0u) << refused;
    // Discord's message, its error code and the HTTP status must all be in the text the page
    // shows, as they tell the user what to correct.
    for (const char* part : {"Missing Permissions", "50013", "403"})
        EXPECT_NE(refused.find(part), std::string::npos) << refused;
    EXPECT_EQ(refused.find("tok-marker-91c"), std::string::npos);
    EXPECT_TRUE(log.contains("[DISCORD] Failed to send test embed: " + refused));
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("tok-marker-91c"), std::string::npos) << line;
}

TEST_F(DiscordCommands, TestMessageWaitsOutARateLimitOnce) {
    set(Json::object());
    // The first request is answered with a limit of 0.5 s. The command waits and sends again by
    // itself, so the page sees a plain success.
    discord.rate_limit("POST", "/channels/123/messages", 0.5);
    EXPECT_EQ(call("send_discord_test_embed"), "null");
    auto posts = discord.requests_to("POST", "/channels/123/messages");
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_GE(posts[1].at - posts[0].at, std::chrono::milliseconds(500));
    EXPECT_EQ(discord.messages("123").size(), 1u);
}

TEST_F(DiscordCommands, RefusesAPlainHttpApiAddressOffThisMachine) {
    set(Json::object());
    // Replaces the loopback address from SetUp, which the other tests use without being refused.
    // The error is the command's own, given before the token is sent anywhere.
    router.run("UPDATE settings SET value = 'http://discord.example/api' WHERE key = 'discord_api_base_url'");
    EXPECT_EQ(error_of("send_discord_test_embed"),
              "Failed to send test message: Discord request refused: the API address must use HTTPS");
}

// ---- Button permissions.

struct DiscordPermissionCommands : DiscordCommands {
    // The ifnull calls keep a NULL apart from an empty list, which is printed as nothing. Ids and
    // timestamps are left out, so that the text can be compared with a constant.
    std::string rows() {
        return router.sql(
            "SELECT button_id, enabled, ifnull(allowed_role_ids, 'NULL'), ifnull(allowed_user_ids, 'NULL') "
            "FROM discord_button_permissions ORDER BY id");
    }
    std::string update(const Json& permissions) {
        return call("update_discord_button_permissions", Json{{"permissions", permissions}});
    }
};

// The state after seeding: all six buttons enabled and no lists. Columns are separated by a bar
// and rows by a line break, in the order of the ids.
constexpr const char* kDiscordSeededRows =
    "bulk_start|1|NULL|NULL\nbulk_stop_safe|1|NULL|NULL\nbulk_stop_graceful|1|NULL|NULL\n"
    "bulk_kill|1|NULL|NULL\nbulk_verify_update|1|NULL|NULL\nprofile_select|1|NULL|NULL";

TEST_F(DiscordPermissionCommands, ListsTheSixRowsWithTheirKeysInOrder) {
    const std::string body = call("get_discord_button_permissions");
    ASSERT_NE(body.rfind("ERR ", 0), 0u) << body;
    // Parsed as ordered_json so that the keys stay in the order sent; the sorted kind would make
    // the check below say nothing about it.
    const auto rows = nlohmann::ordered_json::parse(body);
    ASSERT_EQ(rows.size(), 6u);
    std::vector<std::string> keys;
    // Index 3 is the fourth row by id, bulk_kill.
    for (auto& [k, v] : rows[3].items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "button_id", "label", "enabled", "allowed_role_ids",
                                              "allowed_user_ids", "created_at", "updated_at"}));
    EXPECT_EQ(rows[3]["button_id"], "bulk_kill");
    EXPECT_EQ(rows[3]["label"], "Bulk Kill");
    EXPECT_EQ(rows[3]["enabled"], true);
    EXPECT_EQ(rows[3]["allowed_role_ids"], nullptr);
}

TEST_F(DiscordPermissionCommands, UpdatesWriteAsSentAndReturnEveryRow) {
    // Nothing to write: all rows come back.
    const std::string none = update(Json::array());
    ASSERT_NE(none.rfind("ERR ", 0), 0u) << none;
    EXPECT_EQ(Json::parse(none).size(), 6u);
    EXPECT_EQ(rows(), kDiscordSeededRows);

    // The items are applied in order, so the second one for bulk_kill wins and nothing of "1" or "
    // 7 " remains. A button id without a row and an unknown key are passed over without an error.
    const std::string body = update(Json::array({{{"button_id", "bulk_kill"},
                                                  {"enabled", true},
                                                  {"allowed_role_ids", "1"},
                                                  {"allowed_user_ids", " 7 "}},
                                                 {{"button_id", "bulk_kill"},
                                                  {"enabled", false},
                                                  {"allowed_role_ids", "555"},
                                                  {"allowed_user_ids", ""}},
                                                 {{"button_id", "no_such_button"}, {"enabled", false}},
                                                 {{"button_id", "profile_select"},
                                                  {"enabled", true},
                                                  {"allowed_user_ids", "111, 222"},
                                                  {"extra", 1}}}));
    ASSERT_NE(body.rfind("ERR ", 0), 0u) << body;
    const Json result = Json::parse(body);
    ASSERT_EQ(result.size(), 6u);
    EXPECT_EQ(result[3]["enabled"], false);
    EXPECT_EQ(result[3]["allowed_user_ids"], "");
    // The row bulk_kill|0|555| ends in an empty field: the empty string was stored as it is and
    // not turned into NULL. The space in "111, 222" is kept as well.
    EXPECT_EQ(rows(),
              "bulk_start|1|NULL|NULL\nbulk_stop_safe|1|NULL|NULL\nbulk_stop_graceful|1|NULL|NULL\n"
              "bulk_kill|0|555|\nbulk_verify_update|1|NULL|NULL\nprofile_select|1|NULL|111, 222");

    // An absent list writes NULL over the stored one.
    ASSERT_NE(update(Json::array({{{"button_id", "bulk_kill"}, {"enabled", true}}})).rfind("ERR ", 0), 0u);
    // The stored 555 is gone although the update did not mention it: an item replaces the whole
    // row's settings, so a page has to send the lists it wants to keep.
    EXPECT_EQ(router.sql("SELECT enabled, ifnull(allowed_role_ids, 'NULL') FROM discord_button_permissions "
                         "WHERE button_id = 'bulk_kill'"),
              "1|NULL");
}

TEST_F(DiscordPermissionCommands, MalformedArgumentsAreRefusedAndWriteNothing) {
    // Put before a malformed item in two of the cases. If items were written while they were being
    // read, bulk_start would be switched off although the command is refused.
    const Json valid = {{"button_id", "bulk_start"}, {"enabled", false}};
    const Json cases[] = {
        Json{{"permissions", valid}},                                               // one object
        Json{{"permissions", Json::array({valid, {{"button_id", "bulk_kill"}}})}},  // no enabled
        Json{{"permissions", Json::array({valid, {{"enabled", false}}})}},          // no button id
        Json{{"permissions", Json::array({{{"button_id", "bulk_kill"}, {"enabled", "no"}}})}},  // wrong type
        Json::object(),                                                                         // no argument
    };
    for (const auto& payload : cases) {
        EXPECT_EQ(call("update_discord_button_permissions", payload).rfind("ERR ", 0), 0u) << payload.dump();
        // Checked after each case, so that a row changed by one of them is reported with the
        // payload that did it.
        EXPECT_EQ(rows(), kDiscordSeededRows) << payload.dump();
    }
}

TEST_F(DiscordPermissionCommands, APoisonedConnectionIsAnErrorNotACrash) {
    router.shared->poison_for_test();
    EXPECT_EQ(error_of("get_discord_button_permissions").rfind("Database lock error: ", 0), 0u);
    // An empty list writes nothing, but the answer still lists the rows, so the connection is
    // needed and its error is returned.
    EXPECT_EQ(error_of("update_discord_button_permissions", Json{{"permissions", Json::array()}})
                  .rfind("Database lock error: ", 0),
              0u);
}

}  // namespace
}  // namespace vam::test
