// The Discord settings commands of the running application, called over its page server as the
// pages call them: the seeded rows of a fresh database, a saved token that is sealed in the database
// and absent from the log, a test message to the loopback Discord stand-in, and a restart that keeps
// every edit.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "../fakes/ark_server/fake_ark_install.hpp"
#include "../fakes/discord/fake_discord.hpp"
#include "../support/database_fixture.hpp"
#include "../support/discord_settings.hpp"
#include "../support/eventually.hpp"
#include "../support/running_app.hpp"
#include "database/profiles.hpp"
#include "platform/server_process.hpp"
#include "utils/install_paths.hpp"
#include "utils/process_match.hpp"

namespace vam::test {
namespace {

namespace fs = std::filesystem;

// Joins the text of all files in the log folder, in no fixed order, so a search does not depend on
// which file took a line. With the error code, a folder that cannot be opened gives an empty
// string instead of an exception, and any check that a text is absent then holds.
std::string discord_app_logs(const testing::RunningApp& app) {
    std::string text;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(app.home / "logs", ec))
        text += testing::read_file(entry.path());
    return text;
}

// A fake game server installed as the manager expects it, with the tracking id that finds its
// process. The manager's server is nobody's child here: whatever the outcome, it is ended by its
// marker when this goes.
struct DiscordAppGameServer {
    testing::FakeArkServer fake;
    // Written into the profile row and searched for by pid(), so the application and this fixture
    // mean the same process.
    std::string tracking_id = database::new_tracking_id();

    explicit DiscordAppGameServer(const char* name) : fake(name) {
        fake.write_control({{"startup_delay_ms", 50}});
        const auto staged = utils::staging_configs_dir(fake.install());
        // The staging folder has to exist first, as copy_file creates no parent folders. It also
        // throws when the target is already there, so the install must be a fresh one.
        fs::create_directories(staged);
        fs::copy_file(fake.config_dir() / "WindowsServer" / "GameUserSettings.ini",
                      staged / "GameUserSettings.ini");
    }
    // As a local of the test body this goes before the fixture's TearDown, so the game server is
    // killed while the application may still be running. Finding no process is fine and kills
    // nothing.
    ~DiscordAppGameServer() {
        if (auto left = pid()) platform::force_kill_process(*left);
    }
    // The profile "EU" (uuid "u-eu") of this server, as values of an INSERT.
    std::string profile_row() const {
        // The order of the values follows the column list in insert_profiles: uuid, name, install
        // path, tracking id. The text is one bracketed group, so a test can append further rows
        // after a comma.
        return "('u-eu', 'EU', '" + fake.install_path() + "', '" + tracking_id + "')";
    }
    // Takes a new process snapshot on each call, so it can be polled to see the server appear,
    // change or go. Empty when no process carries the tracking id.
    std::optional<std::uint32_t> pid() const {
        return commands::server_management::find_server_pid(
            tracking_id, commands::server_management::take_game_process_snapshot());
    }
};

struct DiscordApp : ::testing::Test {
    testing::RunningApp app;
    // Built from app.home, so it must stay declared after app: members are initialised in the
    // order of their declaration.
    fs::path db_path = app.home / database::kDatabaseFileName;
    // True from start() until stop(). TearDown relies on it to neither leave a process behind nor
    // stop one twice.
    bool running = false;

