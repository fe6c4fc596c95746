// Clicks on the bot's components: who may press what (the permission rows and the global role list,
// read on a real database), the replies only the clicker sees, and the frame that logs, gates and
// dispatches every click the loopback Discord delivers to a running bot; the bulk dialogues and the
// server actions behind them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>

#include "../fakes/discord/fake_discord.hpp"
#include "../support/database_fixture.hpp"
#include "../support/discord_settings.hpp"
#include "../support/eventually.hpp"
#include "../support/profile_test_support.hpp"
#include "../support/temp_dir.hpp"
#include "database/db_manager.hpp"
#include "services/discord/actions.hpp"
#include "services/discord/handler.hpp"
#include "services/discord/service.hpp"
#include "services/discord/utils.hpp"
#include "services/server_control.hpp"
#include "services/server_status_service.hpp"
#include "services/shutdown_sessions.hpp"

namespace vam::test {
namespace {

using discord::ButtonPermission;
using discord::Interaction;
using std::chrono::milliseconds;
using namespace std::chrono_literals;

struct DiscordGateDb : ::testing::Test {
    ProfileRouter router{false};
    ipc::AppHandle app{router.state, nullptr};
    std::shared_ptr<database::DatabaseManager> manager;

    void SetUp() override {
        // Opened on the router's own file, so SQL that a test runs through the router changes the
        // same database the manager reads.
        auto m = database::DatabaseManager::create(router.path);
        ASSERT_TRUE(m.ok()) << m.error();
        manager = *m;
        router.state->manage<database::DatabaseManager>(manager);
    }
    // The assignments are raw SQL, so one call can change several columns. As an UPDATE it changes
    // nothing for a button that has no row.
    void set_row(const std::string& button, const std::string& assignments) {
        router.run("UPDATE discord_button_permissions SET " + assignments + " WHERE button_id = '" + button +
                   "'");
    }
    // The value is raw SQL as well: a caller writes NULL for an unset list and brings its own
    // quotes for a text, as in '777'.
    void set_global(const std::string& value) {
        router.run("UPDATE discord_settings SET allowed_role_id = " + value);
    }
};

// Builds a click without sending it through Discord. No role list at all means a direct message,
// where the interaction has no member and the permissions are dropped; an empty list means a
// member who holds no role. The gate treats the two differently, so callers must choose with care.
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

// The cases pin the order in which the gate decides. A disabled row refuses even a listed user. A
// user on the row's list passes whatever the roles say, then the row's role list is asked. A row
// that settles nothing leaves it to the global role list, and the administrator bit counts when
// that list is unset or holds no readable id: with '777' set, an administrator holding 778 is
// refused.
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
    // Lists are read entry by entry and unreadable entries are skipped: 'abc,,+333' still admits
    // 333. The number 18446744073709551616 is 2^64, one more than an unsigned 64-bit id can hold,
    // so it is dropped, and '-5' does not admit user 5. In the permissions, 0x8 is Discord's
    // administrator bit; 0x20 without it opens nothing.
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
        // The cases share one database, so the row is put back to enabled with no lists before
        // each of them. A list left over from the case before would otherwise decide this one.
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
    // With the global list unset, the administrator bit is what lets this press through, so a pass
    // below shows that the global check was the one that decided.
    set_global("NULL");
    // No row: the global check decides, quietly.
    auto got = block_on(discord::check_button_permission(app, "no_such_control", admin));
    EXPECT_TRUE(got.enabled && got.allowed);
    EXPECT_TRUE(log.lines().empty());

    // A row that cannot be read: one warning, then the global check.
    set_row("bulk_kill", "enabled = 'sometimes'");
    got = block_on(discord::check_button_permission(app, "bulk_kill", admin));
    EXPECT_TRUE(got.enabled && got.allowed);
    // Exactly one line: the unreadable row is reported once, and the global check that takes over
    // adds nothing.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("[DISCORD] Failed to read button permission 'bulk_kill' (falling back to "
                                  "global role check): "),
              std::string::npos);

    // A token that cannot be opened is none of the gate's business.
    router.run("UPDATE discord_settings SET bot_token = 'enc:v1:not-a-sealed-token'");
    // The settings row is still readable apart from its token, and the role check gets its answer
    // from it, so the administrator passes as before.
    EXPECT_TRUE(block_on(discord::check_role_permission(app, admin)));
    EXPECT_TRUE(block_on(discord::check_button_permission(app, "bulk_start", admin)).allowed);

    // Without a settings row nobody may act.
    router.run("DELETE FROM discord_settings");
    // Unlike a missing button row, which falls through to the global check, a missing settings row
    // leaves nothing to fall back on. Even the administrator is refused, and the cause is logged.
    EXPECT_FALSE(block_on(discord::check_role_permission(app, admin)));
    EXPECT_TRUE(log.contains("[DISCORD] Failed to read discord settings for role permission check: "));
}

TEST(DiscordCustomIds, GateRowsOfTheScheme) {
    using Rows = std::vector<std::string_view>;
    // A bulk id maps to the row of its first step, whatever option follows, and a cancel or a
    // refresh maps to none. An id with an argument belongs to one server and needs the menu's row
    // first and then the matching bulk row. The order counts, since the vectors are compared as
    // they stand. Matching is exact: another case or a missing colon yields no rows.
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
    // The colon is part of a per-server id. Without it the id is unknown, while an empty argument
    // after it still makes a known one.
    EXPECT_FALSE(discord::known_custom_id("start_do"));
    EXPECT_TRUE(discord::known_custom_id("start_do:"));
}

TEST_F(DiscordGate, ProfileLookupsFindByTheirKeyOrSayUnknown) {
    router.run(
        "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('u-1', 'EU #1', '', 't-1')");
    EXPECT_EQ(*block_on(discord::lookup_name_by_uuid(app, "u-1")), "EU #1");
    // The key is compared with its case, so U-1 does not find u-1. A row that is not there gives
    // the text Unknown or an empty string, not an error.
    EXPECT_EQ(*block_on(discord::lookup_name_by_uuid(app, "U-1")), "Unknown");
    EXPECT_EQ(*block_on(discord::lookup_uuid_or_empty_by_tracking_id(app, "t-1")), "u-1");
    EXPECT_EQ(*block_on(discord::lookup_uuid_or_empty_by_tracking_id(app, "")), "");
    auto both = *block_on(discord::lookup_name_and_tracking_id_by_uuid(app, "nope"));
    EXPECT_EQ(both, (std::pair<std::string, std::string>{"Unknown", ""}));
    auto pair = *block_on(discord::lookup_uuid_and_name_by_tracking_id(app, "t-1"));
    EXPECT_EQ(pair.first, "u-1");
    // Makes the next lock of the shared database fail. The lookup has to return that as an error,
    // so that a database that cannot be read is not mistaken for a profile that does not exist.
    router.shared->poison_for_test();
    auto failed = block_on(discord::lookup_name_by_uuid(app, "u-1"));
    ASSERT_FALSE(failed.ok());
    // A search for the prefix at position 0 alone: the message must begin with it, and the cause
    // after it is left open.
    EXPECT_EQ(failed.error().rfind("Failed to acquire read lock: ", 0), 0u) << failed.error();
}

// ---- Clicks delivered by the loopback Discord to a running bot.

struct DiscordClicks : DiscordGateDb {
    FakeDiscord discord;
    MarkerManager markers;
    std::shared_ptr<discord::DiscordBotService> bot;
    // Counted up before use, so the first click is 701. Each click needs an id of its own, because
    // the id and the token made from it pick out its requests among those the fake recorded.
    int next_interaction = 700;

    void SetUp() override {
        DiscordGateDb::SetUp();
        // Points the bot's REST calls at the loopback Discord. It has to be stored before start(),
        // or the bot would have no reason to call the fake.
        router.run("INSERT INTO settings (key, value) VALUES ('discord_api_base_url', '" +
                   discord.api_base() + "')");
        // An hour between panel refreshes keeps the regular ones out of the tests, so a refresh
        // soon after a click can be put down to that click.
        const Json s = testing::discord_bot_settings(Json{{"panel_update_interval_secs", 3600}});
        // The command's answer begins with ERR when it fails; anything else means that the
        // settings were stored.
        ASSERT_NE(router.call("set_discord_settings", Json{{"settings", s}}).rfind("ERR ", 0), 0u);
        bot = std::make_shared<discord::DiscordBotService>(app, markers);
        // These waits are shortened before start(), so that the panel is posted within moments and
        // SetUp can wait for it.
        bot->first_panel_refresh = milliseconds(20);
        bot->panel_poll = milliseconds(20);
        bot->gateway_options = [](discord::GatewayOptions& o) { o.jitter = [] { return 0.5; }; };
        ASSERT_TRUE(block_on(bot->start()).ok());
        // Op 2 is IDENTIFY. Until the client has sent it, there is no session for a dispatched
        // click to reach.
        ASSERT_TRUE(discord.wait_until([&] { return !discord.frames_with_op(2).empty(); }));
        // The first refresh has posted the panel.
        ASSERT_TRUE(discord.wait_until(
            [&] { return !discord.requests_to("POST", "/channels/123/messages").empty(); }));
    }
    // The bot is stopped while the fixture's Discord, database and application handle still exist;
    // as members they are destroyed later.
    void TearDown() override { block_on(bot->stop()); }

