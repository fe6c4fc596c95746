#include "rcon_fixture.hpp"

namespace vam {
namespace {

constexpr const char* kA = "aaaa";
constexpr const char* kB = "bbbb";

class GameLogCommands : public testing::RconFixture {
  protected:
    void SetUp() override {
        RconFixture::SetUp();
        add_profile(kA, "A", "/srv/a", "0a");
        add_profile(kB, "B", "/srv/b", "0b");
        now = std::chrono::duration_cast<std::chrono::seconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
        // Rows of both servers: ages in days 0, 3, 10 for A; 10 for B, of different types and sources.
        insert(kA, "fresh", "game_log", "GetGameLog", now);
        insert(kA, "COMMAND: SaveWorld", "command", "Manual", now - 3 * 86400);
        insert(kA, "old join", "player_join", "GetChat", now - 10 * 86400);
        insert(kB, "old B", "game_log", "GetGameLog", now - 10 * 86400);
    }
    void insert(const char* uuid, const char* content, const char* type, const char* source,
                std::int64_t ts) {
        auto g = db->lock();
        ASSERT_TRUE(
            (*g)->execute(
                    "INSERT INTO rcon_game_logs (profile_uuid, log_content, log_type, source, timestamp, "
                    "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?5)",
                    uuid, content, type, source, ts)
                .ok());
    }
    std::vector<std::string> contents(const Json& reply) {
        std::vector<std::string> out;
        for (const auto& r : reply["data"]) out.push_back(r["log_content"].get<std::string>());
        return out;
    }
    std::int64_t now = 0;
};

TEST_F(GameLogCommands, QueriesFilterAndPageNewestFirst) {
    auto a = call_ok("get_rcon_game_logs", {{"profileUuid", kA}});
    EXPECT_EQ(a["success"], true);
    EXPECT_EQ(a["message"], "Successfully retrieved game logs");
    EXPECT_EQ(contents(a), (std::vector<std::string>{"fresh", "COMMAND: SaveWorld", "old join"}));
    EXPECT_EQ(body_ok("get_rcon_game_logs", {{"profileUuid", kA}, {"limit", 1}}),
              "{\"success\":true,\"data\":[{\"id\":1,\"profile_uuid\":\"aaaa\",\"log_content\":\"fresh\","
              "\"log_type\":\"game_log\",\"source\":\"GetGameLog\",\"timestamp\":" +
                  std::to_string(now) + ",\"created_at\":" + std::to_string(now) +
                  "}],\"message\":\"Successfully retrieved game logs\"}");

    EXPECT_EQ(contents(call_ok("get_rcon_game_logs", Json::object())).size(), 4u);
    EXPECT_EQ(contents(call_ok("get_rcon_game_logs", {{"logType", "player_join"}})),
              std::vector<std::string>{"old join"});
    auto second = now - 3 * 86400;
    EXPECT_EQ(contents(call_ok("get_rcon_game_logs", {{"startTimestamp", second}, {"endTimestamp", second}})),
              std::vector<std::string>{"COMMAND: SaveWorld"});
    EXPECT_EQ(contents(call_ok("get_rcon_game_logs", {{"profileUuid", kA}, {"limit", 1}, {"offset", 1}})),
              std::vector<std::string>{"COMMAND: SaveWorld"});
    // An offset without a limit pages from there to the end.
    EXPECT_EQ(contents(call_ok("get_rcon_game_logs", {{"profileUuid", kA}, {"offset", 1}})),
              (std::vector<std::string>{"COMMAND: SaveWorld", "old join"}));
    EXPECT_EQ(body_ok("get_rcon_game_logs", {{"limit", 0}}),
              R"({"success":true,"data":[],"message":"Successfully retrieved game logs"})");
    EXPECT_EQ(call_ok("get_rcon_game_logs", {{"profileUuid", ""}})["data"], Json::array());
    EXPECT_FALSE(call("get_rcon_game_logs", {{"limit", -1}}).ok);
    EXPECT_FALSE(call("get_rcon_game_logs", {{"startTimestamp", 1.5}}).ok);
}

TEST_F(GameLogCommands, CountsAndDeletions) {
    EXPECT_EQ(call_ok("count_game_logs_for_deletion", {{"profileUuid", kA}}), 3);
    EXPECT_EQ(call_ok("count_game_logs_for_deletion", {{"profileUuid", kA}, {"days", 7}}), 1);
    EXPECT_EQ(call_ok("count_game_logs_for_deletion", {{"profileUuid", kA}, {"days", nullptr}}), 3);

    EXPECT_EQ(
        body_ok("clear_old_game_logs_for_server", {{"profileUuid", kA}, {"days", 7}}),
        R"({"success":true,"data":null,"message":"Successfully deleted 1 old log entries for server"})");
    EXPECT_EQ(call_ok("clear_old_game_logs", {{"days", 1}})["message"],
              "Successfully deleted 2 old log entries");
    EXPECT_EQ(call_ok("clear_server_game_logs", {{"profileUuid", kA}})["message"],
              "Successfully deleted 1 log entries for server");
    EXPECT_EQ(call_ok("clear_server_game_logs", {{"profileUuid", kA}})["message"],
              "Successfully deleted 0 log entries for server");
    EXPECT_TRUE(rows().empty());
    EXPECT_FALSE(call("clear_old_game_logs", {{"days", 4294967296}}).ok);
}

TEST_F(GameLogCommands, DatabaseFailuresAreReportedInTheReplyOrAsLockErrors) {
    exec("DROP TABLE rcon_game_logs");
    auto q = call_ok("get_rcon_game_logs", Json::object());
    EXPECT_EQ(q["success"], false);
    EXPECT_EQ(q["data"], nullptr);
    EXPECT_EQ(q["message"], "Failed to retrieve game logs: no such table: rcon_game_logs");
    EXPECT_EQ(call_ok("clear_server_game_logs", {{"profileUuid", kA}})["message"],
              "Failed to delete server logs: no such table: rcon_game_logs");
    auto count = call("count_game_logs_for_deletion", {{"profileUuid", kA}});
    EXPECT_FALSE(count.ok);
    EXPECT_EQ(count.body, "\"Database query error: no such table: rcon_game_logs\"");

    db->poison_for_test();
    auto locked = call("clear_old_game_logs", {{"days", 1}});
    EXPECT_FALSE(locked.ok);
    EXPECT_EQ(locked.body, "\"Database lock error: " + std::string(kPoisonedLock) + "\"");
}

}  // namespace
}  // namespace vam