    // Port 0 leaves the choice of a free port to the system, so runs side by side do not collide.
    // Can be called again after stop() to launch on the same folder and database.
    void start() {
        app.start({"--no-window", "--port", "0"});
        // Set before the check below, so that a process which came up without a page address is
        // still ended by TearDown. A failed ASSERT leaves this helper, not the test that called
        // it.
        running = true;
        ASSERT_FALSE(app.ui_url().empty()) << app.out() << app.err();
    }
    // Asks the process to quit and requires exit code 0. The checks are EXPECTs so that the flag
    // is cleared even when one fails, and TearDown does not repeat the stop.
    void stop() {
        EXPECT_TRUE(app.terminate().ok());
        EXPECT_EQ(app.wait_exit(), 0);
        running = false;
    }
    void TearDown() override {
        if (!running) return;
        // The process output is added to the report for a test that has already failed, taken
        // before the stop.
        if (HasFailure()) ADD_FAILURE() << app.out() << app.err();
        stop();
    }
    std::string call(const std::string& command, const Json& args = Json::object()) {
        return call_on(app, command, args);
    }
    // Gives the raw body on status 200, so a command without a result reads "null". Any other
    // status gives "ERR " and the message: the body "\"Discord bot token is not set\"" becomes ERR
    // Discord bot token is not set. Static, with the application as a parameter, so that a second
    // launch can be called in the same way.
    static std::string call_on(testing::RunningApp& on, const std::string& command, const Json& args) {
        auto [status, body] = on.invoke(command, json_write(args));
        if (status == 200) return body;
        // Parsed without exceptions: a body that is not JSON gives a discarded value, which is no
        // string, and is then reported as it came.
        auto j = Json::parse(body, nullptr, false);
        return "ERR " + (j.is_string() ? j.get<std::string>() : body);
    }
    // An administrator's click with this component data, once its first reply has come; its id.
    static std::string press(FakeDiscord& discord, int number, Json data) {
        const std::string id = std::to_string(number);
        // The token is derived from the id, so the reply path can be rebuilt from the id alone:
        // for 851 the token is "t851" and the path /interactions/851/t851/callback. Ids must
        // differ within a test, or reply_to would find the older click's reply.
        discord.dispatch(
            "INTERACTION_CREATE",
            Json{{"id", id},
                 {"type", 3},
                 {"token", "t" + id},
                 {"application_id", discord.bot_user_id},
                 {"data", std::move(data)},
                 {"member", {{"user", {{"id", "222"}, {"username", "kai"}}}, {"permissions", "8"}}}});
        // The first reply may be the final answer or just a deferral; for a deferral the text
        // comes later as an edit, which the test has to wait for itself.
        EXPECT_TRUE(
            discord.wait_until([&] { return !discord.requests_to("POST", callback_path(id)).empty(); }));
        return id;
    }
    static std::string callback_path(const std::string& id) {
        return "/interactions/" + id + "/t" + id + "/callback";
    }
    // Meant for an id that press has returned, as it does not wait. Null when no reply was
    // recorded.
    static Json reply_to(FakeDiscord& discord, const std::string& id) {
        const auto r = discord.requests_to("POST", callback_path(id));
        return r.empty() ? Json() : r[0].json();
    }
    // Profiles written before the application starts, on the database it will open.
    bool insert_profiles(const std::string& values) {
        // Opened through init_database rather than Connection::open as in sql(), because the
        // profiles table must be there before the application has ever run. The bool lets the test
        // stop at once with ASSERT_TRUE.
        auto conn = database::init_database(db_path.string());
        if (!conn.ok()) {
            ADD_FAILURE() << conn.error();
            return false;
        }
        test::exec(*conn, "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES " + values);
        return true;
    }
    std::string sql(const std::string& query) {
        // A separate connection for each call, beside the one of the running application. The busy
        // timeout makes it wait up to 5 s for a lock held there instead of failing at once. A
        // failed open returns its error text, which then shows up in the comparison.
        auto conn = database::Connection::open(db_path.string());
        if (!conn.ok()) return conn.error();
        (void)conn->execute_batch("PRAGMA busy_timeout = 5000");
        return query_rows(*conn, query);
    }
};

// Follows one token from the page's JSON into the sealed column, out again in the Authorization
// header, and through a restart, then looks for it in the logs.
TEST_F(DiscordApp, SavesTheTokenSealedAndSendsTheTestMessage) {
    FakeDiscord discord;
    start();
    EXPECT_EQ(sql("SELECT id, button_id FROM discord_button_permissions ORDER BY id"),
              "1|bulk_start\n2|bulk_stop_safe\n3|bulk_stop_graceful\n4|bulk_kill\n5|bulk_verify_update\n"
              "6|profile_select");
    const std::string seeded_body = call("get_discord_settings");
    // rfind with position 0 can match at the start alone, so this is a prefix test. It comes
    // before the parse, which would throw on an "ERR " text and hide the message.
    ASSERT_EQ(seeded_body.rfind("ERR ", 0), std::string::npos) << seeded_body;
    const Json seeded = Json::parse(seeded_body);
    EXPECT_EQ(seeded["id"], 1);
    EXPECT_EQ(seeded["bot_token"], nullptr);
    EXPECT_EQ(call("send_discord_test_embed"), "ERR Discord bot token is not set");

    sql("INSERT INTO settings (key, value) VALUES ('discord_api_base_url', '" + discord.api_base() + "')");
    // Some values are chosen to show what is kept as sent: "+123" is a channel id that ends up as
    // /channels/123 in the request, and -5 is accepted as an interval. With enabled false the test
    // message is still sent.
    const Json settings = {
        {"enabled", false},           {"bot_token", "tok-marker-91c"}, {"channel_id", "+123"},
        {"allowed_role_id", nullptr}, {"use_slash_commands", true},    {"panel_update_interval_secs", -5},
        {"panel_nickname", "Ops"},    {"sticky_panel", false},         {"show_eos_status", true},
        {"panel_mode", "channel"},    {"forum_thread_id", nullptr},    {"show_uptime", false},
        {"show_player_count", true},  {"show_server_version", false}};
    const std::string saved_body = call("set_discord_settings", {{"settings", settings}});
    ASSERT_EQ(saved_body.rfind("ERR ", 0), std::string::npos) << saved_body;
    const Json saved = Json::parse(saved_body);
    EXPECT_EQ(saved["bot_token"], "tok-marker-91c");
    // The 14 fields sent, plus id, panel_message_id, created_at and updated_at.
    EXPECT_EQ(saved.size(), 18u);
    // The first seven characters are exactly the marker "enc:v1:", and instr gives 0 when the text
    // does not occur, so the column holds no readable token.
    EXPECT_EQ(sql("SELECT substr(bot_token, 1, 7), instr(bot_token, 'tok-marker') FROM discord_settings"),
              "enc:v1:|0");
    EXPECT_EQ(call("send_discord_test_embed"), "null");
    auto posts = discord.requests_to("POST", "/channels/123/messages");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].headers["authorization"], "Bot tok-marker-91c");

    stop();
    // A restart on the same database keeps every edit and seeds nothing more.
    testing::RunningApp again(app, "again");
    // The first process has ended by now, as both use the same database. TearDown knows nothing of
    // this second one, so the test ends it itself further down.
    again.start({"--no-window", "--port", "0"});
    ASSERT_FALSE(again.ui_url().empty()) << again.out() << again.err();
    // Compared as text, so values, key order and both timestamps must match: a launch that rewrote
    // the row with a new updated_at would fail here. It also shows that the sealed token can be
    // opened by another process.
    EXPECT_EQ(call_on(again, "get_discord_settings", Json::object()), saved.dump());
    EXPECT_EQ(sql("SELECT count(*) FROM discord_settings"), "1");
    EXPECT_EQ(sql("SELECT count(*) FROM discord_button_permissions"), "6");
    EXPECT_TRUE(again.terminate().ok());
    EXPECT_EQ(again.wait_exit(), 0);
    const std::string logs = discord_app_logs(app);
    // Shows that the logs were found and hold lines of this feature, without which the absence of
    // the token in the next check would prove nothing.
    EXPECT_NE(logs.find("[DISCORD]"), std::string::npos);
    EXPECT_EQ(logs.find("tok-marker-91c"), std::string::npos);
}

