// The Discord bot against the loopback Discord stand-in on a real database: the gateway connection a
// start makes and a stop closes, the starts that do nothing or fail, and the panel message's upkeep
// (posted, found again, edited, reposted after misses, never doubled while its state is unknown).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../fakes/discord/fake_discord.hpp"
#include "../support/discord_settings.hpp"
#include "../support/eventually.hpp"
#include "../support/profile_test_support.hpp"
#include "../support/temp_dir.hpp"
#include "services/discord/service.hpp"

namespace vam::test {
namespace {

using Fault = FakeDiscord::Fault;
using std::chrono::milliseconds;

// Shared base for the bot tests. `router` is declared first because `app` is built from its state,
// and `bot` comes after `markers` so that the fixture's reference to the bot is released before
// the markers it was given are destroyed.
struct DiscordBot : ::testing::Test {
    ProfileRouter router{false};
    FakeDiscord discord;
    MarkerManager markers;
    std::shared_ptr<discord::DiscordBotService> bot;
    ipc::AppHandle app{router.state, nullptr};

    void SetUp() override {
        router.run("INSERT INTO settings (key, value) VALUES ('discord_api_base_url', '" +
                   discord.api_base() + "')");
        configure(Json::object());
        bot = std::make_shared<discord::DiscordBotService>(app, markers);
        // Short delays let a panel refresh happen within a test. The service's wait for the shard,
        // 3000 ms, is kept below the gateway client's own close timeout of 4000 ms, and the
        // constant jitter makes reconnect delays repeatable.
        bot->first_panel_refresh = milliseconds(50);
        bot->panel_poll = milliseconds(20);
        bot->shard_shutdown_wait = milliseconds(3000);
        bot->gateway_options = [](discord::GatewayOptions& o) {
            o.jitter = [] { return 0.5; };
            o.first_backoff = milliseconds(100);
            o.close_timeout = milliseconds(4000);
        };
    }
    void TearDown() override {
        if (bot) block_on(bot->stop());
    }
    // Only the given overrides reach the settings builder, so each call starts again from the test
    // defaults and drops what an earlier call changed. The assertion leaves this helper alone: the
    // calling test goes on, with the failure recorded.
    void configure(Json overrides) {
        const Json s = testing::discord_bot_settings(overrides);
        const std::string body = router.call("set_discord_settings", Json{{"settings", s}});
        ASSERT_NE(body.rfind("ERR ", 0), 0u) << body;
    }
    // Read from the database rather than from the bot, which shows that the id was really saved.
    std::string stored_id() { return router.sql("SELECT panel_message_id FROM discord_settings"); }
    std::size_t count(const std::string& method, const std::string& path) {
        return discord.requests_to(method, path).size();
    }
    // Opcode 2 is the gateway's Identify, the frame in which a client presents its token and
    // intents.
    bool identified() { return !discord.frames_with_op(2).empty(); }
};

TEST_F(DiscordBot, StartIdentifiesPostsThePanelAndStopCloses) {
    LogCapture log("services::discord");
    LogCapture panel_log("services::discord::panel");
    // One second between refreshes lets the edit that follows the first post arrive while the test
    // is waiting.
    configure(Json{{"panel_update_interval_secs", 1}});
    ASSERT_TRUE(block_on(bot->start()).ok());
    EXPECT_TRUE(bot->is_running());
    EXPECT_EQ(bot->panel_channel(), 123u);
    ASSERT_TRUE(discord.wait_until([&] { return identified(); }));
    // 513 is 1 + 512, bits 0 and 9: the guilds and guild messages intents.
    EXPECT_EQ(discord.frames_with_op(2)[0].json["d"]["intents"], 513);

    ASSERT_TRUE(discord.wait_until([&] { return count("POST", "/channels/123/messages") >= 1; }));
    const std::string id = discord.messages("123").at(0)["id"];
    // The refresh after the post reads the panel by its id and edits it.
    ASSERT_TRUE(discord.wait_until([&] { return count("PATCH", "/channels/123/messages/" + id) >= 1; }));
    EXPECT_GE(count("GET", "/channels/123/messages/" + id), 1u);
    // The channel's history is searched just once, before the post. From then on the stored id
    // leads straight to the message.
    EXPECT_EQ(count("GET", "/channels/123/messages?limit=25"), 1u);
    const auto posts = discord.requests_to("POST", "/channels/123/messages");
    ASSERT_EQ(posts.size(), 1u);
    const Json embed = posts[0].json()["embeds"][0];
    EXPECT_EQ(embed["author"]["name"], "ARK Server Control Panel - EU #1");
    EXPECT_EQ(embed["footer"]["text"], "Kestrav's ARK: Reridore Ascended\u2122 Server Manager");
    EXPECT_EQ(stored_id(), id);
    EXPECT_TRUE(panel_log.contains("[DISCORD] Control panel message created with ID " + id));

    // A second start while running builds nothing.
    ASSERT_TRUE(block_on(bot->start()).ok());
    EXPECT_EQ(discord.connections(), 1);

    block_on(bot->stop());
    EXPECT_FALSE(bot->is_running());
    ASSERT_TRUE(discord.wait_until([&] { return !discord.frames_with_op(-1).empty(); }));
    const auto closes = discord.frames_with_op(-1);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].close_code, 1000);
    EXPECT_TRUE(testing::eventually(
        [&] { return log.contains("[DISCORD] Discord client disconnected gracefully"); }));
    // The bot token must not appear in any line that either log target captured.
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("tok-bot-5f2"), std::string::npos) << line;
    for (const auto& line : panel_log.lines()) EXPECT_EQ(line.find("tok-bot-5f2"), std::string::npos) << line;
}