    // Delivers a click and returns the interaction's id.
    std::string click(const std::string& custom_id, Json member, int type = 3) {
        // The interaction type is a parameter so that a test can send kinds other than 3, a
        // component click. Everything else keeps the shape of a button press, and that leaves the
        // type as the one difference the bot can react to.
        const std::string id = std::to_string(++next_interaction);
        Json d = {{"id", id},
                  {"type", type},
                  {"token", "itok-" + id},
                  {"application_id", discord.bot_user_id},
                  {"data", {{"custom_id", custom_id}, {"component_type", 2}}}};
        // Discord sends the user inside member for a click on a server and at the top level for a
        // direct message. A null member picks the second shape, which has neither roles nor
        // permissions.
        if (member.is_null())
            d["user"] = {{"id", "222"}, {"username", "dm-user"}};
        else
            d["member"] = std::move(member);
        discord.dispatch("INTERACTION_CREATE", d);
        return id;
    }
    // Discord sends the permission bits as a decimal string: 8 is the administrator bit alone and
    // 0 is no permission at all. Role ids are strings too.
    static Json member(const std::string& permissions, Json roles = Json::array()) {
        return Json{
            {"user", {{"id", "222"}, {"username", "kai"}}}, {"roles", roles}, {"permissions", permissions}};
    }
    std::string callback_path(const std::string& id) {
        return "/interactions/" + id + "/itok-" + id + "/callback";
    }
    // The content of the one reply the click got.
    std::string reply_to(const std::string& id) {
        // When no reply comes, a marker text is returned in place of the content, so the caller's
        // comparison fails with a readable message and the empty request list is not indexed.
        if (!discord.wait_until([&] { return !discord.requests_to("POST", callback_path(id)).empty(); }))
            return "<no reply>";
        const Json r = discord.requests_to("POST", callback_path(id))[0].json();
        // Type 4 answers with a message at once, and flag 64 makes it visible to the clicker
        // alone. Both are checked here, so each test that uses this helper also covers them.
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

    // The member is an administrator holding role 4. Once the row names role 555, the
    // administrator bit no longer helps: the list decides and the click is refused.
    set_row("bulk_kill", "enabled = 1, allowed_role_ids = '555'");
    EXPECT_EQ(reply_to(click("bulk_kill", member("8", Json::array({"4"})))),
              "You are not permitted to use this button.");
    EXPECT_TRUE(log.contains("[DISCORD] Access DENIED for user kai (222) for action: bulk_kill"));
    // A per-server kill passes the bulk kill's row as well, though the server menu lets this admin in.
    EXPECT_EQ(reply_to(click("stop_kill_no_restart:t-1", member("8", Json::array({"4"})))),
              "You are not permitted to use this button.");
    EXPECT_TRUE(
        log.contains("[DISCORD] Access DENIED for user kai (222) for action: stop_kill_no_restart:t-1"));

    // The id start_do needs two rows. The menu's row is checked first, so its refusal speaks of
    // the selection dropdown although the click came from a button.
    set_row("profile_select", "enabled = 0");
    EXPECT_EQ(reply_to(click("start_do:0b0e", member("8"))),
              "The server selection dropdown has been disabled by the administrator.");
    EXPECT_TRUE(log.contains("[DISCORD] Dropdown 'profile_select' is disabled"));
    // Without a member and with no lists set, nobody passes.
    set_row("profile_select", "enabled = 1");
    EXPECT_EQ(reply_to(click("profile_select", nullptr)),
              "You are not permitted to use the server selection dropdown.");

    // The gate keeps what it read between clicks; every change is seen by the next click.
    const std::string kill_prompt =
        "\u26a0\ufe0f Are you sure you want to FORCE KILL all servers? This may cause data loss!";
    // With the row's own list gone, the global list decides: first it names 777, which the member
    // lacks.
    set_row("bulk_kill", "allowed_role_ids = NULL");
    set_global("'777'");
    EXPECT_EQ(reply_to(click("bulk_kill", member("8", Json::array({"4"})))),
              "You are not permitted to use this button.");
    // The same click again, so that an answer from the kept reading is exercised before the list
    // changes to role 4, which the member holds. The click right after that change must get the
    // prompt, not the remembered refusal.
    EXPECT_EQ(reply_to(click("bulk_kill", member("8", Json::array({"4"})))),
              "You are not permitted to use this button.");
    set_global("'4'");
    EXPECT_EQ(reply_to(click("bulk_kill", member("8", Json::array({"4"})))), kill_prompt);
    set_row("bulk_kill", "enabled = 0");
    EXPECT_EQ(reply_to(click("bulk_kill", member("8", Json::array({"4"})))),
              "This button has been disabled by the administrator.");
}

TEST_F(DiscordClicks, OtherKindsAreDroppedAndUnknownIdsOnlyLogged) {
    LogCapture log("services::discord::handler");
    // Type 2 is a slash command and type 5 a submitted modal. Both carry a custom id that would be
    // valid for a button, so it must be the type that gets them dropped.
    const std::string command = click("bulk_kill", member("8"), 2);
    const std::string modal = click("bulk_kill", member("8"), 5);
    const std::string unknown = click("start_do", member("8"));
    ASSERT_TRUE(testing::eventually([&] { return log.contains("clicked 'start_do'"); }));
    // The refresh click after them is answered, so by then the others have been handled.
    EXPECT_EQ(reply_to(click("refresh_panel", member("0"))), std::string(discord::kRefreshQueuedReply));
    for (const auto& id : {command, modal, unknown})
        EXPECT_TRUE(discord.requests_to("POST", callback_path(id)).empty());
    // The unknown id leaves its click line in the log although it gets no reply, whereas the
    // command and the modal leave no line at all. Any other line fails the test.
    for (const auto& line : log.lines())
        EXPECT_TRUE(line.find("clicked 'start_do'") != std::string::npos ||
                    line.find("clicked 'refresh_panel'") != std::string::npos)
            << line;
}

TEST_F(DiscordClicks, RefreshPanelBringsTheNextRefreshForward) {
    const std::string panel = discord.messages("123").at(0)["id"];
    const std::string patch = "/channels/123/messages/" + panel;
    ASSERT_TRUE(testing::eventually([&] { return bot->is_running(); }));
    // Counted before the click, because edits made while the bot was starting are in the list too;
    // the test waits for one more than that.
    const auto before = discord.requests_to("PATCH", patch).size();
    const auto clicked = std::chrono::steady_clock::now();
    EXPECT_EQ(reply_to(click("refresh_panel", member("0"))), std::string(discord::kRefreshQueuedReply));
    ASSERT_TRUE(discord.wait_until([&] { return discord.requests_to("PATCH", patch).size() > before; },
                                   std::chrono::seconds(1)));
    EXPECT_LT(discord.requests_to("PATCH", patch).back().at - clicked, std::chrono::seconds(1));
}

// A reply whose answer spent its interaction's rate limit (Discord holds the reset at 30 s here)
// holds no reply to another member's click: that one is answered at once.
TEST_F(DiscordClicks, OneMembersSpentRateLimitHoldsNoOtherReply) {
    // Every reply route reports a bucket with nothing left and a reset in 30 s. The second click
    // is given 15 s, half of that, so a client that waited out the first click's limit would fail
    // here.
    discord.bucket("POST", "/interactions/", "interaction-replies", 0, 30.0);
    EXPECT_EQ(reply_to(click("refresh_panel", member("0"))), std::string(discord::kRefreshQueuedReply));
    const Json other = {
        {"user", {{"id", "333"}, {"username", "mia"}}}, {"roles", Json::array()}, {"permissions", "0"}};
    const std::string second = click("refresh_panel", other);
    EXPECT_TRUE(
        discord.wait_until([&] { return !discord.requests_to("POST", callback_path(second)).empty(); },
                           std::chrono::seconds(15)));
}

TEST_F(DiscordClicks, ARefusedDeferIsLoggedAndTheEditSendsContentOnly) {
    LogCapture log("services::discord::handler");
    discord::RestClient rest(discord::RestOptions{discord.api_base(), "tok-bot-5f2"});
    Interaction in = discord_press(222, std::nullopt);
    // discord_press leaves these three unset. The id and the token make up the callback's path,
    // and the application id and the token that of the later edit.
    in.id = 41;
    in.token = "itok-41";
    in.application_id = 900000000000000001u;
    // One fault only: the first defer is refused and the second goes through with the same
    // interaction.
    discord.fail("POST", "/interactions/41/", FakeDiscord::Fault::ServerError, 1);
    EXPECT_FALSE(block_on(discord::defer_interaction(rest, in, "bulk_kill_confirm")));
    EXPECT_TRUE(log.contains("[DISCORD] Failed to defer interaction 'bulk_kill_confirm': "));

    EXPECT_TRUE(block_on(discord::defer_interaction(rest, in, "bulk_kill_confirm")));
    const auto deferred = discord.requests_to("POST", "/interactions/41/itok-41/callback");
    // The refused request was recorded too, so there are two and the accepted one is the second.
    // Type 5 promises a reply later, and its flag 64 already settles that the reply will be seen
    // by the clicker alone.
    ASSERT_EQ(deferred.size(), 2u);
    EXPECT_EQ(deferred[1].json(), (Json{{"type", 5}, {"data", {{"flags", 64}}}}));
    block_on(discord::edit_deferred_response(rest, in, "bulk_kill_confirm", "Killed 2 servers"));
    const auto edits =
        discord.requests_to("PATCH", "/webhooks/900000000000000001/itok-41/messages/@original");
    ASSERT_EQ(edits.size(), 1u);
    // The whole body is compared: an edit that also sent flags or components would fail.
    EXPECT_EQ(edits[0].json(), (Json{{"content", "Killed 2 servers"}}));
}

// ---- The bulk controls and the server actions behind them: which servers each action picks from
// the profiles and the statuses, the texts the clicker sees, the work handed to the server control
// (recorded by a stand-in) and the verification reports posted to the loopback Discord.

// Records every hand-over; a verification fails with the text set for its uuid.
struct DiscordBulkControl : ServerStopper, BulkServerStarter, ServerFileVerifier, ServerStarter {
    // Guards the recorded calls and the prepared errors, since the actions run on the runtime's
    // threads while the test thread reads.
    std::mutex m;
    std::vector<std::string> calls;
    std::map<std::string, std::string> verify_errors;