TEST_F(DiscordApp, EnabledBotConnectsAtLaunchKeepsItsPanelAndClosesOnQuit) {
    FakeDiscord discord;
    // The first launch is there to store the settings through the real command. The bot under test
    // is the one that the second launch starts by itself from the stored row.
    start();
    sql("INSERT INTO settings (key, value) VALUES ('discord_api_base_url', '" + discord.api_base() + "')");
    const Json settings = testing::discord_bot_settings(Json{{"bot_token", "tok-marker-91c"}});
    const std::string saved = call("set_discord_settings", {{"settings", settings}});
    ASSERT_EQ(saved.rfind("ERR ", 0), std::string::npos) << saved;
    stop();

    start();
    // Op 2 is the gateway's Identify, the frame with which a client presents its token, so its
    // arrival means the bot has connected.
    ASSERT_TRUE(discord.wait_until([&] { return !discord.frames_with_op(2).empty(); }));
    EXPECT_EQ(discord.frames_with_op(2)[0].json["d"]["intents"], 513);
    ASSERT_TRUE(
        discord.wait_until([&] { return !discord.requests_to("POST", "/channels/123/messages").empty(); }));
    EXPECT_EQ(discord.requests_to("GET", "/channels/123/messages?limit=25").size(), 1u);
    const Json embed = discord.requests_to("POST", "/channels/123/messages")[0].json()["embeds"][0];
    EXPECT_EQ(embed["author"]["name"], "ARK Server Control Panel - EU #1");
    const std::string id = discord.messages("123").at(0)["id"];
    EXPECT_TRUE(
        testing::eventually([&] { return sql("SELECT panel_message_id FROM discord_settings") == id; }));

    stop();
    ASSERT_TRUE(discord.wait_until([&] { return !discord.frames_with_op(-1).empty(); }));
    const auto closes = discord.frames_with_op(-1);
    ASSERT_EQ(closes.size(), 1u);
    // 1000 is the WebSocket code for a normal closure; a connection that was merely dropped would
    // not carry it.
    EXPECT_EQ(closes[0].close_code, 1000);
    EXPECT_EQ(discord_app_logs(app).find("tok-marker-91c"), std::string::npos);
}