TEST_F(DiscordBot, TwoStartsTogetherBuildOneClient) {
    // Both starts are spawned before either result is awaited, so they can overlap. The second
    // must neither ask for the gateway address nor connect, yet it still reports success.
    auto a = asio::co_spawn(Runtime::get().io(), bot->start(), asio::use_future);
    auto b = asio::co_spawn(Runtime::get().io(), bot->start(), asio::use_future);
    EXPECT_TRUE(a.get().ok());
    EXPECT_TRUE(b.get().ok());
    ASSERT_TRUE(discord.wait_until([&] { return identified(); }));
    EXPECT_EQ(discord.connections(), 1);
    EXPECT_EQ(count("GET", "/gateway/bot"), 1u);
}

TEST_F(DiscordBot, StartsThatFail) {
    // A token made only of spaces counts as not set. The same bot is used throughout this test, so
    // each failed start must also leave it able to start again.
    configure(Json{{"bot_token", "   "}});
    auto started = block_on(bot->start());
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error(), "Discord bot token is not set");
    EXPECT_FALSE(bot->is_running());

    configure(Json{{"bot_token", "tok-bot-5f2"}});
    // The fault applies to one request, so the start that follows can fetch the gateway address
    // normally.
    discord.fail("GET", "/gateway/bot", Fault::ServerError, 1);
    started = block_on(bot->start());
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error().rfind("Failed to create Discord client: ", 0), 0u) << started.error();
    EXPECT_FALSE(bot->is_running());

    // An unreadable channel id leaves the bot without a channel, yet it connects.
    configure(Json{{"channel_id", " 123"}});
    ASSERT_TRUE(block_on(bot->start()).ok());
    EXPECT_EQ(bot->panel_channel(), std::nullopt);
    EXPECT_TRUE(discord.wait_until([&] { return identified(); }));
}