    void note(std::string call) {
        std::lock_guard l(m);
        calls.push_back(std::move(call));
    }
    // Returns a copy made under the lock, so a test can index or sort it while more calls arrive.
    std::vector<std::string> seen() {
        std::lock_guard l(m);
        return calls;
    }
    // Builds the tail of a recorded call, restart before update whatever the wording shown to the
    // user: "kill u-A restart update" with both, plain "kill u-A" with neither.
    static std::string flags(bool restart, bool update) {
        return std::string(restart ? " restart" : "") + (update ? " update" : "");
    }
    [[nodiscard]] awaitable<Status> kill_server(std::string uuid, bool restart, bool update) override {
        note("kill " + uuid + flags(restart, update));
        co_return Status{};
    }
    [[nodiscard]] awaitable<Status> immediate_shutdown(std::string uuid, bool restart, bool update) override {
        note("shutdown " + uuid + flags(restart, update));
        co_return Status{};
    }
    [[nodiscard]] awaitable<Result<std::string>> begin_graceful_shutdown(std::string uuid, bool restart,
                                                                         bool update) override {
        note("graceful " + uuid + flags(restart, update));
        co_return std::string("session-1");
    }
    [[nodiscard]] awaitable<Result<BulkStartResult>> start_servers(std::vector<std::string> uuids) override {
        std::string all;
        for (const auto& u : uuids) all += " " + u;
        note("bulk start" + all);
        // Reports every server as started, so the counts in the log follow from the list that was
        // handed over: two uuids give 2 started, 0 skipped, 0 failed.
        co_return BulkStartResult{uuids.size(), 0, 0, {}};
    }
    [[nodiscard]] awaitable<Status> verify_server_files(std::string uuid) override {
        // Takes the mutex itself and gives it back, so it has to stay outside the locked block
        // below; the mutex is not recursive.
        note("verify " + uuid);
        std::string error;
        {
            // The text is copied out under the lock and the lock ends with the block, before the
            // coroutine returns its result. A uuid without an entry verifies successfully.
            std::lock_guard l(m);
            if (auto it = verify_errors.find(uuid); it != verify_errors.end()) error = it->second;
        }
        if (!error.empty()) co_return err(error);
        co_return Status{};
    }
    [[nodiscard]] awaitable<Status> start_server(std::string uuid) override {
        // Both ways of starting end in the same note, so a recorded "start" does not tell which of
        // the two was called.
        co_return co_await restart_server(uuid);
    }
    [[nodiscard]] awaitable<Status> restart_server(std::string uuid) override {
        note("start " + uuid);
        co_return Status{};
    }
};

struct DiscordBulkDb : ::testing::Test {
    ProfileRouter router{false};
    ipc::AppHandle app{router.state, nullptr};
    std::shared_ptr<database::DatabaseManager> manager;
    std::shared_ptr<ServerStatusService> status;
    std::shared_ptr<DiscordBulkControl> control;
    testing::TempDir installs{"discord-bulk"};
    FakeDiscord discord;

    // Takes the control from outside so that a derived fixture can hand in a richer one. It must
    // exist before SetUp registers it under the interfaces.
    explicit DiscordBulkDb(std::shared_ptr<DiscordBulkControl> c = std::make_shared<DiscordBulkControl>())
        : control(std::move(c)) {}

    void SetUp() override {
        auto m = database::DatabaseManager::create(router.path);
        ASSERT_TRUE(m.ok()) << m.error();
        manager = *m;
        router.state->manage<database::DatabaseManager>(manager);
        status = std::make_shared<ServerStatusService>(app, MarkerManager{}, nullptr);
        // The first detection after a registration then runs at once; set_status waits for it each
        // time it registers a server.
        status->first_detection_delay = 0ms;
        router.state->manage<ServerStatusService>(status);
        // The same object stands behind all four interfaces, so stops, starts and verifications
        // land in one list, in the order in which they were noted.
        router.state->manage<ServerStopper>(control);
        router.state->manage<BulkServerStarter>(control);
        router.state->manage<ServerFileVerifier>(control);
        router.state->manage<ServerStarter>(control);
        router.run("INSERT INTO settings (key, value) VALUES ('discord_api_base_url', '" +
                   discord.api_base() + "')");
        const Json s = testing::discord_bot_settings(Json{{"panel_update_interval_secs", 3600}});
        ASSERT_NE(router.call("set_discord_settings", Json{{"settings", s}}).rfind("ERR ", 0), 0u);
    }

    // The status service holds the application handle, which holds the registry.
    void TearDown() override { router.state->clear(); }

    // A profile "u-<name>" with tracking id "t-<name>", installed unless told otherwise, with the
    // given status (none: no entry in the status map).
    void add(const std::string& name, std::optional<ServerStatus> st, bool installed = true) {
        const auto root = installs.path() / name;
        const auto win64 = root / "ShooterGame" / "Binaries" / "Win64";
        // The folders are created for a server that is not installed as well, so the executable is
        // the one thing that tells the two apart.
        std::filesystem::create_directories(win64);
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // before the profile is inserted.
        if (installed) std::ofstream(win64 / "ArkAscendedServer.exe") << "exe";
        router.run("INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('u-" + name +
                   "', '" + name + "', '" + root.string() + "', 't-" + name + "')");
        if (st) set_status(name, *st);
    }
    // Registers the server first when it has no entry, and lets the first detection (no process:
    // Offline) pass before the status is set.
    void set_status(const std::string& name, ServerStatus st) {
        const std::string tracking_id = "t-" + name;
        if (!status->get_status(tracking_id)) {
            // Read before the registration: a detection that finished between the two would
            // otherwise be counted already, and the wait for a higher number would run out.
            const auto before = status->first_detections_done();
            status->register_server(tracking_id, name, (installs.path() / name).string());
            ASSERT_TRUE(testing::eventually([&] { return status->first_detections_done() > before; }));
        }
        ASSERT_TRUE(status->update_status(tracking_id, st).ok());
    }
    // A and B offline and installed (B without a status entry), C offline without its executable, D
    // online.
    void add_mixed() {
        add("A", ServerStatus::Offline);
        add("B", std::nullopt);
        add("C", ServerStatus::Offline, false);
        add("D", ServerStatus::Online);
    }
    // Waits for at least n recorded calls. The actions return their text before the work has been
    // handed over, so looking at the list straight away could find it short.
    bool saw(std::size_t n) {
        return testing::eventually([&] { return control->seen().size() >= n; });
    }
    std::vector<std::string> channel_posts() {
        std::vector<std::string> out;
        // The panel goes there too, as an embed without content.
        for (const auto& r : discord.requests_to("POST", "/channels/123/messages"))
            if (const Json j = r.json(); j.contains("content") && j["content"].is_string())
                out.push_back(j["content"]);
        return out;
    }
};

// Only Online counts as running here: Stopping, Offline and no status at all are each reported as
// already offline. E has no executable and is stopped all the same, because a stop does not ask
// whether the server is installed.
TEST_F(DiscordBulkDb, BulkStopsReplyPerServerAndStopOnlyTheOnlineOnes) {
    add("A", ServerStatus::Online);
    add("B", ServerStatus::Offline);
    add("C", std::nullopt);
    add("D", ServerStatus::Stopping);
    add("E", ServerStatus::Online, false);
    EXPECT_EQ(
        block_on(discord::bulk_safe_stop(app, false, false)),
        "A: shutdown initiated\nB: already offline\nC: already offline\nD: already offline\nE: shutdown "
        "initiated");
    ASSERT_TRUE(saw(2));
    EXPECT_EQ(control->seen(), (std::vector<std::string>{"shutdown u-A", "shutdown u-E"}));

    // The later texts are checked by their first line, which is A's; the full list was compared
    // above.
    const auto first_line = [](const std::string& text) { return text.substr(0, text.find('\n')); };
    EXPECT_EQ(first_line(block_on(discord::bulk_force_kill(app, true, true))),
              "A: force kill + update + restart initiated");
    ASSERT_TRUE(saw(4));
    EXPECT_EQ(control->seen()[2], "kill u-A restart update");
    EXPECT_EQ(first_line(block_on(discord::bulk_graceful_stop(app, true, false))),
              "A: graceful shutdown + restart initiated");
    ASSERT_TRUE(saw(6));
    EXPECT_EQ(control->seen()[4], "graceful u-A restart");
    EXPECT_EQ(discord::stop_label(discord::BulkStopKind::SafeStop, false, true),
              "shutdown + update initiated");
}

TEST_F(DiscordBulkDb, NoProfilesGiveTheEmptyAndTheNothingToStartTexts) {
    // The kill has no text of its own for an empty list; shown_message_text later turns the empty
    // string into a sentence.
    EXPECT_EQ(block_on(discord::bulk_force_kill(app, false, false)), "");
    EXPECT_EQ(block_on(discord::bulk_start_from_discord(app)), "No offline installed servers to start.");
    EXPECT_EQ(block_on(discord::start_bulk_verify_update(app, 222)).second,
              "No offline servers to verify/update.");
}

TEST_F(DiscordBulkDb, BulkStartTakesInstalledOfflineServersAndLogsTheCounts) {
    LogCapture log("services::discord::actions");
    add_mixed();
    // Of the mixed four, C lacks its executable and D is online, so both are left out of the reply
    // without a line of their own. B has no status entry and counts as offline.
    EXPECT_EQ(block_on(discord::bulk_start_from_discord(app)), "A: start initiated\nB: start initiated");
    ASSERT_TRUE(saw(1));
    // One call for the whole batch, with the uuids in the same order as the lines of the reply.
    EXPECT_EQ(control->seen()[0], "bulk start u-A u-B");
    EXPECT_TRUE(testing::eventually(
        [&] { return log.contains("[DISCORD] Bulk start completed: 2 started, 0 skipped, 0 failed"); }));
}

TEST_F(DiscordBulkDb, SingleServerActionsFindTheirProfileOrSayWhyNot) {
    add("EU", ServerStatus::Online);
    add("US", std::nullopt);
    add("Bare", ServerStatus::Offline, false);
    struct Case {
        const char* what;
        std::function<awaitable<discord::ActionReply>()> run;
        bool started;
        std::string text;
    };
    // The keys differ by action. A stop takes a tracking id, a uuid or a name in any case, while a
    // start or a verification takes the exact uuid, so t-US and US are not found there. No key is
    // trimmed: one with blanks or a line end is looked up with them and comes back so in the
    // message.
    const Case cases[] = {
        {"stop by tracking id", [&] { return discord::safe_stop_server(app, "t-EU", false, false); }, true,
         "EU: shutdown initiated"},
        {"stop by name in other case", [&] { return discord::safe_stop_server(app, "eu", false, true); },
         true, "EU: shutdown + update initiated"},
        {"stop with blanks around the key",
         [&] { return discord::safe_stop_server(app, " t-EU\n", false, false); }, false,
         "Profile not found:  t-EU\n"},
        {"restart", [&] { return discord::restart_server_from_discord(app, "u-EU"); }, true,
         "EU: shutdown + restart initiated"},
        {"stop of one without status", [&] { return discord::safe_stop_server(app, "US", false, false); },
         false, "Server 'US' is already offline."},
        {"stop of nobody", [&] { return discord::safe_stop_server(app, "ZZ", false, false); }, false,
         "Profile not found: ZZ"},
        {"start by tracking id", [&] { return discord::start_server_from_discord(app, "t-US"); }, false,
         "Profile not found: t-US"},
        {"start of one without status", [&] { return discord::start_server_from_discord(app, "u-US"); }, true,
         "US: start initiated"},
        {"start by name", [&] { return discord::start_server_from_discord(app, "US"); }, false,
         "Profile not found: US"},
        {"start by uuid with a line end", [&] { return discord::start_server_from_discord(app, "u-US\n"); },
         false, "Profile not found: u-US\n"},
        {"start of a running one", [&] { return discord::start_server_from_discord(app, "u-EU"); }, false,
         "Server 'EU' is already running."},
        {"start of one not installed", [&] { return discord::start_server_from_discord(app, "u-Bare"); },
         false, "Server 'Bare' is not installed."},
        {"verify of a running one", [&] { return discord::start_verify_update(app, "u-EU", 222); }, false,
         "Server 'EU' must be offline to verify/update."},
        {"verify by uuid in other case", [&] { return discord::start_verify_update(app, "U-US", 222); },
         false, "Profile not found: U-US"},
    };
    for (const auto& c : cases) {
        const auto got = block_on(c.run());
        EXPECT_EQ(got.started, c.started) << c.what;
        EXPECT_EQ(got.text, c.text) << c.what;
    }
    // Four hand-overs: the three stops and the start.
    ASSERT_TRUE(saw(4));
    auto calls = control->seen();
    // Each hand-over runs in the background on its own, so the order in which they arrive is not
    // fixed; sorting makes the comparison independent of it.
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (std::vector<std::string>{"shutdown u-EU", "shutdown u-EU restart",
                                               "shutdown u-EU update", "start u-US"}));
}

