// Clicks on the bot's components: who may press what (the permission rows and the global role list,
// read on a real database), the replies only the clicker sees, and the frame that logs, gates and
// dispatches every click the loopback Discord delivers to a running bot.
#include <gtest/gtest.h>

#include "../fakes/discord/fake_discord.hpp"
#include "../support/discord_settings.hpp"
#include "../support/eventually.hpp"
#include "../support/profile_test_support.hpp"
#include "database/db_manager.hpp"
#include "services/discord/handler.hpp"
#include "services/discord/service.hpp"

namespace vam::test {
namespace {

using discord::ButtonPermission;
using discord::Interaction;
using std::chrono::milliseconds;

struct DiscordGateDb : ::testing::Test {
    ProfileRouter router{false};
    ipc::AppHandle app{router.state, nullptr};
    std::shared_ptr<database::DatabaseManager> manager;

    void SetUp() override {
        auto m = database::DatabaseManager::create(router.path);
        ASSERT_TRUE(m.ok()) << m.error();
        manager = *m;
        router.state->manage<database::DatabaseManager>(manager);
    }
    void set_row(const std::string& button, const std::string& assignments) {
        router.run("UPDATE discord_button_permissions SET " + assignments + " WHERE button_id = '" + button +
                   "'");
    }
    void set_global(const std::string& value) {
        router.run("UPDATE discord_settings SET allowed_role_id = " + value);
    }
};

Interaction discord_press(std::uint64_t user, std::optional<std::vector<std::uint64_t>> roles,
                          std::uint64_t permissions = 0) {
    Interaction in;
    in.type = discord::kComponentInteraction;
    in.user_id = user;
    in.user_name = "op";
    if (roles) in.member = Interaction::Member{*roles, permissions};
    return in;
}

using DiscordGate = DiscordGateDb;

TEST_F(DiscordGate, RowsListsAndTheGlobalFallBack) {
    struct Case {
        const char* what;
        std::string row;     // assignments for bulk_kill
        std::string global;  // allowed_role_id of the settings
        Interaction press;
        ButtonPermission want;
    };
    const auto dm = std::nullopt;
    const std::vector<std::uint64_t> no_roles;
    const Case cases[] = {
        {"listed user without roles",
         "allowed_user_ids = '111, 222', allowed_role_ids = '999'",
         "NULL",
         discord_press(222, no_roles),
         {true, true}},
        {"listed user in a DM",
         "allowed_user_ids = '111, 222'",
         "NULL",
         discord_press(222, dm),
         {true, true}},
        {"disabled refuses a listed user",
         "enabled = 0, allowed_user_ids = '222'",
         "NULL",
         discord_press(222, no_roles),
         {false, false}},
        {"role list: member holding it",
         "allowed_role_ids = '555'",
         "NULL",
         discord_press(9, {{4, 555}}),
         {true, true}},
        {"role list: member without it",
         "allowed_role_ids = '555'",
         "NULL",
         discord_press(9, {{4}}),
         {true, false}},
        {"role list: a DM", "allowed_role_ids = '555'", "NULL", discord_press(9, dm), {true, false}},
        {"unlisted user falls to the global list",
         "allowed_user_ids = '111'",
         "'777'",
         discord_press(222, {{777}}),
         {true, true}},
        {"no lists: an administrator", "", "NULL", discord_press(9, no_roles, 0x8 | 0x20), {true, true}},
        {"no lists: a member", "", "NULL", discord_press(9, {{1}}, 0x20), {true, false}},
        {"no lists: a DM", "", "NULL", discord_press(9, dm), {true, false}},
        {"global list naming nobody", "", "'abc, '", discord_press(9, no_roles, 0x8), {true, true}},
        {"global list naming nobody, no admin", "", "''", discord_press(9, no_roles), {true, false}},
        {"global list: member without the role", "", "'777'", discord_press(9, {{778}}, 0x8), {true, false}},
        {"only the readable user ids count",
         "allowed_user_ids = 'abc,,+333'",
         "NULL",
         discord_press(333, dm),
         {true, true}},
        {"a negative and an overflowing id are skipped",
         "allowed_user_ids = '-5, 18446744073709551616'",
         "NULL",
         discord_press(5, dm),
         {true, false}},
        {"blanks around an id", "allowed_user_ids = ' 42 '", "NULL", discord_press(42, dm), {true, true}},
        {"a blank role list is unset",
         "allowed_role_ids = '   '",
         "'777'",
         discord_press(9, {{777}}),
         {true, true}},
    };
    for (const auto& c : cases) {
        router.run(
            "UPDATE discord_button_permissions SET enabled = 1, allowed_role_ids = NULL, "
            "allowed_user_ids = NULL");
        if (!c.row.empty()) set_row("bulk_kill", c.row);
        set_global(c.global);
        const auto got = block_on(discord::check_button_permission(app, "bulk_kill", c.press));
        EXPECT_EQ(got.enabled, c.want.enabled) << c.what;
        EXPECT_EQ(got.allowed, c.want.allowed) << c.what;
    }
}

TEST_F(DiscordGate, MissingOrUnreadableRowsAndAnUnreadableSettingsRow) {
    LogCapture log("services::discord::handler");
    const Interaction admin = discord_press(9, std::vector<std::uint64_t>{}, 0x8);
    set_global("NULL");
    // No row: the global check decides, quietly.
    auto got = block_on(discord::check_button_permission(app, "no_such_control", admin));
    EXPECT_TRUE(got.enabled && got.allowed);
    EXPECT_TRUE(log.lines().empty());

    // A row that cannot be read: one warning, then the global check.
    set_row("bulk_kill", "enabled = 'sometimes'");
    got = block_on(discord::check_button_permission(app, "bulk_kill", admin));
    EXPECT_TRUE(got.enabled && got.allowed);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("[DISCORD] Failed to read button permission 'bulk_kill' (falling back to "
                                  "global role check): "),
              std::string::npos);