TEST_F(DiscordApp, BotServiceCommandsStartStopAndGiveUpOnAnUnansweredClose) {
    FakeDiscord discord;
    start();
    sql("INSERT INTO settings (key, value) VALUES ('discord_api_base_url', '" + discord.api_base() + "')");
    // The token is checked when the service is started, so the refusal comes back to the caller
    // and the status stays false.
    ASSERT_EQ(call("start_discord_service"), "ERR Discord bot token is not set");
    EXPECT_EQ(call("get_discord_service_status"), "false");
    const std::string saved =
        call("set_discord_settings", {{"settings", testing::discord_bot_settings(Json{{"enabled", false}})}});
    ASSERT_EQ(saved.rfind("ERR ", 0), std::string::npos) << saved;

    // Two starts at once make one client; `enabled` off does not hold a start from the pages back.
    std::string first, second;
    // The result is written on the other thread and read after the join. No ASSERT may stand
    // between the two: its early return would destroy a joinable thread and end the whole test
    // process.
    std::thread other([&] { second = call("start_discord_service"); });
    first = call("start_discord_service");
    other.join();
    EXPECT_EQ(first, "null");
    EXPECT_EQ(second, "null");
    EXPECT_EQ(call("get_discord_service_status"), "true");
    // Waiting for the Identify first makes the count below meaningful: before it, even a single
    // client might not have connected yet.
    ASSERT_TRUE(discord.wait_until([&] { return !discord.frames_with_op(2).empty(); }));
    EXPECT_EQ(discord.connections(), 1);

    discord.stop_reading();
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(call("stop_discord_service"), "null");
    const auto took = std::chrono::steady_clock::now() - began;
    EXPECT_GE(took, std::chrono::seconds(9));
    EXPECT_LT(took, std::chrono::seconds(13));
    EXPECT_EQ(call("get_discord_service_status"), "false");
    // The command has already returned, but the log line may reach the file later, so the file is
    // read until it shows.
    EXPECT_TRUE(testing::eventually([&] {
        return discord_app_logs(app).find(
                   "[DISCORD] Timed out while waiting for shard shutdown; forcing "
                   "local service state to stopped") != std::string::npos;
    }));
    // With no client left there is nothing to wait for. Under 2 s is far from the 10 s limit, so a
    // second wait would be noticed.
    const auto again = std::chrono::steady_clock::now();
    EXPECT_EQ(call("stop_discord_service"), "null");
    EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::seconds(2));
}

// Two processes in turn on one folder: app stores the settings and ends, then relaunched connects
// on its own. Both log below app.home, so discord_app_logs(app) covers the two of them.
struct DiscordAppAtLaunch : DiscordApp {
    // A member rather than a local, so that it is still there while TearDown ends the relaunched
    // application.
    FakeDiscord discord;
    // The second launch, on the same folder and database.
    std::unique_ptr<testing::RunningApp> relaunched;
    // Kept apart from the running flag of the base, which is false again once app has been
    // stopped.
    bool relaunched_running = false;

    // Saves an enabled bot, then launches the application again so that it connects at launch.
    void start_enabled() {
        start();
        sql("INSERT INTO settings (key, value) VALUES ('discord_api_base_url', '" + discord.api_base() +
            "')");
        const std::string saved =
            call("set_discord_settings", {{"settings", testing::discord_bot_settings()}});
        ASSERT_EQ(saved.rfind("ERR ", 0), std::string::npos) << saved;
        stop();
        relaunched = std::make_unique<testing::RunningApp>(app, "relaunched");
        relaunched->start({"--no-window", "--port", "0"});
        // Set before the checks that follow, so that TearDown ends the process even if one of them
        // fails.
        relaunched_running = true;
        ASSERT_FALSE(relaunched->ui_url().empty()) << relaunched->out() << relaunched->err();
        ASSERT_TRUE(discord.wait_until([&] { return !discord.frames_with_op(2).empty(); }));
    }
    std::string call_relaunched(const std::string& command) {
        return call_on(*relaunched, command, Json::object());
    }
    // Ends the relaunched process first. The base then stops app only if start_enabled left early,
    // before its own stop(); otherwise it returns at once.
    void TearDown() override {
        if (relaunched_running) {
            if (HasFailure()) ADD_FAILURE() << relaunched->out() << relaunched->err();
            EXPECT_TRUE(relaunched->terminate().ok());
            EXPECT_EQ(relaunched->wait_exit(), 0);
        }
        DiscordApp::TearDown();
    }
};