TEST_F(DiscordBulkDb, VerificationsReportToTheChannel) {
    LogCapture log("services::discord::utils");
    add_mixed();
    // Makes one of the two verifications fail, so the report has to count 1 of 2 and list a server
    // under each heading.
    control->verify_errors["u-B"] = "SteamCMD verification failed: disk full";
    const auto [n, text] = block_on(discord::start_bulk_verify_update(app, 222));
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(text, "Verification/update started for 2 server(s): A, B. Check the panel for progress.");
    // The number must be exactly one: a bulk run gives a single report for all its servers, not
    // one for each.
    ASSERT_TRUE(discord.wait_until([&] { return channel_posts().size() == 1; }));
    EXPECT_EQ(
        channel_posts()[0],
        "<@222> **Bulk Verification Complete** (1/2)\n\n**Successful:**\n\u2022 `A`\n\n**Failed:**\n\u2022 "
        "`B` - SteamCMD verification failed: disk full\n");
    EXPECT_TRUE(
        log.contains("[DISCORD] Bulk verification failed for server 'B': SteamCMD verification failed"));

    // One server, started from a status it has no entry for: reported on its own.
    const auto one = block_on(discord::start_verify_update(app, "u-A", 333));
    EXPECT_TRUE(one.started);
    EXPECT_EQ(one.text, "Verification/update started for 'A'. Check the panel for progress.");
    ASSERT_TRUE(discord.wait_until([&] { return channel_posts().size() == 2; }));
    EXPECT_EQ(channel_posts()[1],
              "<@333> \u2705 **Verification Complete**\n`A` has been successfully verified/updated.");

    // A channel id of 0 is none: the report is only logged.
    router.run("UPDATE discord_settings SET channel_id = '0'");
    // Starting succeeds even though the report will have nowhere to go; the missing channel is
    // noticed when the work is done, and the result is then found in the log.
    ASSERT_TRUE(block_on(discord::start_verify_update(app, "u-B", 333)).started);
    EXPECT_TRUE(testing::eventually([&] {
        return log.contains("[DISCORD] Failed to send completion message: Discord channel ID is not set");
    }));
    EXPECT_TRUE(log.contains("[DISCORD] Verification failed for server 'B': SteamCMD verification failed"));
}

TEST_F(DiscordBulkDb, MessageTargetsOfTheSettings) {
    struct Case {
        std::string assignments;
        std::string want;  // the error, or the channel
    };
    // The ids are read strictly, so a leading blank makes ' 123' unusable, and 0 counts as not
    // set. In forum mode the message goes to the thread, 456 here, but the channel id is required
    // even so, as the last case shows.
    const Case cases[] = {
        {"channel_id = '123'", "123"},
        {"channel_id = ' 123'", "Discord channel ID is not set"},
        {"channel_id = 'abc'", "Discord channel ID is not set"},
        {"channel_id = '0'", "Discord channel ID is not set"},
        {"bot_token = NULL", "Discord bot token is not set"},
        {"panel_mode = 'forum_thread', forum_thread_id = NULL", "Forum thread ID not set"},
        {"panel_mode = 'forum_thread', forum_thread_id = '0'", "Forum thread ID not set"},
        {"panel_mode = 'forum_thread', forum_thread_id = '456'", "456"},
        {"panel_mode = 'forum_thread', forum_thread_id = '456', channel_id = NULL",
         "Discord channel ID is not set"},
    };
    for (const auto& c : cases) {
        // Puts back every column that a case may change, since all the cases work on the same
        // settings row.
        router.run(
            "UPDATE discord_settings SET channel_id = '123', panel_mode = 'channel', forum_thread_id = NULL, "
            "bot_token = 'tok'");
        router.run("UPDATE discord_settings SET " + c.assignments);
        // The lock is held while the settings are read through its connection and let go at the
        // end of each round, before the next round writes.
        auto g = router.shared->lock();
        auto target = discord::read_message_target(**g);
        EXPECT_EQ(target.ok() ? std::to_string(target->channel) : target.error(), c.want) << c.assignments;
    }
}

TEST(DiscordMessageText, LongTextsAreCutAtAWholeLine) {
    EXPECT_EQ(discord::shown_message_text(""), "No servers are managed.");
    EXPECT_EQ(discord::shown_message_text("A: force kill initiated"), "A: force kill initiated");
    // Exactly at the limit of 2000 characters: nothing is cut and no ellipsis is added.
    const std::string exact(2000, 'x');
    EXPECT_EQ(discord::shown_message_text(exact), exact);

    // 120 servers with long names: whole lines within the limit, then the ellipsis.
    std::string many;
    // Lines of 57 to 59 characters make about 7100 in all. 34 of them with their line breaks take
    // 1995 characters, and the closing line break and ellipsis bring that to 1997; a 35th would go
    // past 2000.
    for (int i = 0; i < 120; ++i) {
        if (i) many += '\n';
        many += "Server \u00e9 " + std::string(30, 'n') + std::to_string(i) + ": already offline";
    }
    const std::string shown = discord::shown_message_text(many);
    std::size_t chars = 0;
    // Counts characters rather than bytes: in UTF-8 each byte after the first of a character has
    // the form 10xxxxxx and is skipped. The accented letter in every line takes two bytes and
    // counts once.
    for (unsigned char c : shown) chars += (c & 0xC0) != 0x80;
    EXPECT_LE(chars, 2000u);
    // A line has fewer than 60 characters, so a cut that throws away no more than it must stays
    // above 1900.
    EXPECT_GT(chars, 1900u);
    ASSERT_GE(shown.size(), 4u);
    // Four bytes: the line break and the three of the ellipsis.
    EXPECT_EQ(shown.substr(shown.size() - 4), "\n\u2026");
    const std::string kept = shown.substr(0, shown.size() - 4);
    // The kept part must be followed by a line break in the full text too, which proves that the
    // cut fell between two lines.
    EXPECT_EQ(many.substr(0, kept.size() + 1), kept + "\n");

    // One line longer than the limit is cut inside it, never inside a character.
    const std::string wide =
        discord::shown_message_text(std::string(1500, 'a') + std::string(1000, 'b') + "\u00e9");
    // 1500 + 499 = 1999 characters and the ellipsis make exactly 2000.
    EXPECT_EQ(wide, std::string(1500, 'a') + std::string(499, 'b') + "\u2026");
}

// ---- The dialogues, clicked through a running bot.

struct DiscordBulkClicks : DiscordBulkDb {
    using DiscordBulkDb::DiscordBulkDb;
    MarkerManager markers;
    std::shared_ptr<discord::DiscordBotService> bot;
    int next_interaction = 900;