    // Without a settings row nobody may act.
    router.run("DELETE FROM discord_settings");
    EXPECT_FALSE(block_on(discord::check_role_permission(app, admin)));
    EXPECT_TRUE(log.contains("[DISCORD] Failed to read discord settings for role permission check: "));
}

TEST(DiscordCustomIds, GateRowsOfTheScheme) {
    using Rows = std::vector<std::string_view>;
    const std::pair<const char*, Rows> cases[] = {
        {"bulk_stop", {"bulk_stop_safe"}},
        {"bulk_kill_update_restart", {"bulk_kill"}},
        {"bulk_kill_cancel", {}},
        {"refresh_panel", {}},
        {"profile_select", {"profile_select"}},
        {"start_do:", {"profile_select", "bulk_start"}},
        {"stop_kill_no_restart:abc", {"profile_select", "bulk_kill"}},
        {"restart:EU #1", {"profile_select", "bulk_stop_safe"}},
        {"stop_graceful_update:u", {"profile_select", "bulk_stop_graceful"}},
        {"verify_update_confirm:u", {"profile_select", "bulk_verify_update"}},
        {"cancel_shutdown_confirm:s", {"profile_select"}},
        {"stop_safe_cancel", {}},
        {"start_do", {}},
        {"Bulk_Kill", {}},
    };
    for (const auto& [id, rows] : cases) EXPECT_EQ(discord::gate_rows(id), rows) << id;
    EXPECT_FALSE(discord::known_custom_id("start_do"));
    EXPECT_TRUE(discord::known_custom_id("start_do:"));
}

TEST_F(DiscordGate, ProfileLookupsFindByTheirKeyOrSayUnknown) {
    router.run(
        "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('u-1', 'EU #1', '', 't-1')");
    EXPECT_EQ(*block_on(discord::lookup_name_by_uuid(app, "u-1")), "EU #1");
    EXPECT_EQ(*block_on(discord::lookup_name_by_uuid(app, "U-1")), "Unknown");
    EXPECT_EQ(*block_on(discord::lookup_uuid_or_empty_by_tracking_id(app, "t-1")), "u-1");
    EXPECT_EQ(*block_on(discord::lookup_uuid_or_empty_by_tracking_id(app, "")), "");
    auto both = *block_on(discord::lookup_name_and_tracking_id_by_uuid(app, "nope"));
    EXPECT_EQ(both, (std::pair<std::string, std::string>{"Unknown", ""}));
    auto pair = *block_on(discord::lookup_uuid_and_name_by_tracking_id(app, "t-1"));
    EXPECT_EQ(pair.first, "u-1");
    router.shared->poison_for_test();
    auto failed = block_on(discord::lookup_name_by_uuid(app, "u-1"));
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().rfind("Failed to acquire read lock: ", 0), 0u) << failed.error();
}

