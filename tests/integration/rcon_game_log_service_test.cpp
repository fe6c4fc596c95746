#include <atomic>

#include "rcon_fixture.hpp"
#include "services/rcon_game_log_service.hpp"

namespace vam {
namespace {

using namespace std::chrono_literals;
using testing::FakeArkServer;

constexpr const char* kGameLogUuid = "aaaaaaaa-0000-0000-0000-000000000001";
constexpr const char* kGameLogTracking = "00000000000000000000000000000001";

class GameLogPoller : public testing::RconFixture {
  protected:
    void SetUp() override {
        RconFixture::SetUp();
        add_profile(kGameLogUuid, "Island", server.install_path(), kGameLogTracking);
        capture("rcon-game-log");
        service = std::make_shared<RconGameLogService>(
            app, open_second_connection(),
            [this](const std::string& id) -> std::optional<ServerStatus> {
                if (id != kGameLogTracking) return std::nullopt;
                return status.load();
            },
            markers, std::make_shared<RconPool>(), std::make_shared<ConfigCache>());
    }
    FakeArkServer server;
    MarkerManager markers;
    std::atomic<ServerStatus> status{ServerStatus::Online};
    std::shared_ptr<RconGameLogService> service;
};

TEST_F(GameLogPoller, StoresANewLineOnceWithItsTypeAndPushesIt) {
    server.write_control({{"responses", {{"GetGameLog", "2024.01.15_12.34.56: Bob joined this ARK!\r\n"}}}});
    server.start();
    block_on(service->run_pass());
    block_on(service->run_pass());  // the game repeats the line: it is a duplicate now

    auto r = rows();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].log_content, "2024.01.15_12.34.56: Bob joined this ARK!");
    EXPECT_EQ(r[0].log_type, "player_join");
    EXPECT_EQ(r[0].source, "GetGameLog");
    EXPECT_GE(r[0].created_at, r[0].timestamp);

    auto ev = events("rcon-game-log");
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(event_texts("rcon-game-log")[0],
              "{\"profile_uuid\":\"" + std::string(kGameLogUuid) +
                  "\",\"profile_name\":\"Island\",\"log_content\":\"2024.01.15_12.34.56: Bob joined "
                  "this ARK!\",\"log_type\":\"player_join\",\"timestamp\":" +
                  std::to_string(r[0].timestamp) + "}");
    EXPECT_TRUE(service->is_polling_active(kGameLogUuid));
    EXPECT_EQ(server.commands(), (std::vector<std::string>{"GetGameLog", "GetGameLog"}));
}

TEST_F(GameLogPoller, FallsBackToChatAndFiltersEmptyReplies) {
    server.write_control({{"chat", {"Alice: hi", "Alice: hi"}}});
    server.start();
    block_on(service->run_pass());  // GetGameLog has nothing new, so GetChat is asked
    auto r = rows();
    ASSERT_EQ(r.size(), 1u);  // the same line twice in one reply is stored once
    EXPECT_EQ(r[0].source, "GetChat");
    EXPECT_EQ(r[0].log_type, "game_log");
    EXPECT_EQ(r[0].log_content.substr(19), ": Alice: hi");

    // "No response" is no empty reply for GetChat: it is a line.
    server.write_control({{"responses", {{"GetChat", "No response"}}}});
    block_on(service->run_pass());
    block_on(service->run_pass());
    EXPECT_EQ(rows("log_content = 'No response'").size(), 1u);
    EXPECT_EQ(server.commands(), (std::vector<std::string>{"GetGameLog", "GetChat", "GetGameLog", "GetChat",
                                                           "GetGameLog", "GetChat"}));
}

TEST_F(GameLogPoller, OnlyOnlineServersArePolledAndLeavingOnlineForgetsTheLines) {
    server.write_control({{"responses", {{"GetGameLog", "World saved"}}}});
    server.start();
    block_on(service->run_pass());
    EXPECT_EQ(rows().size(), 1u);

    for (auto s :
         {ServerStatus::Offline, ServerStatus::Starting, ServerStatus::Stopping, ServerStatus::Updating}) {
        status = s;
        block_on(service->run_pass());
        EXPECT_FALSE(service->is_polling_active(kGameLogUuid));
    }
    EXPECT_EQ(server.commands().size(), 1u);  // nothing contacted while not Online

    status = ServerStatus::Online;
    block_on(service->run_pass());  // the duplicate memory was dropped: the line is stored again
    EXPECT_EQ(rows().size(), 2u);
    EXPECT_TRUE(service->is_polling_active(kGameLogUuid));
}

TEST_F(GameLogPoller, ALineWhoseInsertFailedIsStoredWhenItComesAgain) {
    server.write_control({{"responses", {{"GetGameLog", "Bob tamed a Rex"}}}});
    server.start();
    exec(
        "CREATE TRIGGER refuse BEFORE INSERT ON rcon_game_logs BEGIN SELECT RAISE(ABORT, 'disk says no'); "
        "END");
    block_on(service->run_pass());
    EXPECT_TRUE(rows().empty());
    EXPECT_TRUE(events("rcon-game-log").empty());
    exec("DROP TRIGGER refuse");
    block_on(service->run_pass());
    auto r = rows();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].log_type, "tame");
    EXPECT_EQ(events("rcon-game-log").size(), 1u);
}