    void SetUp() override {
        DiscordBulkDb::SetUp();
        // Created after the base SetUp, which stored the settings and registered the status
        // service and the control that the bot works with.
        bot = std::make_shared<discord::DiscordBotService>(app, markers);
        bot->first_panel_refresh = 20ms;
        bot->panel_poll = 20ms;
        bot->gateway_options = [](discord::GatewayOptions& o) { o.jitter = [] { return 0.5; }; };
        ASSERT_TRUE(block_on(bot->start()).ok());
        ASSERT_TRUE(discord.wait_until([&] { return !discord.frames_with_op(2).empty(); }));
    }
    void TearDown() override {
        // The bot has to end first: the base then clears the registry that the bot reaches through
        // the application handle.
        block_on(bot->stop());
        DiscordBulkDb::TearDown();
    }

    // An administrator's click (no lists set: administrators pass); the interaction's id.
    std::string click(const std::string& custom_id, const std::string& permissions = "8") {
        const std::string id = std::to_string(++next_interaction);
        discord.dispatch("INTERACTION_CREATE",
                         Json{{"id", id},
                              {"type", 3},
                              {"token", "itok-" + id},
                              {"application_id", discord.bot_user_id},
                              {"data", {{"custom_id", custom_id}, {"component_type", 2}}},
                              {"member",
                               {{"user", {{"id", "222"}, {"username", "kai"}}},
                                {"roles", Json::array()},
                                {"permissions", permissions}}}});
        return id;
    }
    // The first callback of the click.
    Json callback(const std::string& id) {
        const std::string path = "/interactions/" + id + "/itok-" + id + "/callback";
        // A null value stands for no reply. Looking up a field in it gives null again, so the
        // comparisons in the tests fail instead of reading from an empty list.
        if (!discord.wait_until([&] { return !discord.requests_to("POST", path).empty(); })) return Json();
        return discord.requests_to("POST", path)[0].json();
    }
    // The first edit of the deferred reply.
    Json edit(const std::string& id) {
        // An edit is addressed by the application id and the interaction's token, not by its id;
        // the token holds the id, which keeps the clicks apart.
        const std::string path = "/webhooks/" + discord.bot_user_id + "/itok-" + id + "/messages/@original";
        if (!discord.wait_until([&] { return !discord.requests_to("PATCH", path).empty(); })) return Json();
        return discord.requests_to("PATCH", path)[0].json();
    }
    // Its content.
    std::string edit_of(const std::string& id) {
        const Json e = edit(id);
        // The marker stands in when no edit came, since taking a string out of a null value would
        // throw.
        return e.is_null() ? "<no edit>" : e["content"].get<std::string>();
    }
    static Json button(const std::string& id, const std::string& label, int style) {
        // Type 2 is a button. Discord's styles are 1 primary, 2 secondary, 3 success and 4 danger,
        // so the comparisons also fix the colours.
        return Json{{"type", 2}, {"custom_id", id}, {"label", label}, {"style", style}};
    }
    static Json row(Json a, Json b) { return Json{{"type", 1}, {"components", Json::array({a, b})}}; }
};

TEST_F(DiscordBulkClicks, KillPromptMenuAndTheKillItself) {
    LogCapture log("services::discord::handler");
    add("EU", ServerStatus::Online);
    add("US", ServerStatus::Offline);
    const Json prompt = callback(click("bulk_kill"));
    EXPECT_EQ(prompt["type"], 4);
    EXPECT_EQ(prompt["data"]["flags"], 64);
    EXPECT_EQ(prompt["data"]["content"],
              "\u26a0\ufe0f Are you sure you want to FORCE KILL all servers? This may cause data loss!");
    // The custom ids carry the dialogue from step to step: the prompt's second button sends
    // bulk_kill_confirm, which opens the menu, and the menu's buttons name the action itself. The
    // whole layout is compared, including the order of the buttons.
    EXPECT_EQ(prompt["data"]["components"],
              Json::array({row(button("bulk_kill_cancel", "Cancel", 2),
                               button("bulk_kill_confirm", "Yes, Force Kill All", 4))}));
    const Json menu = callback(click("bulk_kill_confirm"));
    EXPECT_EQ(menu["data"]["content"], "Choose kill options:");
    EXPECT_EQ(menu["data"]["components"],
              Json::array({row(button("bulk_kill_no_restart", "Just Kill", 4),
                               button("bulk_kill_restart", "Kill & Restart", 3)),
                           row(button("bulk_kill_update", "Kill & Update", 4),
                               button("bulk_kill_update_restart", "Kill, Update & Restart", 3))}));
    // Prompts and menus log nothing beyond the click itself.
    for (const auto& line : log.lines()) EXPECT_NE(line.find("clicked"), std::string::npos) << line;

    const std::string kill = click("bulk_kill_no_restart");
    // The action first defers with type 5 and then edits its result in, so the callback shows no
    // text and the outcome is read from the edit.
    EXPECT_EQ(callback(kill), (Json{{"type", 5}, {"data", {{"flags", 64}}}}));
    EXPECT_EQ(edit_of(kill), "EU: force kill initiated\nUS: already offline");
    EXPECT_TRUE(log.contains("[DISCORD] User kai (222) CONFIRMED Bulk FORCE KILL (No Restart)"));
    ASSERT_TRUE(saw(1));
    EXPECT_EQ(control->seen(), (std::vector<std::string>{"kill u-EU"}));
}

TEST_F(DiscordBulkClicks, TheOldStopIdCancelsAndGates) {
    LogCapture log("services::discord::handler");
    const Json prompt = callback(click("bulk_stop"));
    EXPECT_EQ(prompt["data"]["content"], "\u26a0\ufe0f Are you sure you want to safely stop all servers?");
    // The old id opens the prompt of the safe stop, and its button continues with the newer ids.
    EXPECT_EQ(prompt["data"]["components"][0]["components"][1],
              button("bulk_stop_safe_confirm", "Yes, Stop All (Safe)", 1));
    EXPECT_EQ(callback(click("bulk_kill_cancel"))["data"]["content"], "Bulk kill cancelled.");
    EXPECT_EQ(callback(click("bulk_stop_graceful_cancel"))["data"]["content"],
              "Bulk graceful stop cancelled.");
    // The safe stop's row gates the old id too, and a denial names the clicked id.
    router.run(
        "UPDATE discord_button_permissions SET allowed_role_ids = '555' WHERE button_id = 'bulk_stop_safe'");
    EXPECT_EQ(callback(click("bulk_stop"))["data"]["content"], "You are not permitted to use this button.");
    EXPECT_TRUE(log.contains("[DISCORD] Access DENIED for user kai (222) for action: bulk_stop"));
    EXPECT_EQ(callback(click("bulk_stop_safe_restart"))["data"]["content"],
              "You are not permitted to use this button.");
    // Cancel has no gate.
    EXPECT_EQ(callback(click("bulk_stop_safe_cancel"))["data"]["content"], "Bulk stop cancelled.");
    // Prompts, cancels and refusals hand nothing to the server control.
    EXPECT_TRUE(control->seen().empty());
}

// The prompt is the click's one reply, a type-4 message with its two buttons; nothing is deferred
// or edited before the confirm's action.
TEST_F(DiscordBulkClicks, VerifyPromptIsOneDirectReplyCountedAtTheClick) {
    // Waits for the callback first and counts afterwards: exactly one POST and no edit for this
    // interaction. The message data is returned so that each case can check its own part of it.
    const auto only_reply = [&](const std::string& id) {
        const Json reply = callback(id);
        EXPECT_EQ(discord.requests_to("POST", "/interactions/" + id + "/itok-" + id + "/callback").size(),
                  1u);
        EXPECT_TRUE(discord
                        .requests_to("PATCH", "/webhooks/" + discord.bot_user_id + "/itok-" + id +
                                                  "/messages/@original")
                        .empty());
        EXPECT_EQ(reply["type"], 4);
        EXPECT_EQ(reply["data"]["flags"], 64);
        return reply["data"];
    };
    // With nothing to verify, the reply is a plain text; the full comparison shows that it has no
    // buttons.
    EXPECT_EQ(only_reply(click("bulk_verify_update")),
              (Json{{"content", "No offline servers to verify/update."}, {"flags", 64}}));
    add_mixed();
    const Json prompt = only_reply(click("bulk_verify_update"));
    EXPECT_EQ(
        prompt["content"],
        "\u26a0\ufe0f Are you sure you want to verify/update all 2 offline server(s)?\n\nThis will check "
        "server files and download any missing or updated files for each offline server.");
    EXPECT_EQ(prompt["components"],
              Json::array({row(button("bulk_verify_update_cancel", "Cancel", 2),
                               button("bulk_verify_update_confirm", "Yes, Verify/Update 2 Server(s)", 1))}));

    // The count kept between clicks follows the profiles and the statuses: a new installed profile
    // and a server that went online show at the next click.
    add("E", std::nullopt);
    // The count stays at 2 although both changes were seen: E came in and A dropped out, which
    // leaves B and E. Once B is starting, E is left alone, and after E's profile is deleted there
    // is none.
    set_status("A", ServerStatus::Online);
    EXPECT_EQ(only_reply(click("bulk_verify_update"))["components"][0]["components"][1]["label"],
              "Yes, Verify/Update 2 Server(s)");
    set_status("B", ServerStatus::Starting);
    EXPECT_EQ(only_reply(click("bulk_verify_update"))["components"][0]["components"][1]["label"],
              "Yes, Verify/Update 1 Server(s)");
    router.run("DELETE FROM profiles WHERE uuid = 'u-E'");
    EXPECT_EQ(only_reply(click("bulk_verify_update"))["content"], "No offline servers to verify/update.");

    // The gate's refusal is the one reply too.
    router.run(
        "UPDATE discord_button_permissions SET allowed_role_ids = '555' WHERE button_id = "
        "'bulk_verify_update'");
    EXPECT_EQ(only_reply(click("bulk_verify_update"))["content"],
              "You are not permitted to use this button.");
}