// ---- Clicks delivered by the loopback Discord to a running bot.

struct DiscordClicks : DiscordGateDb {
    FakeDiscord discord;
    MarkerManager markers;
    std::shared_ptr<discord::DiscordBotService> bot;
    int next_interaction = 700;

    void SetUp() override {
        DiscordGateDb::SetUp();
        router.run("INSERT INTO settings (key, value) VALUES ('discord_api_base_url', '" +
                   discord.api_base() + "')");
        const Json s = testing::discord_bot_settings(Json{{"panel_update_interval_secs", 3600}});
        ASSERT_NE(router.call("set_discord_settings", Json{{"settings", s}}).rfind("ERR ", 0), 0u);
        bot = std::make_shared<discord::DiscordBotService>(app, markers);
        bot->first_panel_refresh = milliseconds(20);
        bot->panel_poll = milliseconds(20);
        bot->gateway_options = [](discord::GatewayOptions& o) { o.jitter = [] { return 0.5; }; };
        ASSERT_TRUE(block_on(bot->start()).ok());
        ASSERT_TRUE(discord.wait_until([&] { return !discord.frames_with_op(2).empty(); }));
        // The first refresh has posted the panel.
        ASSERT_TRUE(discord.wait_until(
            [&] { return !discord.requests_to("POST", "/channels/123/messages").empty(); }));
    }
    void TearDown() override { block_on(bot->stop()); }

    // Delivers a click and returns the interaction's id.
    std::string click(const std::string& custom_id, Json member, int type = 3) {
        const std::string id = std::to_string(++next_interaction);
        Json d = {{"id", id},
                  {"type", type},
                  {"token", "itok-" + id},
                  {"application_id", discord.bot_user_id},
                  {"data", {{"custom_id", custom_id}, {"component_type", 2}}}};
        if (member.is_null())
            d["user"] = {{"id", "222"}, {"username", "dm-user"}};
        else
            d["member"] = std::move(member);
        discord.dispatch("INTERACTION_CREATE", d);
        return id;
    }
    static Json member(const std::string& permissions, Json roles = Json::array()) {
        return Json{
            {"user", {{"id", "222"}, {"username", "kai"}}}, {"roles", roles}, {"permissions", permissions}};
    }
    std::string callback_path(const std::string& id) {
        return "/interactions/" + id + "/itok-" + id + "/callback";
    }
    // The content of the one reply the click got.
    std::string reply_to(const std::string& id) {
        if (!discord.wait_until([&] { return !discord.requests_to("POST", callback_path(id)).empty(); }))
            return "<no reply>";
        const Json r = discord.requests_to("POST", callback_path(id))[0].json();
        EXPECT_EQ(r["type"], 4);
        EXPECT_EQ(r["data"]["flags"], 64);
        return r["data"]["content"];
    }
};

TEST_F(DiscordClicks, TheGateRefusesWithTheRowsReplyAndLogLine) {
    LogCapture log("services::discord::handler");
    set_row("bulk_kill", "enabled = 0");
    EXPECT_EQ(reply_to(click("bulk_kill", member("8"))),
              "This button has been disabled by the administrator.");
    EXPECT_TRUE(log.contains("[DISCORD] Button 'bulk_kill' is disabled"));
    EXPECT_TRUE(log.contains("[DISCORD] Interaction: User kai (222) clicked 'bulk_kill'"));

    set_row("bulk_kill", "enabled = 1, allowed_role_ids = '555'");
    EXPECT_EQ(reply_to(click("bulk_kill", member("8", Json::array({"4"})))),
              "You are not permitted to use this button.");
    EXPECT_TRUE(log.contains("[DISCORD] Access DENIED for user kai (222) for action: bulk_kill"));
    // A per-server kill passes the bulk kill's row as well, though the server menu lets this admin in.
    EXPECT_EQ(reply_to(click("stop_kill_no_restart:t-1", member("8", Json::array({"4"})))),
              "You are not permitted to use this button.");
    EXPECT_TRUE(
        log.contains("[DISCORD] Access DENIED for user kai (222) for action: stop_kill_no_restart:t-1"));

    set_row("profile_select", "enabled = 0");
    EXPECT_EQ(reply_to(click("start_do:0b0e", member("8"))),
              "The server selection dropdown has been disabled by the administrator.");
    EXPECT_TRUE(log.contains("[DISCORD] Dropdown 'profile_select' is disabled"));
    // Without a member and with no lists set, nobody passes.
    set_row("profile_select", "enabled = 1");
    EXPECT_EQ(reply_to(click("profile_select", nullptr)),
              "You are not permitted to use the server selection dropdown.");
}