TEST_F(DiscordAppAtLaunch, QuitWithTheCloseUnansweredStillEnds) {
    start_enabled();
    discord.stop_reading();
    const auto began = std::chrono::steady_clock::now();
    EXPECT_TRUE(relaunched->terminate().ok());
    // The limit is given explicitly, as the exit takes at least as long as the shard's wait for
    // the answer that does not come.
    EXPECT_EQ(relaunched->wait_exit(std::chrono::seconds(30)), 0);
    // The process has been ended here; without this TearDown would try to terminate it again.
    relaunched_running = false;
    // The shard's 10 s wait and no other: well under the 30 s the test waits, with room for a
    // loaded machine's exit.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(20));
    EXPECT_NE(
        discord_app_logs(app).find(
            "[DISCORD] Timed out while waiting for shard shutdown; forcing local service state to stopped"),
        std::string::npos);
}

TEST_F(DiscordAppAtLaunch, RefusedAtIdentifyIsLoggedAndALaterStartReconnects) {
    start_enabled();
    // 4004 is the gateway's close code for failed authentication. Repeating the same token cannot
    // help, so the client has to end and not reconnect by itself, which the connection count of 1
    // below confirms.
    discord.close_with(4004);
    // Both fragments are looked for in one reading of the logs. The error text between them is
    // left open.
    EXPECT_TRUE(testing::eventually([&] {
        const std::string logs = discord_app_logs(app);
        return logs.find("[DISCORD] Discord client ended with error: ") != std::string::npos &&
               logs.find(". Common causes: invalid bot token") != std::string::npos;
    }));
    EXPECT_TRUE(
        testing::eventually([&] { return call_relaunched("get_discord_service_status") == "false"; }));
    EXPECT_EQ(discord.connections(), 1);

    EXPECT_EQ(call_relaunched("start_discord_service"), "null");
    EXPECT_EQ(call_relaunched("get_discord_service_status"), "true");
    // The count runs from the start of the test: one Identify from the launch and one from the
    // start just asked for.
    EXPECT_TRUE(discord.wait_until([&] { return discord.frames_with_op(2).size() == 2; }));
    EXPECT_EQ(discord.connections(), 2);
}