TEST_F(GameLogPoller, UnreachableServerCostsTwoFailedCommandsAndStoresNothing) {
    block_on(service->run_pass());  // no server listening
    EXPECT_TRUE(rows().empty());
    EXPECT_TRUE(service->is_polling_active(kGameLogUuid));
}

TEST_F(GameLogPoller, StartsOnceAndTheLoopPolls) {
    server.write_control({{"game_log", {"Bob left this ARK!"}}});
    server.start();
    service->period = 200ms;
    capture("rcon_game_log_service_started");
    ASSERT_TRUE(service->start().ok());
    auto again = service->start();
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error(), "RCON game log service is already running");
    EXPECT_EQ(events("rcon_game_log_service_started").size(), 1u);

    testing::eventually([&] { return !rows().empty(); }, 10s);
    auto r = rows();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].log_type, "player_leave");
    ASSERT_TRUE(markers.set_rcon_game_log_running(false).ok());  // lets the loop end
    std::this_thread::sleep_for(400ms);
}

TEST_F(GameLogPoller, PollingStatusCommand) {
    state->manage<RconGameLogService>(service);
    EXPECT_EQ(call_ok("is_game_log_polling_active", {{"profileUuid", kGameLogUuid}}), false);
    block_on(service->run_pass());
    EXPECT_EQ(call_ok("is_game_log_polling_active", {{"profileUuid", kGameLogUuid}}), true);
    EXPECT_EQ(call_ok("is_game_log_polling_active", {{"profileUuid", "unknown"}}), false);
}

TEST(GameLogLines, SplittingKeysAndClasses) {
    GameLogLines lines("a\r\nb\n\n  \nServer received, ok\nhas no response here\nNo response\n");
    std::vector<std::string> got;
    while (auto l = lines.next()) got.push_back(*l);
    EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "No response"}));
    GameLogLines empty("\n\n");
    EXPECT_FALSE(empty.next());

    auto split = split_log_timestamp("2024.01.15_12.34.56:  World saved ");
    ASSERT_TRUE(split.timestamp);
    EXPECT_EQ(*split.timestamp, "2024.01.15_12.34.56");
    EXPECT_EQ(split.message, "World saved");
    EXPECT_FALSE(split_log_timestamp("012345678901234: x").timestamp);            // colon at byte 15
    EXPECT_FALSE(split_log_timestamp("2024.01.15_12.34.56.78901: x").timestamp);  // at byte 25
    EXPECT_FALSE(split_log_timestamp("2024-01-15 12-34-56: x").timestamp);        // no "." nor "_"

    // Keys: SipHash-1-3 (zero key) of message, 0xFF, timestamp, 0xFF.
    EXPECT_EQ(game_log_line_key("Bob joined this ARK!"), 0x56bad8794135ee86ULL);
    EXPECT_EQ(game_log_line_key("2024.01.15_12.34.56: World saved"), 0x04d56f5a1d0a583cULL);
    EXPECT_NE(game_log_line_key("2024.01.15_12.34.56: World saved"),
              game_log_line_key("2024.01.15_12.34.57: World saved"));

    struct Case {
        const char* line;
        const char* type;
    } cases[] = {
        {"Bob was killed!", "player_death"},
        {"Dodo - Lvl 12 (Dodo) was killed by Rex - Lvl 30 (Rex)!", "dino_death"},
        {"Bob was killed by Rex - Lvl 30 (Rex)!", "player_death"},
        {"Bob was killed", "game_log"},  // a kill line ends with "!"
        {"Bob was killed by Rex - Lvl 30 (Rex)", "game_log"},
        {"Bob was killed by Alpha Tribe", "tribe"},
        {"<RichColor Color=\"1, 0, 0, 1\">Bob was killed!</>", "game_log"},
        {"Your Dodo was killed!", "game_log"},
        {"Tribemember Bob was killed!", "tribe"},
        {"Bob tamed a Rex", "tame"},
        {"Bob joined this ARK!", "player_join"},
        {"Bob left this ARK!", "player_leave"},
        {"Bob disconnected", "player_leave"},
        {"Bob connected", "player_join"},
        {"Bob joined tribe Alpha", "tribe"},
        {"World saved", "game_log"},
        {"Bob joined this AR\u212A!", "player_join"},  // the Kelvin sign lower-cases to "k"
    };
    for (const auto& c : cases) EXPECT_EQ(classify_game_log_line(c.line), c.type) << c.line;
}

TEST(GameLogLines, WindowKeepsTheLastTwoHundredKeys) {
    SeenLineWindow w;
    for (std::uint64_t k = 0; k < 201; ++k) w.insert(k);
    EXPECT_EQ(w.size(), 200u);
    EXPECT_FALSE(w.contains(0));
    EXPECT_TRUE(w.contains(1));
    EXPECT_TRUE(w.contains(200));
    w.insert(5);  // already there: nothing moves
    EXPECT_TRUE(w.contains(1));
}

}  // namespace
}  // namespace vam