TEST_F(DiscordBot, ClientRefusedAtIdentifyEndsStopped) {
    LogCapture log("services::discord");
    ASSERT_TRUE(block_on(bot->start()).ok());
    ASSERT_TRUE(discord.wait_until([&] { return identified(); }));
    // Close code 4004 means that authentication failed, so connecting again with the same token is
    // pointless. The bot has to notice this and become stopped by itself, without a call to
    // `stop`.
    discord.close_with(4004);
    ASSERT_TRUE(testing::eventually([&] { return !bot->is_running(); }));
    EXPECT_TRUE(testing::eventually([&] {
        return log.contains("[DISCORD] Discord client ended with error: ") &&
               log.contains(". Common causes: invalid bot token, missing Gateway Intents");
    }));
    // A new start connects again.
    ASSERT_TRUE(block_on(bot->start()).ok());
    // The count includes the refused connection, so 2 means exactly one new one.
    EXPECT_TRUE(discord.wait_until([&] { return discord.connections() == 2; }));
}

TEST_F(DiscordBot, StopWithTheCloseUnansweredStillStops) {
    LogCapture log("services::discord");
    bot->shard_shutdown_wait = milliseconds(300);
    ASSERT_TRUE(block_on(bot->start()).ok());
    ASSERT_TRUE(discord.wait_until([&] { return identified(); }));
    discord.stop_reading();
    const auto began = std::chrono::steady_clock::now();
    block_on(bot->stop());
    EXPECT_LT(std::chrono::steady_clock::now() - began, milliseconds(3000));
    EXPECT_FALSE(bot->is_running());
    EXPECT_TRUE(log.contains(
        "[DISCORD] Timed out while waiting for shard shutdown; forcing local service state to stopped"));
}

// ---- The pages' start, stop and status commands, through the router.

struct DiscordBotCommands : DiscordBot {
    // The base goes first because it makes the bot. The instance registered here is the one the
    // test holds, so the commands and the direct calls to `bot` act on the same object.
    void SetUp() override {
        DiscordBot::SetUp();
        router.state->manage<discord::DiscordBotService>(bot);
    }
    // The bot holds the registry through its application handle: the registry lets it go here.
    void TearDown() override {
        // The bot is stopped while the registry it works through is still filled; emptying the
        // registry comes second.
        DiscordBot::TearDown();
        router.state->clear();
    }
    std::string cmd(const std::string& name) { return router.call(name, Json::object()); }
    std::string status() { return cmd("get_discord_service_status"); }
};

TEST_F(DiscordBotCommands, StartWithEnabledOffThenStopAndStatus) {
    // The `enabled` setting does not hold back a start that was asked for by command. Replies are
    // compared as JSON text, hence the quoted `false` and `null`.
    configure(Json{{"enabled", false}});
    EXPECT_EQ(status(), "false");
    EXPECT_EQ(cmd("start_discord_service"), "null");
    EXPECT_EQ(status(), "true");
    ASSERT_TRUE(discord.wait_until([&] { return identified(); }));
    // A start while running makes no second client.
    EXPECT_EQ(cmd("start_discord_service"), "null");
    EXPECT_EQ(discord.connections(), 1);

    EXPECT_EQ(cmd("stop_discord_service"), "null");
    EXPECT_EQ(status(), "false");
    ASSERT_TRUE(discord.wait_until([&] { return !discord.frames_with_op(-1).empty(); }));
    EXPECT_EQ(discord.frames_with_op(-1)[0].close_code, 1000);
    // Stopped already: nothing more is sent.
    EXPECT_EQ(cmd("stop_discord_service"), "null");
    EXPECT_EQ(discord.frames_with_op(-1).size(), 1u);
}

TEST_F(DiscordBotCommands, StartWithoutATokenFailsAndLogs) {
    LogCapture log("commands::discord_commands");
    configure(Json{{"bot_token", nullptr}});
    // The page receives the bare reason, while the log line adds its own prefix. With no token the
    // start ends before any gateway connection is made.
    EXPECT_EQ(router.error_of("start_discord_service", Json::object()), "Discord bot token is not set");
    EXPECT_EQ(status(), "false");
    EXPECT_TRUE(log.contains("[DISCORD] Failed to start Discord bot service: Discord bot token is not set"));
    EXPECT_EQ(discord.connections(), 0);
}