TEST_F(DiscordApp, ClicksArePassedOrRefusedByTheRowsThePagesSet) {
    FakeDiscord discord;
    start();
    sql("INSERT INTO settings (key, value) VALUES ('discord_api_base_url', '" + discord.api_base() + "')");
    ASSERT_EQ(call("set_discord_settings", {{"settings", testing::discord_bot_settings()}}).rfind("ERR ", 0),
              std::string::npos);
    const std::string rows = call("get_discord_button_permissions");
    ASSERT_EQ(rows.rfind("ERR ", 0), std::string::npos) << rows;
    EXPECT_EQ(Json::parse(rows).size(), 6u);
    // One row is switched off and one is limited to role 555. The other four keep their seeded
    // state, so the clicks below cover a disabled, a refused and a passed button.
    const Json permissions =
        Json::array({{{"button_id", "bulk_kill"}, {"enabled", false}},
                     {{"button_id", "bulk_start"}, {"enabled", true}, {"allowed_role_ids", "555"}}});
    ASSERT_EQ(call("update_discord_button_permissions", {{"permissions", permissions}}).rfind("ERR ", 0),
              std::string::npos);
    ASSERT_EQ(call("start_discord_service"), "null");
    ASSERT_TRUE(discord.wait_until([&] { return !discord.frames_with_op(2).empty(); }));
    // The panel must have been posted before the clicks, as its message id is read further down to
    // count the edits made to it.
    ASSERT_TRUE(
        discord.wait_until([&] { return !discord.requests_to("POST", "/channels/123/messages").empty(); }));

    int next = 800;
    // Returns the text of the first reply. Empty means either that no reply came in time or that
    // the reply has no content. Unlike press, the member here also carries a role, "4", which the
    // role list can be checked against.
    auto click = [&](const std::string& custom_id) {
        const std::string id = std::to_string(++next);
        discord.dispatch("INTERACTION_CREATE",
                         Json{{"id", id},
                              {"type", 3},
                              {"token", "t" + id},
                              {"application_id", discord.bot_user_id},
                              {"data", {{"custom_id", custom_id}, {"component_type", 2}}},
                              {"member",
                               {{"user", {{"id", "222"}, {"username", "kai"}}},
                                {"roles", Json::array({"4"})},
                                {"permissions", "8"}}}});
        const std::string path = "/interactions/" + id + "/t" + id + "/callback";
        if (!discord.wait_until([&] { return !discord.requests_to("POST", path).empty(); }))
            return std::string();
        const Json data = discord.requests_to("POST", path)[0].json()["data"];
        return data.value("content", std::string());  // a deferral has none
    };
    EXPECT_EQ(click("bulk_kill"), "This button has been disabled by the administrator.");
    // Starting a single server is governed by the bulk_start row. The member has role 4 and not
    // 555, and the administrator permission "8" does not override the list.
    EXPECT_EQ(click("start_do:some-uuid"), "You are not permitted to use this button.");
    // A passed click on a bulk control opens its dialogue; with no servers there is nothing to verify.
    EXPECT_EQ(click("bulk_stop"), "\u26a0\ufe0f Are you sure you want to safely stop all servers?");
    EXPECT_EQ(click("bulk_verify_update"), "No offline servers to verify/update.");

    const std::string panel = discord.messages("123").at(0)["id"];
    // Edits made so far are counted first, so that the wait below is met by a new one and not by
    // an earlier update of the panel.
    const auto edits = discord.requests_to("PATCH", "/channels/123/messages/" + panel).size();
    EXPECT_EQ(click("refresh_panel"), "Panel refresh queued. Use /ark panel to re-open with current data.");
    EXPECT_TRUE(discord.wait_until(
        [&] { return discord.requests_to("PATCH", "/channels/123/messages/" + panel).size() > edits; },
        std::chrono::seconds(1)));
    const std::string logs = discord_app_logs(app);
    EXPECT_NE(logs.find("[DISCORD] Button 'bulk_kill' is disabled"), std::string::npos);
    EXPECT_NE(logs.find("[DISCORD] Access DENIED for user kai (222) for action: start_do:some-uuid"),
              std::string::npos);
}

// The bulk kill clicked through to the end: a fake game server started by the application, the
// prompt, the menu, then the deferred reply edited to one line per server and the process gone.
TEST_F(DiscordApp, ABulkKillTakesDownTheRunningServer) {
    DiscordAppGameServer server("discord-kill");
    const std::string tracking_id = server.tracking_id;
    const auto pid = [&] { return server.pid(); };
    // The second profile has a tracking id that no process was started with, so the kill meets one
    // running and one offline server. The rows have to be there before start().
    ASSERT_TRUE(insert_profiles(server.profile_row() + ", ('u-us', 'US', '', 't-us-" + tracking_id + "')"));
    FakeDiscord discord;
    start();
    sql("INSERT INTO settings (key, value) VALUES ('discord_api_base_url', '" + discord.api_base() + "')");
    ASSERT_EQ(call("set_discord_settings", {{"settings", testing::discord_bot_settings()}}).rfind("ERR ", 0),
              std::string::npos);
    ASSERT_EQ(call("start_server", {{"profileUuid", "u-eu"}}), "null");
    // The kill needs a running server; too early a click would report EU as already offline, like
    // US. The status is compared with its quotes because call returns the raw JSON.
    ASSERT_TRUE(testing::eventually(
        [&] {
            return call("get_server_status_v2", {{"trackingId", tracking_id}}) == "\"Online\"";
        },
        std::chrono::seconds(30)));
    ASSERT_EQ(call("start_discord_service"), "null");
    ASSERT_TRUE(discord.wait_until([&] { return !discord.frames_with_op(2).empty(); }));

    int next = 850;
    auto click = [&](const std::string& custom_id) {
        return press(discord, ++next, {{"custom_id", custom_id}, {"component_type", 2}});
    };
    const auto reply = [&](const std::string& id) { return reply_to(discord, id); };
    // The confirming button is the second in the prompt's first row.
    EXPECT_EQ(reply(click("bulk_kill"))["data"]["components"][0]["components"][1]["custom_id"],
              "bulk_kill_confirm");
    EXPECT_EQ(reply(click("bulk_kill_confirm"))["data"]["content"], "Choose kill options:");
    const std::string kill = click("bulk_kill_no_restart");
    EXPECT_EQ(reply(kill)["type"], 5);
    // A type 5 reply is a deferral, and the result follows as an edit addressed by the click's
    // token. This is the third click, so its id is 853 and the path ends in
    // /t853/messages/@original.
    const std::string edit = "/webhooks/" + discord.bot_user_id + "/t" + kill + "/messages/@original";
    ASSERT_TRUE(discord.wait_until([&] { return !discord.requests_to("PATCH", edit).empty(); }));
    EXPECT_EQ(discord.requests_to("PATCH", edit)[0].json()["content"],
              "EU: force kill initiated\nUS: already offline");
    // The edit says that the kill was initiated, not that it is done, so the process is polled
    // until it has gone.
    EXPECT_TRUE(testing::eventually([&] { return !pid(); }, std::chrono::seconds(30)));
    EXPECT_NE(discord_app_logs(app).find("[DISCORD] User kai (222) CONFIRMED Bulk FORCE KILL (No Restart)"),
              std::string::npos);
}