TEST_F(DiscordBulkClicks, VerifyConfirmPrefixesTheResult) {
    add("A", ServerStatus::Offline);
    add("B", std::nullopt);
    // The confirm puts a check mark before the action's text when something was started and an
    // information sign when there was nothing to do, as at the end of this test.
    EXPECT_EQ(edit_of(click("bulk_verify_update_confirm")),
              "\u2705 Verification/update started for 2 server(s): A, B. Check the panel for progress.");
    // The background work must be over before the statuses change, so that the second confirm is
    // judged by the new statuses alone.
    ASSERT_TRUE(discord.wait_until([&] { return channel_posts().size() == 1; }));
    EXPECT_EQ(channel_posts()[0].rfind("<@222> **Bulk Verification Complete** (2/2)\n\n**Successful:**\n", 0),
              0u);
    // Both came online since: nothing is started.
    set_status("A", ServerStatus::Online);
    set_status("B", ServerStatus::Starting);
    EXPECT_EQ(edit_of(click("bulk_verify_update_confirm")),
              "\u2139\ufe0f No offline servers to verify/update.");
}

TEST_F(DiscordBulkClicks, LongResultsRefusedEditsAndRefusedDefers) {
    LogCapture log("services::discord::handler");
    // None has a status entry, so every server gives a line reading already offline and nothing is
    // stopped. With 45 characters a line, the result has 5519 characters and has to be cut.
    for (int i = 0; i < 120; ++i) add("Long server name number " + std::to_string(1000 + i), std::nullopt);
    const std::string edit = edit_of(click("bulk_stop_graceful_no_restart"));
    std::size_t chars = 0;
    for (unsigned char c : edit) chars += (c & 0xC0) != 0x80;
    EXPECT_LE(chars, 2000u);
    EXPECT_EQ(edit.substr(edit.size() - 4), "\n\u2026");
    EXPECT_TRUE(log.contains("CONFIRMED Bulk Graceful Stop (No Restart)"));

    // One fault for the next edit. The graceful stop's edit has already been received, so the
    // fault falls to the click below.
    discord.fail("PATCH", "/webhooks/", FakeDiscord::Fault::ServerError, 1);
    const std::string refused = click("bulk_start_confirm");
    EXPECT_TRUE(testing::eventually([&] {
        return log.contains(
            "[DISCORD] Failed to edit deferred response for interaction 'bulk_start_confirm': ");
    }));
    // This fault meets the defer of the next click; the click before it has its callback behind
    // it, as its failed edit is already in the log. Without a defer there is no reply to edit, so
    // the result goes to the log.
    discord.fail("POST", "/interactions/", FakeDiscord::Fault::ServerError, 1);
    click("bulk_kill_update");
    EXPECT_TRUE(testing::eventually([&] {
        return log.contains(
            "[DISCORD] Interaction 'bulk_kill_update' was not deferred; action still executed. "
            "Result: Long server name number 1000: already offline\n");
    }));
}

// ---- The server menu and the dialogues on one server, clicked through a running bot, with the
// graceful shutdowns and their cancellation recorded by the stand-in as well.

struct DiscordServerControl : DiscordBulkControl, ShutdownCountdown {
    // Sessions that a cancellation finds; each can be cancelled once.
    std::set<std::string> running_sessions;
    // Makes kills and graceful shutdowns fail. The call is noted before the flag is looked at, so
    // a failed stop still shows in the recorded list; a safe stop does not look at it.
    bool fail_stops = false;

    [[nodiscard]] awaitable<Status> kill_server(std::string uuid, bool restart, bool update) override {
        note("kill " + uuid + flags(restart, update));
        if (fail_stops) co_return err(std::string("Server is not running"));
        co_return Status{};
    }
    [[nodiscard]] awaitable<Result<std::string>> begin_graceful_shutdown(std::string uuid, bool restart,
                                                                         bool update) override {
        note("graceful " + uuid + flags(restart, update));
        if (fail_stops) co_return err(std::string("Profile not found"));
        co_return std::string("session-1");
    }
    // No countdown runs here; the sessions that the menu shows are put in by add_session.
    void run_countdown(std::string, std::string, database::ServerShutdownSettings) override {}
    [[nodiscard]] awaitable<Status> cancel_shutdown(std::string session_id,
                                                    std::optional<std::string> reason) override {
        // Noted before the mutex is taken, because note() locks the same one. The suffix shows
        // whether a reason was passed along.
        note("cancel " + session_id + (reason ? " with reason" : ""));
        std::lock_guard l(m);
        // Erasing the session makes a cancellation work once; the second one for the same id finds
        // nothing and fails.
        if (running_sessions.erase(session_id) == 0) co_return err(std::string("Session not found"));
        co_return Status{};
    }
    std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
};

struct DiscordServerClicks : DiscordBulkClicks {
    std::shared_ptr<DiscordServerControl> server_control;

    DiscordServerClicks() : DiscordBulkClicks(std::make_shared<DiscordServerControl>()) {
        // The base keeps the control under its own type. The cast is valid because the object was
        // created as the derived one a line earlier, and it gives access to the sessions and the
        // failure switch.
        server_control = std::static_pointer_cast<DiscordServerControl>(control);
    }
    void SetUp() override {
        DiscordBulkClicks::SetUp();
        // Registered when the bot is already running, but before the test body sends its first
        // click.
        router.state->manage<ShutdownCountdown>(server_control);
    }
    void set_row_users(const std::string& button, const std::string& users) {
        router.run("UPDATE discord_button_permissions SET allowed_user_ids = '" + users +
                   "' WHERE button_id = '" + button + "'");
    }
    // A choice in the panel's server menu, by an administrator.
    std::string select(Json values, int component_type = 3) {
        // Differs from a button press in its custom id and in the list of chosen values. Component
        // type 3 is a string select; passing 2 sends the same values as if a button had carried
        // them.
        const std::string id = std::to_string(++next_interaction);
        discord.dispatch("INTERACTION_CREATE", Json{{"id", id},
                                                    {"type", 3},
                                                    {"token", "itok-" + id},
                                                    {"application_id", discord.bot_user_id},
                                                    {"data",
                                                     {{"custom_id", "profile_select"},
                                                      {"component_type", component_type},
                                                      {"values", std::move(values)}}},
                                                    {"member",
                                                     {{"user", {{"id", "222"}, {"username", "kai"}}},
                                                      {"roles", Json::array()},
                                                      {"permissions", "8"}}}});
        return id;
    }
    std::string content_of(const std::string& id) {
        const Json r = callback(id);
        return r.is_null() ? "<no reply>" : r["data"]["content"].get<std::string>();
    }
    // A graceful shutdown under way for the profile, as the countdown keeps it.
    void add_session(const std::string& id, const std::string& profile_uuid) {
        // The sessions are changed under their own lock, which ends with this function, so the bot
        // can read them at the next click.
        auto g = commands::server_management::shutdown_sessions(app).lock_sessions();
        ASSERT_TRUE(g.ok());
        commands::server_management::ShutdownSession session;
        session.profile_uuid = profile_uuid;
        (**g)[id] = session;
    }
    static Json one_row(std::vector<Json> buttons) {
        return Json::array({Json{{"type", 1}, {"components", buttons}}});
    }
};

TEST_F(DiscordServerClicks, TheMenuShowsTheControlsThatFitTheStatus) {
    LogCapture log("services::discord::handler");
    add("EU", ServerStatus::Online);
    add("US", ServerStatus::Offline);
    add("Booting", ServerStatus::Starting);
    // A server goes to Stopping from Online only.
    for (const char* name : {"Stopping", "Leaving"}) {
        add(name, ServerStatus::Online);
        set_status(name, ServerStatus::Stopping);
    }
    add("Bare", std::nullopt);
    // The session id, not the profile's key, is what the cancel button has to carry, so the menu
    // must find the session through its profile uuid.
    add_session("u-Stopping_1700000000", "u-Stopping");
    // An ended session does not count.
    add_session("u-Leaving_1700000000", "u-Leaving");
    {
        auto g = commands::server_management::shutdown_sessions(app).lock_sessions();
        (**g)["u-Leaving_1700000000"].is_active = false;
    }
    struct Case {
        std::string uuid;
        std::string content;
        Json components;  // null: none
    };
    // Start and verification buttons carry the uuid, while the stop buttons carry the tracking id.
    // Bare has no status entry and gets no buttons, although the actions count such a server as
    // offline. Leaving is stopping too, but its session is no longer active, so there is nothing
    // to cancel.
    const Case cases[] = {
        {"u-US", "Controls for 'US':",
         one_row(
             {button("start_confirm:u-US", "Start", 3), button("verify_update:u-US", "Verify/Update", 1)})},
        {"u-EU", "Controls for 'EU':",
         one_row({button("stop_safe_confirm:t-EU", "Stop (Safe)", 1),
                  button("stop_graceful_confirm:t-EU", "Stop (Graceful)", 2),
                  button("stop_kill_confirm:t-EU", "Kill", 4)})},
        {"u-Stopping", "Controls for 'Stopping':",
         one_row({button("cancel_shutdown:u-Stopping_1700000000", "Cancel Shutdown", 4)})},
        {"u-Leaving", "Controls for 'Leaving':", Json()},
        {"u-Booting", "Controls for 'Booting':", Json()},
        {"u-Bare", "Controls for 'Bare':", Json()},
        {"u-gone", "Controls for 'Unknown':", Json()},
    };
    for (const auto& c : cases) {
        // Two values are sent each time; the content must belong to the first, which shows that
        // the second is ignored.
        const Json r = callback(select(Json::array({"uuid:" + c.uuid, "uuid:u-EU"})));
        EXPECT_EQ(r["type"], 4) << c.uuid;
        EXPECT_EQ(r["data"]["flags"], 64) << c.uuid;
        EXPECT_EQ(r["data"]["content"], c.content) << c.uuid;
        // A reply without controls leaves the field out altogether, and that is compared as null.
        EXPECT_EQ(r["data"].contains("components") ? r["data"]["components"] : Json(), c.components)
            << c.uuid;
    }
    EXPECT_TRUE(log.contains("[DISCORD] User kai (222) selected profile 'EU' (uuid: u-EU)"));
    EXPECT_TRUE(log.contains("[DISCORD] User kai (222) selected profile 'Unknown' (uuid: u-gone)"));

    // A prefix without a uuid, a value without the prefix and no value at all are refused alike.
    for (const Json& values : {Json::array({"uuid:"}), Json::array({"abc"}), Json::array()})
        EXPECT_EQ(content_of(select(values)), "Invalid selection") << values.dump();
    // Only a string select carries a choice.
    EXPECT_EQ(content_of(select(Json::array({"uuid:u-EU"}), 2)), "Invalid selection");
}