TEST_F(DiscordBotCommands, StopSentDuringAStartLeavesTheBotStopped) {
    // The gateway address is answered late, so the start is still under way when the stop comes.
    discord.rate_limit("GET", "/gateway/bot", 0.5);
    // Spawned rather than awaited, so that the test can send the stop meanwhile. Waiting for the
    // first gateway request makes sure the start is really under way; a stop sent earlier could
    // find nothing to stop.
    auto start = asio::co_spawn(Runtime::get().io(), bot->start(), asio::use_future);
    ASSERT_TRUE(discord.wait_until([&] { return count("GET", "/gateway/bot") >= 1; }));
    EXPECT_EQ(cmd("stop_discord_service"), "null");
    // A start overtaken by a stop still reports success, but it must not bring the bot up
    // afterwards. Status is therefore checked only once the start has finished.
    EXPECT_TRUE(start.get().ok());
    EXPECT_EQ(status(), "false");
    EXPECT_FALSE(bot->is_running());
}

// ---- Upkeep, one refresh at a time.

struct DiscordPanelUpkeep : DiscordBot {
    std::shared_ptr<discord::RestClient> rest;
    std::shared_ptr<discord::PanelMemory> memory = std::make_shared<discord::PanelMemory>();

    void SetUp() override {
        DiscordBot::SetUp();
        discord::RestOptions o{discord.api_base(), "tok-bot-5f2"};
        // Keeps the tests in which a request is never answered short: each such request is given
        // up after 400 ms.
        o.timeout = milliseconds(400);
        rest = std::make_shared<discord::RestClient>(o);
    }
    Status refresh() { return block_on(discord::ensure_control_panel(app, *rest, memory)); }
    // The least a message needs to pass for the panel: an embed whose author has the panel's name.
    // `Json::array` is spelled out because the inner braces alone would be read as an object. Who
    // posted the message is chosen separately by the caller.
    Json panel_message(const std::string& name = "ARK Server Control Panel") {
        return Json{{"embeds", Json::array({{{"author", {{"name", name}}}}})}};
    }
};

TEST_F(DiscordPanelUpkeep, FirstRunPostsThenEdits) {
    LogCapture log("services::discord::panel");
    ASSERT_TRUE(refresh().ok());
    EXPECT_TRUE(log.contains("[DISCORD] No panel message ID stored, searching for existing panel"));
    ASSERT_EQ(count("POST", "/channels/123/messages"), 1u);
    const std::string id = discord.messages("123").at(0)["id"];
    EXPECT_EQ(stored_id(), id);

    // The second refresh finds the id saved by the first, so it edits that message instead of
    // posting another.
    ASSERT_TRUE(refresh().ok());
    EXPECT_EQ(count("POST", "/channels/123/messages"), 1u);
    EXPECT_EQ(count("PATCH", "/channels/123/messages/" + id), 1u);
    EXPECT_EQ(count("GET", "/users/@me"), 1u);  // fetched once, then kept
}

TEST_F(DiscordPanelUpkeep, DeletedPanelComesBackAfterTheRetryLimit) {
    LogCapture log("services::discord::panel");
    ASSERT_TRUE(refresh().ok());
    const std::string id = discord.messages("123").at(0)["id"];
    // Deleted behind the upkeep's back: the database still holds the id, which now leads to no
    // message.
    ASSERT_TRUE(block_on(rest->delete_message(123, std::stoull(id))).ok());
    // The first three misses are only counted, since a message that cannot be found once may turn
    // up again. The count lives in `memory`, so it grows across these separate calls, and the
    // fourth miss posts a new panel and replaces the stored id.
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(refresh().ok());
        EXPECT_TRUE(log.contains("[DISCORD] Panel missing (attempt " + std::to_string(i) + "/4)")) << i;
        EXPECT_EQ(count("POST", "/channels/123/messages"), 1u);
    }
    ASSERT_TRUE(refresh().ok());
    EXPECT_TRUE(log.contains("[DISCORD] Panel still missing after 4 attempts (~120s). Reposting."));
    EXPECT_EQ(count("POST", "/channels/123/messages"), 2u);
    EXPECT_EQ(stored_id(), std::string(discord.messages("123").at(0)["id"]));
}