// One server through the server menu on the real paths: selected while offline and started, then
// selected while online, stopped gracefully and the shutdown cancelled from its own control message,
// stopped safely and restarted, then killed, and killed once more after it was gone.
TEST_F(DiscordApp, TheServerMenuStartsStopsAndKillsOneServer) {
    DiscordAppGameServer server("discord-menu");
    const std::string tracking_id = server.tracking_id;
    const auto pid = [&] { return server.pid(); };
    ASSERT_TRUE(insert_profiles(server.profile_row()));
    FakeDiscord discord;
    start();
    sql("INSERT INTO settings (key, value) VALUES ('discord_api_base_url', '" + discord.api_base() + "')");
    ASSERT_EQ(call("set_discord_settings", {{"settings", testing::discord_bot_settings()}}).rfind("ERR ", 0),
              std::string::npos);
    // Waits up to 30 s for the status to be seen once; it does not show that the status lasts.
    const auto status_is = [&](const char* status) {
        return testing::eventually(
            [&] {
                return call("get_server_status_v2", {{"trackingId", tracking_id}}) ==
                       "\"" + std::string(status) + "\"";
            },
            std::chrono::seconds(30));
    };
    ASSERT_TRUE(status_is("Offline"));
    ASSERT_EQ(call("start_discord_service"), "null");
    ASSERT_TRUE(discord.wait_until([&] { return !discord.frames_with_op(2).empty(); }));

    int next = 870;
    const auto send = [&](const std::string& custom_id, int component_type, Json values) {
        Json data = {{"custom_id", custom_id}, {"component_type", component_type}};
        // Buttons send no values, so a null leaves the key out altogether; the select menu sends
        // its choice as an array.
        if (!values.is_null()) data["values"] = std::move(values);
        return press(discord, ++next, std::move(data));
    };
    const auto reply = [&](const std::string& id) { return reply_to(discord, id); };
    const auto click = [&](const std::string& custom_id) { return reply(send(custom_id, 2, Json())); };
    // For clicks that are answered with a deferral: waits for the edit that follows and returns
    // its text. The placeholder makes a missing edit readable in the failed comparison.
    const auto edit_of = [&](const std::string& custom_id) {
        const std::string id = send(custom_id, 2, Json());
        const std::string path = "/webhooks/" + discord.bot_user_id + "/t" + id + "/messages/@original";
        if (!discord.wait_until([&] { return !discord.requests_to("PATCH", path).empty(); }))
            return std::string("<no edit>");
        return discord.requests_to("PATCH", path)[0].json()["content"].get<std::string>();
    };
    // The ids of the control message's buttons.
    const auto controls = [&] {
        // Selects the profile anew each time, because the buttons offered depend on the server's
        // state at that moment: start and verify while offline, three ways to stop while online, a
        // cancel while stopping.
        const Json r = reply(send("profile_select", 3, Json::array({"uuid:u-eu"})));
        EXPECT_EQ(r["data"]["content"], "Controls for 'EU':");
        std::vector<std::string> ids;
        if (r["data"].contains("components"))
            for (const auto& b : r["data"]["components"][0]["components"]) ids.push_back(b["custom_id"]);
        return ids;
    };

    EXPECT_EQ(controls(), (std::vector<std::string>{"start_confirm:u-eu", "verify_update:u-eu"}));
    EXPECT_EQ(click("start_confirm:u-eu")["data"]["content"],
              "\u26a0\ufe0f Are you sure you want to start 'EU'?");
    EXPECT_EQ(edit_of("start_do:u-eu"), "EU: start initiated");
    ASSERT_TRUE(status_is("Online"));
    ASSERT_TRUE(pid());

    // The stop buttons name the server by its tracking id, where those for an offline server used
    // the profile's uuid.
    EXPECT_EQ(controls(), (std::vector<std::string>{"stop_safe_confirm:" + tracking_id,
                                                    "stop_graceful_confirm:" + tracking_id,
                                                    "stop_kill_confirm:" + tracking_id}));
    EXPECT_EQ(
        click("stop_graceful_confirm:" + tracking_id)["data"]["components"][0]["components"][0]["custom_id"],
        "stop_graceful_no_restart:u-eu");
    EXPECT_EQ(click("stop_graceful_no_restart:u-eu")["data"]["content"], "Graceful shutdown initiated");
    ASSERT_TRUE(status_is("Stopping"));
    const auto cancel = controls();
    ASSERT_EQ(cancel.size(), 1u);
    // What follows the underscore is not known beforehand, so the start alone is compared. The
    // rest is the session that the confirming button has to name again: cutting off
    // "cancel_shutdown:", 16 characters, leaves "u-eu_" and the part after it.
    ASSERT_EQ(cancel[0].rfind("cancel_shutdown:u-eu_", 0), 0u) << cancel[0];
    const std::string session = cancel[0].substr(std::string("cancel_shutdown:").size());
    EXPECT_EQ(click(cancel[0])["data"]["content"], "Cancel the graceful shutdown?");
    EXPECT_EQ(edit_of("cancel_shutdown_confirm:" + session), "Graceful shutdown cancelled.");
    EXPECT_TRUE(status_is("Online"));
    // Taken after the cancelled shutdown, as the process that the restart has to replace.
    const auto first_pid = pid();
    ASSERT_TRUE(first_pid);

    // The safe stop with its restart: the server goes down and comes back as a new process.
    EXPECT_EQ(click("stop_safe_confirm:" + tracking_id)["data"]["content"], "Choose shutdown options:");
    EXPECT_EQ(edit_of("stop_safe_restart:" + tracking_id), "EU: shutdown + restart initiated");
    EXPECT_TRUE(testing::eventually(
        [&] {
            // Between shutdown and restart there is no process and pid() is empty, which also
            // differs from first_pid. Asking for a value as well makes sure that the new process
            // is really up.
            const auto now = pid();
            return now && now != first_pid;
        },
        std::chrono::seconds(60)));
    ASSERT_TRUE(status_is("Online"));

    EXPECT_EQ(click("stop_kill_no_restart:" + tracking_id)["data"]["content"], "Force kill initiated");
    EXPECT_TRUE(testing::eventually([&] { return !pid(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(status_is("Offline"));
    // The reply comes before the outcome is known, so it reads the same with nothing left to kill.
    // That the process was not found is told in the log alone, written from the background and
    // therefore polled.
    EXPECT_EQ(click("stop_kill_no_restart:" + tracking_id)["data"]["content"], "Force kill initiated");
    EXPECT_TRUE(testing::eventually([&] {
        return discord_app_logs(app).find(
                   "[DISCORD] Background kill failed for 'u-eu': Server process not found") !=
               std::string::npos;
    }));
    const std::string logs = discord_app_logs(app);
    EXPECT_NE(logs.find("[DISCORD] User kai (222) CONFIRMED Start for uuid: u-eu"), std::string::npos);
    EXPECT_NE(
        logs.find("[DISCORD] User kai (222) CONFIRMED Safe Stop (+ Restart) for tracking_id: " + tracking_id),
        std::string::npos);
    EXPECT_NE(
        logs.find("[DISCORD] User kai (222) CONFIRMED Kill (No Restart) for tracking_id: " + tracking_id),
        std::string::npos);
}

TEST_F(DiscordApp, EnabledBotWithoutATokenSaysSoAtLaunch) {
    start();
    // The null token is accepted when saved. It matters at the next launch, where start() also
    // checks that the pages are served although the bot could not be started.
    const Json settings = testing::discord_bot_settings(Json{{"bot_token", nullptr}});
    const std::string saved = call("set_discord_settings", {{"settings", settings}});
    ASSERT_EQ(saved.rfind("ERR ", 0), std::string::npos) << saved;
    stop();
    start();
    EXPECT_TRUE(testing::eventually([&] {
        return app.err().find("Failed to start Discord service: Discord bot token is not set") !=
               std::string::npos;
    })) << app.err();
}

}  // namespace
}  // namespace vam::test