// Choices that arrive together share their visits to the database: each still gets its own
// server, and a rename made after a burst shows in the next choice.
TEST_F(DiscordServerClicks, ChoicesInABurstGetTheirOwnServerAndSeeALaterRename) {
    add("EU", ServerStatus::Online);
    add("US", ServerStatus::Offline);
    const std::string names[] = {"EU", "US", "gone"};
    std::vector<std::pair<std::string, std::string>> sent;
    // All 24 choices, eight for each name, go out before the first reply is read, so many are
    // under way together. The expected name is kept beside each id, so a reply built from another
    // choice's server would show.
    for (int i = 0; i < 24; ++i) {
        const std::string& n = names[i % 3];
        sent.emplace_back(select(Json::array({"uuid:u-" + n})), n == "gone" ? "Unknown" : n);
    }
    for (const auto& [id, name] : sent) EXPECT_EQ(content_of(id), "Controls for '" + name + "':") << id;
    // What was read for the burst must not outlive the change: the very next choice has to show
    // the new name.
    router.run("UPDATE profiles SET name = 'EU West' WHERE uuid = 'u-EU'");
    EXPECT_EQ(content_of(select(Json::array({"uuid:u-EU"}))), "Controls for 'EU West':");
}

TEST_F(DiscordServerClicks, StartAndVerificationOfOneServer) {
    LogCapture log("services::discord::handler");
    add("EU", ServerStatus::Offline);
    add("US", ServerStatus::Online);
    const Json prompt = callback(click("start_confirm:u-EU"));
    EXPECT_EQ(prompt["data"]["content"], "\u26a0\ufe0f Are you sure you want to start 'EU'?");
    EXPECT_EQ(
        prompt["data"]["components"],
        Json::array({row(button("start_cancel", "Cancel", 2), button("start_do:u-EU", "Yes, Start", 3))}));
    // The prompt does not refuse a uuid without a profile; it shows Unknown and leaves the refusal
    // to the action behind the confirm button.
    EXPECT_EQ(content_of(click("start_confirm:u-gone")),
              "\u26a0\ufe0f Are you sure you want to start 'Unknown'?");
    EXPECT_EQ(content_of(click("start_cancel")), "Start cancelled.");

    const std::string start = click("start_do:u-EU");
    // The start is deferred first and its outcome edited in, as with the bulk actions, while
    // prompts and cancels reply directly.
    EXPECT_EQ(callback(start), (Json{{"type", 5}, {"data", {{"flags", 64}}}}));
    EXPECT_EQ(edit_of(start), "EU: start initiated");
    EXPECT_TRUE(log.contains("[DISCORD] User kai (222) CONFIRMED Start for uuid: u-EU"));
    ASSERT_TRUE(saw(1));
    EXPECT_EQ(control->seen()[0], "start u-EU");
    // A second start of a running server is the action's to refuse.
    EXPECT_EQ(edit_of(click("start_do:u-US")), "Server 'US' is already running.");

    const Json verify = callback(click("verify_update:u-EU"));
    EXPECT_EQ(verify["data"]["content"],
              "\u26a0\ufe0f Are you sure you want to verify/update 'EU'?\n\nThis will check server files and "
              "download any missing or updated files. The server must remain offline during this process.");
    EXPECT_EQ(verify["data"]["components"],
              Json::array({row(button("verify_update_cancel", "Cancel", 2),
                               button("verify_update_confirm:u-EU", "Yes, Verify/Update", 1))}));
    EXPECT_EQ(content_of(click("verify_update_cancel")), "Verify/update cancelled.");
    // For one server the sign depends on whether the work was started: a check mark here, and a
    // cross for US, which is online.
    EXPECT_EQ(edit_of(click("verify_update_confirm:u-EU")),
              "\u2705 Verification/update started for 'EU'. Check the panel for progress.");
    EXPECT_TRUE(log.contains("[DISCORD] User kai (222) CONFIRMED Verify/Update for uuid: u-EU"));
    ASSERT_TRUE(discord.wait_until([&] { return channel_posts().size() == 1; }));
    EXPECT_EQ(channel_posts()[0].rfind("<@222> \u2705 **Verification Complete**\n`", 0), 0u);
    EXPECT_EQ(edit_of(click("verify_update_confirm:u-US")),
              "\u274c Server 'US' must be offline to verify/update.");

    // The start prompt alone reports a refused reply.
    discord.fail("POST", "/interactions/", FakeDiscord::Fault::ServerError, 1);
    // The fault refuses this prompt's own callback, so the clicker sees nothing and the log is the
    // one place where the failure shows.
    click("start_confirm:u-EU");
    EXPECT_TRUE(testing::eventually([&] {
        return log.contains("[DISCORD] Failed to send start confirmation for 'start_confirm:u-EU': ");
    }));
}

// An id's argument is taken as the click sent it, a line end included, and the click's values are
// logged with their control characters escaped: one click, one line of the log.
TEST_F(DiscordServerClicks, ArgumentsAreTakenAsSentAndLoggedOnOneLine) {
    LogCapture log("services::discord::handler");
    add("EU", ServerStatus::Offline);
    add("US", ServerStatus::Online);
    // The profile u-EU exists and is offline, so trimming the line end would start it. The key is
    // looked up with the line end, not found, and returned unchanged in the reply.
    EXPECT_EQ(edit_of(click("start_do:u-EU\n")), "Profile not found: u-EU\n");
    EXPECT_EQ(edit_of(click("stop_safe_no_restart:t-US\r\n")), "Profile not found: t-US\r\n");
    EXPECT_EQ(edit_of(click("verify_update_confirm:u-EU\n")), "\u274c Profile not found: u-EU\n");
    const Json chosen = callback(select(Json::array({"uuid:u-EU\n"})));
    EXPECT_EQ(chosen["data"]["content"], "Controls for 'Unknown':");
    EXPECT_FALSE(chosen["data"].contains("components"));
    // U+2028 is a line separator, and the escape character with [2J clears a terminal. The reply
    // carries them as sent; the log must not.
    EXPECT_EQ(edit_of(click("start_do:u-EU\u2028\x1b[2J")), "Profile not found: u-EU\u2028\x1b[2J");
    EXPECT_TRUE(control->seen().empty());

    EXPECT_TRUE(log.contains("[DISCORD] Interaction: User kai (222) clicked 'start_do:u-EU\\n'"));
    EXPECT_TRUE(log.contains("[DISCORD] User kai (222) CONFIRMED Start for uuid: u-EU\\n"));
    EXPECT_TRUE(log.contains("CONFIRMED Safe Stop (No Restart) for tracking_id: t-US\\r\\n"));
    EXPECT_TRUE(log.contains("[DISCORD] User kai (222) selected profile 'Unknown' (uuid: u-EU\\n)"));
    EXPECT_TRUE(log.contains("clicked 'start_do:u-EU\\u2028\\x1b[2J'"));
    for (const auto& line : log.lines()) EXPECT_EQ(line.find_first_of("\r\n\x1b"), std::string::npos) << line;
    // The backslash is doubled as well, so an escaped line end cannot be confused with a backslash
    // and an n that were typed. U+0085 and U+2029 are escaped as line breaks, while an ordinary
    // accented letter stays as it is.
    EXPECT_EQ(discord::log_safe("a\\b\t\x7f\u0085\u2029\u00e9"), "a\\\\b\\t\\x7f\\u0085\\u2029\u00e9");
}