TEST_F(DiscordPanelUpkeep, UnreadableHistoryWithAnIdStoredPostsNothing) {
    // No message with this id exists, so the refresh has to fall back on searching the history.
    router.run("UPDATE discord_settings SET panel_message_id = '777'");
    // The question mark limits the fault to listing the channel; reading one message by its id
    // uses a slash instead. With the list refused, nobody can tell whether a panel is already
    // there, so posting could produce a second one.
    discord.fail("GET", "/channels/123/messages?", Fault::MissingAccess);
    const auto done = refresh();
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.error(), "Missing access to read message history for panel lookup");
    EXPECT_EQ(count("POST", "/channels/123/messages"), 0u);
    EXPECT_EQ(stored_id(), "777");
}

// A refused body stays refused: the id is kept, Discord's reasons are logged, and the next refresh
// edits the same message again without searching for it.
TEST_F(DiscordPanelUpkeep, ARejectedEditIsLoggedWithDiscordsReasonsAndKeepsTheId) {
    LogCapture log("services::discord::panel");
    // Placing the bot's own message and storing its id by hand starts the test with a known panel,
    // so any search or post counted later would be the upkeep's mistake.
    const std::string id = discord.add_message("123", panel_message(), discord.bot_user_id);
    router.run("UPDATE discord_settings SET panel_message_id = '" + id + "'");
    discord.fail("PATCH", "/channels/123/messages/", Fault::InvalidFormBody, 1);
    // A refused edit does not make the refresh itself fail; it shows only in the log.
    ASSERT_TRUE(refresh().ok());
    EXPECT_EQ(stored_id(), id);
    EXPECT_TRUE(log.contains("[DISCORD] Failed to edit panel message " + id +
                             ": Invalid Form Body: content: Must be 2000 or fewer in length. (Discord code "
                             "50035, HTTP 400)"));
    EXPECT_FALSE(log.contains("Clearing stored panel message ID"));

    ASSERT_TRUE(refresh().ok());
    // The refused edit is counted too, so 2 means one refused and one accepted.
    EXPECT_EQ(count("PATCH", "/channels/123/messages/" + id), 2u);
    EXPECT_EQ(count("GET", "/channels/123/messages?limit=25"), 0u);
    EXPECT_EQ(count("POST", "/channels/123/messages"), 0u);
}