TEST_F(DiscordClicks, OtherKindsAreDroppedAndUnknownIdsOnlyLogged) {
    LogCapture log("services::discord::handler");
    const std::string command = click("bulk_kill", member("8"), 2);
    const std::string modal = click("bulk_kill", member("8"), 5);
    const std::string unknown = click("start_do", member("8"));
    ASSERT_TRUE(testing::eventually([&] { return log.contains("clicked 'start_do'"); }));
    // The refresh click after them is answered, so by then the others have been handled.
    EXPECT_EQ(reply_to(click("refresh_panel", member("0"))), std::string(discord::kRefreshQueuedReply));
    for (const auto& id : {command, modal, unknown})
        EXPECT_TRUE(discord.requests_to("POST", callback_path(id)).empty());
    for (const auto& line : log.lines())
        EXPECT_TRUE(line.find("clicked 'start_do'") != std::string::npos ||
                    line.find("clicked 'refresh_panel'") != std::string::npos)
            << line;
}

TEST_F(DiscordClicks, RefreshPanelBringsTheNextRefreshForward) {
    const std::string panel = discord.messages("123").at(0)["id"];
    const std::string patch = "/channels/123/messages/" + panel;
    ASSERT_TRUE(testing::eventually([&] { return bot->is_running(); }));
    const auto before = discord.requests_to("PATCH", patch).size();
    const auto clicked = std::chrono::steady_clock::now();
    EXPECT_EQ(reply_to(click("refresh_panel", member("0"))), std::string(discord::kRefreshQueuedReply));
    ASSERT_TRUE(discord.wait_until([&] { return discord.requests_to("PATCH", patch).size() > before; },
                                   std::chrono::seconds(1)));
    EXPECT_LT(discord.requests_to("PATCH", patch).back().at - clicked, std::chrono::seconds(1));
}

TEST_F(DiscordClicks, ARefusedDeferIsLoggedAndTheEditSendsContentOnly) {
    LogCapture log("services::discord::handler");
    discord::RestClient rest(discord::RestOptions{discord.api_base(), "tok-bot-5f2"});
    Interaction in = discord_press(222, std::nullopt);
    in.id = 41;
    in.token = "itok-41";
    in.application_id = 900000000000000001u;
    discord.fail("POST", "/interactions/41/", FakeDiscord::Fault::ServerError, 1);
    EXPECT_FALSE(block_on(discord::defer_interaction(rest, in, "bulk_kill_confirm")));
    EXPECT_TRUE(log.contains("[DISCORD] Failed to defer interaction 'bulk_kill_confirm': "));

    EXPECT_TRUE(block_on(discord::defer_interaction(rest, in, "bulk_kill_confirm")));
    const auto deferred = discord.requests_to("POST", "/interactions/41/itok-41/callback");
    ASSERT_EQ(deferred.size(), 2u);
    EXPECT_EQ(deferred[1].json(), (Json{{"type", 5}, {"data", {{"flags", 64}}}}));
    block_on(discord::edit_deferred_response(rest, in, "bulk_kill_confirm", "Killed 2 servers"));
    const auto edits =
        discord.requests_to("PATCH", "/webhooks/900000000000000001/itok-41/messages/@original");
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].json(), (Json{{"content", "Killed 2 servers"}}));
}

}  // namespace
}  // namespace vam::test