TEST_F(DiscordServerClicks, StopAndKillMenusCarryTheirKeyAndHandTheStopOver) {
    LogCapture log("services::discord::handler");
    add("EU", ServerStatus::Online);
    const Json safe = callback(click("stop_safe_confirm:t-EU"));
    EXPECT_EQ(safe["data"]["content"], "Choose shutdown options:");
    EXPECT_EQ(safe["data"]["components"],
              Json::array({row(button("stop_safe_no_restart:t-EU", "Just Stop", 2),
                               button("stop_safe_restart:t-EU", "Stop & Restart", 1)),
                           row(button("stop_safe_update:t-EU", "Stop & Update", 2),
                               button("stop_safe_update_restart:t-EU", "Stop, Update & Restart", 1))}));
    const Json graceful = callback(click("stop_graceful_confirm:t-EU"));
    EXPECT_EQ(graceful["data"]["content"], "Choose graceful shutdown options:");
    // The click came with the tracking id t-EU, but these buttons carry the uuid u-EU: the
    // graceful menu looks the uuid up, whereas the safe and the kill menus pass the tracking id
    // on.
    EXPECT_EQ(graceful["data"]["components"],
              Json::array({row(button("stop_graceful_no_restart:u-EU", "Just Stop", 2),
                               button("stop_graceful_restart:u-EU", "Stop & Restart", 3)),
                           row(button("stop_graceful_update:u-EU", "Stop & Update", 2),
                               button("stop_graceful_update_restart:u-EU", "Stop, Update & Restart", 3))}));
    const Json kill = callback(click("stop_kill_confirm:t-EU"));
    EXPECT_EQ(kill["data"]["content"], "Choose kill options:");
    EXPECT_EQ(kill["data"]["components"],
              Json::array({row(button("stop_kill_no_restart:t-EU", "Just Kill", 4),
                               button("stop_kill_restart:t-EU", "Kill & Restart", 3)),
                           row(button("stop_kill_update:t-EU", "Kill & Update", 4),
                               button("stop_kill_update_restart:t-EU", "Kill, Update & Restart", 3))}));
    // No menu whose ids would carry an empty uuid.
    EXPECT_EQ(callback(click("stop_graceful_confirm:t-gone"))["data"],
              (Json{{"content", "Server not found"}, {"flags", 64}}));

    // The safe stop is the one of the three that defers and then edits in a text naming the
    // server; the other two reply with a fixed text.
    const std::string stop = click("stop_safe_update_restart:t-EU");
    EXPECT_EQ(callback(stop)["type"], 5);
    EXPECT_EQ(edit_of(stop), "EU: shutdown + update + restart initiated");
    EXPECT_TRUE(log.contains(
        "[DISCORD] User kai (222) CONFIRMED Safe Stop (+ Update + Restart) for tracking_id: t-EU"));
    ASSERT_TRUE(saw(1));

    // Graceful stops and kills answer at once with their fixed text, the stop handed over after.
    struct Case {
        std::string id;
        std::string reply;
        std::string logged;
        std::string call;
    };
    const Case cases[] = {
        {"stop_graceful_no_restart:u-EU", "Graceful shutdown initiated",
         " CONFIRMED Graceful Stop (No Restart) for uuid: u-EU", "graceful u-EU"},
        {"stop_graceful_update_restart:u-EU", "Graceful shutdown + update + restart initiated",
         " CONFIRMED Graceful Stop (+ Update + Restart) for uuid: u-EU", "graceful u-EU restart update"},
        {"stop_kill_restart:t-EU", "Force kill + restart initiated",
         " CONFIRMED Kill (+ Restart) for tracking_id: t-EU", "kill u-EU restart"},
        {"stop_kill_update:t-EU", "Force kill + update check initiated",
         " CONFIRMED Kill (+ Update) for tracking_id: t-EU", "kill u-EU update"},
    };
    // Starts at 1 for the safe stop handed over above. Each case waits for one call more, so the
    // last entry of the list is the one that belongs to that case.
    std::size_t n = 1;
    for (const auto& c : cases) {
        EXPECT_EQ(callback(click(c.id)), (Json{{"type", 4}, {"data", {{"content", c.reply}, {"flags", 64}}}}))
            << c.id;
        EXPECT_TRUE(log.contains("[DISCORD] User kai (222)" + c.logged)) << c.id;
        ASSERT_TRUE(saw(++n));
        EXPECT_EQ(control->seen().back(), c.call);
    }
    // A kill of a removed server is logged all the same, and nothing is handed over.
    EXPECT_EQ(content_of(click("stop_kill_no_restart:t-gone")), "Server not found");
    EXPECT_TRUE(log.contains("[DISCORD] User kai (222) CONFIRMED Kill (No Restart) for tracking_id: t-gone"));

    // The outcome of a background stop is only logged.
    server_control->fail_stops = true;
    // The reply still says initiated, because it goes out before the stop has run; the failure can
    // no longer change it.
    EXPECT_EQ(content_of(click("stop_kill_no_restart:t-EU")), "Force kill initiated");
    // The colon with nothing after it is still a known id. The empty uuid is handed over as it is,
    // which is why the log names '' as the server.
    EXPECT_EQ(content_of(click("stop_graceful_restart:")), "Graceful shutdown + restart initiated");
    EXPECT_TRUE(testing::eventually([&] {
        return log.contains("[DISCORD] Background kill failed for 'u-EU': Server is not running") &&
               log.contains("[DISCORD] Background graceful stop failed for '': Profile not found");
    }));
    // After the table n is 5, and the two failed stops make 7. The kill of t-gone added no call.
    EXPECT_EQ(control->seen().size(), n + 2);
}

TEST_F(DiscordServerClicks, CancellingAShutdownAndTheOlderIds) {
    LogCapture log("services::discord::handler");
    add("EU", ServerStatus::Offline);
    add("US", ServerStatus::Online);
    server_control->running_sessions.insert("u-US_1");
    const Json prompt = callback(click("cancel_shutdown:u-US_1"));
    EXPECT_EQ(prompt["data"]["content"], "Cancel the graceful shutdown?");
    EXPECT_EQ(prompt["data"]["components"],
              Json::array({row(button("cancel_shutdown_cancel", "Keep Shutting Down", 2),
                               button("cancel_shutdown_confirm:u-US_1", "Yes, Cancel Now", 4))}));
    EXPECT_EQ(content_of(click("cancel_shutdown_cancel")), "Cancellation aborted.");
    const std::string cancel = click("cancel_shutdown_confirm:u-US_1");
    EXPECT_EQ(callback(cancel)["type"], 5);
    EXPECT_EQ(edit_of(cancel), "Graceful shutdown cancelled.");
    EXPECT_TRUE(log.contains("[DISCORD] User kai (222) CONFIRMED Cancel Shutdown for session: u-US_1"));
    // Once the shutdown is over, the cause is not shown.
    EXPECT_EQ(edit_of(click("cancel_shutdown_confirm:u-US_1")), "Failed to cancel shutdown.");
    EXPECT_EQ(control->seen(), (std::vector<std::string>{"cancel u-US_1", "cancel u-US_1"}));

    EXPECT_EQ(content_of(click("stop:t-EU")), "Server 'EU' is already offline");
    EXPECT_EQ(content_of(click("stop:t-gone")), "Server not found");
    // This older id looks at the status before it asks: an offline server and an unknown one are
    // answered with a text instead of the choice.
    const Json how = callback(click("stop:t-US"));
    EXPECT_EQ(how["data"]["content"], "How do you want to stop 'US'?");
    EXPECT_EQ(how["data"]["components"],
              Json::array({row(button("stop_no_restart:t-US", "Just Stop", 1),
                               button("stop_restart:t-US", "Stop & Restart", 3))}));
    EXPECT_EQ(edit_of(click("stop_restart:t-US")), "US: shutdown + restart initiated");
    EXPECT_TRUE(log.contains("[DISCORD] User kai (222) CONFIRMED Stop (+ Restart) for tracking_id: t-US"));
    EXPECT_EQ(edit_of(click("restart:US")), "US: shutdown + restart initiated");
    EXPECT_TRUE(log.contains("[DISCORD] User kai (222) CONFIRMED Restart for uuid: US"));
    EXPECT_EQ(edit_of(click("stop_no_restart:t-EU")), "Server 'EU' is already offline.");

    struct Case {
        std::string id;
        std::string content;
        Json components;
    };
    // These older prompts lead into the newer menus: their second button sends the matching
    // confirm id with the same argument. An unknown server still gets its prompt, under the name
    // Unknown, and the cancels answer with a text and no buttons.
    const Case cases[] = {
        {"stop_safe:t-US", "\u26a0\ufe0f Are you sure you want to safely stop 'US'?",
         row(button("stop_safe_cancel", "Cancel", 2),
             button("stop_safe_confirm:t-US", "Yes, Stop (Safe)", 1))},
        {"stop_graceful:t-gone", "\u26a0\ufe0f Are you sure you want to gracefully stop 'Unknown'?",
         row(button("stop_graceful_cancel", "Cancel", 2),
             button("stop_graceful_confirm:t-gone", "Yes, Stop (Graceful)", 1))},
        {"stop_kill:t-US",
         "\u26a0\ufe0f Are you sure you want to forcefully kill 'US'? This may cause data loss!",
         row(button("stop_kill_cancel", "Cancel", 2),
             button("stop_kill_confirm:t-US", "Yes, Kill Process", 4))},
        {"stop_safe_cancel", "Safe stop cancelled.", Json()},
        {"stop_graceful_cancel", "Graceful stop cancelled.", Json()},
        {"stop_kill_cancel", "Kill cancelled.", Json()},
    };
    for (const auto& c : cases) {
        const Json r = callback(click(c.id));
        EXPECT_EQ(r["data"]["content"], c.content) << c.id;
        // A missing field is compared as null, and a case gives its single row without the
        // surrounding array, which is added here.
        EXPECT_EQ(r["data"].contains("components") ? r["data"]["components"] : Json(),
                  c.components.is_null() ? Json() : Json::array({c.components}))
            << c.id;
    }
}

TEST_F(DiscordServerClicks, AServerStepPassesTheMenuRowAndItsBulkRow) {
    add("EU", ServerStatus::Online);
    // Neither an administrator nor in a role list: only the user lists let this user through.
    set_row_users("profile_select", "222");
    set_row_users("bulk_kill", "111,222");
    // The permission string 0 takes away the administrator's way in, so this click passes because
    // user 222 is on both lists, the menu's and the bulk kill's.
    EXPECT_EQ(content_of(click("stop_kill_no_restart:t-EU", "0")), "Force kill initiated");
    ASSERT_TRUE(saw(1));
    EXPECT_EQ(control->seen()[0], "kill u-EU");
    // One of the two lists is not enough: the menu row still names 222, but the bulk kill's row
    // now has 111 alone, and the click is refused in the words of that row.
    set_row_users("bulk_kill", "111");
    EXPECT_EQ(content_of(click("stop_kill_no_restart:t-EU", "0")),
              "You are not permitted to use this button.");
    // The menu row alone gates the cancellation of a shutdown.
    EXPECT_EQ(callback(click("cancel_shutdown:s-1", "0"))["data"]["content"],
              "Cancel the graceful shutdown?");
    set_row_users("profile_select", "111");
    EXPECT_EQ(content_of(click("cancel_shutdown:s-1", "0")),
              "You are not permitted to use the server selection dropdown.");
    // Still the one kill that was allowed: neither a refused click nor the cancel prompt handed
    // anything over.
    EXPECT_EQ(control->seen().size(), 1u);
}

}  // namespace
}  // namespace vam::test