// Names longer than Discord takes: the panel is posted and edited all the same, every text cut to
// its limit (the stand-in refuses a body over any limit).
TEST_F(DiscordPanelUpkeep, LongNamesAreCutToDiscordsLimits) {
    testing::TempDir installs("discord-long-names");
    // Puts the values into the SQL text unescaped, so a name or uuid must not contain a single
    // quote. Each profile gets an install folder of its own with a server executable in it.
    const auto add_profile = [&](const std::string& uuid, const std::string& name) {
        const auto win64 = installs.path() / uuid / "ShooterGame" / "Binaries" / "Win64";
        std::filesystem::create_directories(win64);
        std::ofstream(win64 / "ArkAscendedServer.exe") << "exe";
        router.run("INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('" + uuid + "', '" +
                   name + "', '" + (installs.path() / uuid).string() + "', 't-" + uuid + "')");
    };
    std::string long_name;
    // 120 characters but 240 bytes, so a cut that counted bytes would give a different result. It
    // fits an embed field name of up to 256 characters and exceeds a menu label's 100.
    for (int i = 0; i < 120; ++i) long_name += "\u00e9";  // two bytes each
    add_profile("u-long", long_name);
    // Two dozen more of 250 characters: the embed's texts together would exceed its 6000.
    for (int i = 10; i < 34; ++i)
        add_profile("u-" + std::to_string(i), std::to_string(i) + std::string(248, 'x'));
    configure(Json{{"panel_nickname", std::string(300, 'n')}});

    ASSERT_TRUE(refresh().ok());
    ASSERT_TRUE(refresh().ok());
    EXPECT_EQ(discord.refused_fields(), std::vector<std::string>{});
    ASSERT_EQ(count("POST", "/channels/123/messages"), 1u);
    const std::string id = discord.messages("123").at(0)["id"];
    EXPECT_EQ(count("PATCH", "/channels/123/messages/" + id), 1u);

    // The edited panel as Discord holds it.
    const Json panel = discord.messages("123").at(0);
    const Json& embed = panel["embeds"][0];
    const std::string author = embed["author"]["name"];
    EXPECT_EQ(author.rfind("ARK Server Control Panel - nnn", 0), 0u);
    // The ellipsis is one character but three bytes in UTF-8, hence the last three bytes. It shows
    // that the 300-letter nickname was shortened visibly.
    EXPECT_EQ(author.substr(author.size() - 3), "\u2026");
    // Sorted last by name, and short enough to stay whole in the embed.
    EXPECT_EQ(embed["fields"].back()["name"], long_name);
    const Json& menu = panel["components"].back()["components"][0];
    // 99 letters and the ellipsis make exactly 100 characters, the limit of a label. The option's
    // value carries the uuid, so shortening the label does not affect which server is picked.
    std::string cut;
    for (int i = 0; i < 99; ++i) cut += "\u00e9";
    EXPECT_EQ(menu["options"].back()["label"], cut + "\u2026");
    EXPECT_EQ(menu["options"].back()["value"], "uuid:u-long");
}

TEST_F(DiscordPanelUpkeep, TimedOutRequestsNeverClearOrDouble) {
    const std::string id = discord.add_message("123", panel_message(), discord.bot_user_id);
    router.run("UPDATE discord_settings SET panel_message_id = '" + id + "'");
    // An edit without an answer may still have been carried out, so the refresh counts as done and
    // the id stays.
    discord.fail("PATCH", "/channels/123/messages/", Fault::Never, 1);
    EXPECT_TRUE(refresh().ok());
    EXPECT_EQ(stored_id(), id);

    // When the read goes unanswered the message may well exist. The refresh reports an error, but
    // it neither forgets the id nor posts a panel that could be a duplicate.
    discord.fail("GET", "/channels/123/messages/", Fault::Never, 1);
    const auto done = refresh();
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.error().rfind("Failed to verify panel message: ", 0), 0u) << done.error();
    EXPECT_EQ(stored_id(), id);
    EXPECT_EQ(count("POST", "/channels/123/messages"), 0u);
}

TEST_F(DiscordPanelUpkeep, StickyPanelMovesBelowANewerMessage) {
    configure(Json{{"sticky_panel", true}});
    const std::string old = discord.add_message("123", panel_message(), discord.bot_user_id);
    // A newer message from another user means the panel is no longer the last one in the channel,
    // which is what makes a sticky panel move.
    discord.add_message("123", Json{{"content", "hello"}}, "42");
    router.run("UPDATE discord_settings SET panel_message_id = '" + old + "'");
    ASSERT_TRUE(refresh().ok());
    EXPECT_EQ(count("DELETE", "/channels/123/messages/" + old), 1u);
    EXPECT_EQ(count("POST", "/channels/123/messages"), 1u);
    const std::string now = discord.messages("123").at(0)["id"];
    EXPECT_NE(now, old);
    EXPECT_EQ(stored_id(), now);
}

TEST_F(DiscordPanelUpkeep, TargetsThatAreNotSet) {
    // Zero parses as a number but is treated like a missing channel.
    configure(Json{{"channel_id", "0"}});
    EXPECT_EQ(refresh().error(), "Channel ID not set");
    // A usable channel id is given again, yet in thread mode the missing thread id still decides
    // the outcome.
    configure(Json{{"channel_id", "123"}, {"panel_mode", "forum_thread"}, {"forum_thread_id", nullptr}});
    EXPECT_EQ(refresh().error(), "Forum thread ID not set");
    for (const auto& r : discord.requests()) EXPECT_NE(r.method, "POST") << r.path;
}

TEST_F(DiscordPanelUpkeep, ForeignMessageWithThePanelNameIsNotThePanel) {
    LogCapture log("services::discord::panel");
    // It has the right name but another user as its sender, so the name alone is not enough. The
    // refresh treats the panel as missing, and because this is the first of four attempts nothing
    // is posted yet.
    const std::string foreign = discord.add_message("123", panel_message(), "42");
    router.run("UPDATE discord_settings SET panel_message_id = '" + foreign + "'");
    ASSERT_TRUE(refresh().ok());
    EXPECT_TRUE(
        log.contains("[DISCORD] Stored panel message " + foreign + " does not look like the control panel"));
    EXPECT_TRUE(log.contains("[DISCORD] Panel missing (attempt 1/4)"));
    EXPECT_EQ(count("POST", "/channels/123/messages"), 0u);
}

TEST(DiscordPanelPlayerCounts, AskedTogetherAndALateOneIsLeftOut) {
    std::vector<discord::PanelServer> servers(3);
    for (std::size_t i = 0; i < servers.size(); ++i) servers[i].profile.name = "s" + std::to_string(i);
    std::vector<discord::PanelServer*> online;
    // These pointers lead into `servers`, so that vector must not grow from here on.
    for (auto& s : servers) online.push_back(&s);
    // Each of the first two answers only once all three were asked: asked one after another, neither
    // would. The third answers after the build gave up on it; its state outlives the test's frame.
    struct Gate {
        std::mutex m;
        std::condition_variable cv;
        int asked = 0;
        bool release_late = false;
    };
    auto gate = std::make_shared<Gate>();
    // Captures the gate by shared pointer and by value, because the read for `s2` may still be
    // running when the test function has returned.
    auto read = [gate](const Profile& p) -> std::optional<std::uint32_t> {
        std::unique_lock l(gate->m);
        ++gate->asked;
        // Wakes the readers that arrived earlier, so they can check again whether all three have
        // been asked.
        gate->cv.notify_all();
        if (p.name == "s2") {
            gate->cv.wait(l, [&] { return gate->release_late; });
            return 9;
        }
        // The 5 seconds only keep a reader from hanging if the others never come. They exceed the
        // 1500 ms given to the whole call, so reads made one after another would run out of time
        // and leave their counts empty.
        gate->cv.wait_for(l, std::chrono::seconds(5), [&] { return gate->asked >= 3; });
        return p.name == "s0" ? 0u : 4u;
    };
    block_on(discord::read_player_counts(online, read, milliseconds(1500)));
    // An answer of zero players is kept as 0, distinct from the empty value of a server that did
    // not answer in time.
    EXPECT_EQ(servers[0].players, 0u);
    EXPECT_EQ(servers[1].players, 4u);
    EXPECT_EQ(servers[2].players, std::nullopt);
    {
        // Set under the lock so that the waiting reader cannot miss the change between its check
        // and its sleep. Without this release it would wait forever, as its wait has no time
        // limit.
        std::lock_guard l(gate->m);
        gate->release_late = true;
    }
    gate->cv.notify_all();
}

}  // namespace
}  // namespace vam::test
