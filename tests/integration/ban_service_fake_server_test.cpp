// The ban service against two real fake game servers: queued commands go out once old enough to
// servers that are Online and answer, failures are retried up to the limit, banned players listed by
// a server are kicked at most once a minute, and timed bans end. The service's clock is the test's;
// passes are driven one at a time.
#include <gtest/gtest.h>

#include <algorithm>

#include "../support/database_fixture.hpp"
#include "../support/eventually.hpp"
#include "commands/rcon_commands.hpp"
#include "database/ban_management.hpp"
#include "rcon_fixture.hpp"
#include "services/ban_service.hpp"

namespace vam::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Ids of this length, 32 characters, are what the player listing accepts: the ListedPlayers test
// below drops one of 31.
const std::string kFakeEosId = "0123456789abcdef0123456789abcdef";
// Fixed base in Unix seconds for queue rows, bans and the service clock. A row queued at T0 and a
// pass at T0 + 19 give an age of exactly 19 s, so limits can be tested to the second.
constexpr std::int64_t T0 = 1'700'000'000;

class BanServiceTest : public RconFixture {
  protected:
    // Builds the service on the real database and real fake servers, replacing only clock,
    // printing and status lookup. Both profiles exist before the service does, and A alone is
    // marked Online at the end; B stays unknown to the lookup until a test calls set_online.
    void SetUp() override {
        RconFixture::SetUp();
        // Bob has a whole id and can be kicked; "abc" is too short to count as a player, so its
        // line must be ignored.
        a.write_control(
            {{"players", {{{"name", "Bob"}, {"id", kFakeEosId}}, {{"name", "Short"}, {"id", "abc"}}}}});
        a.start();
        b.start();
        add_profile("uuid-a", "A", a.install_path(), "track-a");
        add_profile("uuid-b", "B", b.install_path(), "track-b");
        auto manager = database::DatabaseManager::create(db_path());
        ASSERT_TRUE(manager.ok()) << manager.error();
        db_manager = *manager;
        db_manager->start_write_queue();
        // Keyed by tracking id, not by profile uuid. An unregistered server gives nullopt rather
        // than a stopped state, which is how B starts out. The lock is needed because the service
        // may ask from another thread while a test changes the map.
        auto lookup = [this](const std::string& id) -> std::optional<ServerStatus> {
            std::lock_guard l(m);
            auto it = statuses.find(id);
            if (it == statuses.end()) return std::nullopt;
            return it->second;
        };
        // Connectivity gets a database connection of its own, so its queries do not wait on the
        // lock that sql() and enqueue() take on the fixture's connection.
        connectivity = std::make_shared<RconConnectivityService>(open_second_connection(), lookup, markers,
                                                                 std::make_shared<RconPool>(),
                                                                 std::make_shared<ConfigCache>(), app);
        service = std::make_shared<BanService>(app, db_manager, markers, lookup, connectivity,
                                               std::make_shared<commands::RconCommandConsole>(app));
        // The service reads its time through `now`, so storing a new value moves its clock at
        // once, without sleeping.
        service->clock = Clock::seconds([this] { return now.load(); });
        service->print_out = [this](std::string_view l) { note(out_lines, l); };
        service->print_err = [this](std::string_view l) { note(err_lines, l); };
        for (const char* e : {"ban_command_executed", "banned_player_kicked", "expired_bans_cleaned"})
            capture(e);
        set_online("uuid-a", "track-a");
    }
    // Switching the flag off lets a loop begun by start() finish. The hooks hold `this`, so the
    // last wait keeps the fixture alive until no one else shares the service; a count of 0 also
    // passes, for a SetUp that stopped before creating it.
    void TearDown() override {
        (void)markers.set_ban_service_running(false);
        RconFixture::TearDown();
        EXPECT_TRUE(eventually([&] { return service.use_count() <= 1; }, 30s));
    }

    // Makes a server eligible for a pass, which takes two things: an Online status in the map and
    // a successful connectivity check. The status goes first because the check reads it through
    // the lookup.
    void set_online(const std::string& uuid, const std::string& tracking_id) {
        {
            // Held for this block only: the lookup locks the same non-recursive mutex, so keeping
            // it during the check below would deadlock.
            std::lock_guard l(m);
            statuses[tracking_id] = ServerStatus::Online;
        }
        ASSERT_TRUE(connectivity->check_server(uuid).ok());
        ASSERT_EQ(connectivity->get_status(uuid), std::optional<bool>(true));
    }
    void note(std::vector<std::string>& to, std::string_view line) {
        std::lock_guard l(m);
        to.emplace_back(line);
    }
    std::vector<std::string> lines(const std::vector<std::string>& of) {
        std::lock_guard l(m);
        return of;
    }
    // Rows come back as text, columns joined by "|", rows by a newline and nulls as NULL, so a
    // whole result can be compared with one string.
    std::string sql(const std::string& q) {
        auto g = db->lock();
        return test::query_rows(**g, q);
    }
    // Returns the new row's id, which tests use to find that row later. The result is dereferenced
    // unchecked, so the insert must succeed.
    std::int64_t enqueue(const std::string& server, const std::string& type, std::int64_t at = T0) {
        auto g = db->lock();
        return *database::enqueue_ban_command(**g, kFakeEosId, server, type, at);
    }
    // `until` and `permanent` are independent: nullopt with false makes an open-ended ban that is
    // neither timed nor permanent. `scope` is either "all" or a JSON array of server uuids as
    // text.
    void ban(std::optional<std::int64_t> until, bool permanent, const std::string& scope) {
        auto g = db->lock();
        ASSERT_TRUE(
            database::create_ban(**g, "Bob", kFakeEosId, std::string("griefing"), until, permanent, scope, T0)
                .ok());
    }
    // The clock is set before the pass, and block_on returns only when the pass is over, so its
    // effects can be checked on the next line without waiting.
    void pass_at(std::int64_t t) {
        now = t;
        block_on(service->run_pass());
    }
    // Compares whole commands, so "BanPlayer" with an id does not count an "UnbanPlayer" with the
    // same id.
    static std::size_t count(const FakeArkServer& s, const std::string& command) {
        auto c = s.commands();
        return std::count(c.begin(), c.end(), command);
    }

    FakeArkServer a{"ban-a"}, b{"ban-b"};
    MarkerManager markers;
    std::shared_ptr<database::DatabaseManager> db_manager;
    std::shared_ptr<RconConnectivityService> connectivity;
    // The members declared below are destroyed before this one, though its hooks use them;
    // TearDown therefore has to see the service idle first.
    std::shared_ptr<BanService> service;
    std::mutex m;
    std::map<std::string, ServerStatus> statuses;
    // Atomic because tests write it while the service's loop may be reading it.
    std::atomic<std::int64_t> now{T0};
    std::vector<std::string> out_lines, err_lines;
};

TEST_F(BanServiceTest, AQueuedBanGoesOutOnceOldEnoughAndWaitsForItsServer) {
    const auto to_a = enqueue("uuid-a", "ban");
    const auto to_b = enqueue("uuid-b", "ban");  // B is not registered as Online yet
    // Age 19 s is one short of the 20 s a row must reach; the pass at T0 + 20 sends it.
    pass_at(T0 + 19);
    EXPECT_EQ(count(a, "BanPlayer " + kFakeEosId), 0u);
    pass_at(T0 + 20);
    EXPECT_EQ(count(a, "BanPlayer " + kFakeEosId), 1u);
    // B's row keeps retry_count 0: waiting for a server is not a failed attempt and uses up no
    // retry.
    EXPECT_EQ(sql("SELECT id, status, error_message, retry_count FROM ban_queue ORDER BY id"),
              std::to_string(to_a) + "|completed|NULL|0\n" + std::to_string(to_b) + "|pending|NULL|0");
    EXPECT_EQ(event_texts("ban_command_executed"),
              std::vector<std::string>{R"({"command":"BanPlayer )" + kFakeEosId + R"(","eosid":")" +
                                       kFakeEosId + R"(","server_uuid":"uuid-a","success":true})"});
    EXPECT_EQ(lines(out_lines),
              std::vector<std::string>{"Executed ban command for server A: BanPlayer " + kFakeEosId});
    // The exchange is in the server's game log.
    EXPECT_FALSE(
        rows("profile_uuid = 'uuid-a' AND log_content = 'COMMAND: BanPlayer " + kFakeEosId + "'").empty());

    pass_at(T0 + 40);
    EXPECT_EQ(count(b, "BanPlayer " + kFakeEosId), 0u);
    set_online("uuid-b", "track-b");
    pass_at(T0 + 55);
    EXPECT_EQ(count(b, "BanPlayer " + kFakeEosId), 1u);
    EXPECT_EQ(count(a, "BanPlayer " + kFakeEosId), 1u);  // completed rows are never sent again
    // Completed rows go an hour after they were queued, not before.
    pass_at(T0 + 3600);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM ban_queue"), "2");
    // Both rows were queued at T0, so at age 3600 they stay and at 3601 they go. B's row was sent
    // 55 s later than it was queued, yet leaves at the same moment.
    pass_at(T0 + 3601);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM ban_queue"), "0");
}

TEST_F(BanServiceTest, ARefusedCommandIsRetriedThreeTimesThenFails) {
    a.write_control({{"rcon_fail_commands", {"BanPlayer"}}});
    // Without a good check A would be passed over, its retry count would not move and the test
    // would prove nothing about refusals.
    ASSERT_TRUE(connectivity->check_server("uuid-a").ok());  // the ping still answers
    enqueue("uuid-a", "ban");
    std::vector<std::string> seen;
    for (int i = 1; i <= 4; ++i) {
        // Passes at T0 + 20, 40, 60 and 80. Each failure adds one to retry_count; at 1, 2 and 3
        // the row returns to pending, at 4 it is failed.
        pass_at(T0 + 20 * i);
        seen.push_back(sql("SELECT status, retry_count, error_message IS NOT NULL FROM ban_queue"));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"pending|1|1", "pending|2|1", "pending|3|1", "failed|4|1"}));
    EXPECT_EQ(count(a, "BanPlayer " + kFakeEosId), 4u);
    pass_at(T0 + 100);
    EXPECT_EQ(count(a, "BanPlayer " + kFakeEosId), 4u);
    const auto errs = lines(err_lines);
    ASSERT_EQ(errs.size(), 4u);
    EXPECT_EQ(errs[0].rfind("Failed to execute ban command: ", 0), 0u) << errs[0];
    // The row stores a single error text, so it is compared with the last of the four printed
    // lines.
    EXPECT_EQ(sql("SELECT 'Failed to execute ban command: ' || error_message FROM ban_queue"), errs[3]);
    EXPECT_TRUE(event_texts("ban_command_executed").empty());
}

TEST_F(BanServiceTest, StartRequeuesInterruptedRowsAndRefusesASecondStart) {
    const auto interrupted = enqueue("uuid-a", "unban");
    // Command types are case-sensitive: "Ban" is not "ban", so this row must end as failed without
    // anything reaching the server.
    const auto odd = enqueue("uuid-a", "Ban");
    // Imitates a run that ended after claiming the row. A pass takes pending rows, so start() has
    // to put it back first.
    exec("UPDATE ban_queue SET status = 'executing' WHERE id = " + std::to_string(interrupted));
    // Set before start() so that both rows are already 30 s old, past the 20 s limit, at the first
    // pass.
    now = T0 + 30;
    // Later passes find nothing more to do (the clock stands still); a short period lets the loop
    // see the flag go off soon.
    service->period = 50ms;
    ASSERT_TRUE(block_on(service->start()).ok());
    ASSERT_TRUE(eventually([&] { return count(a, "UnbanPlayer " + kFakeEosId) == 1; }, 30s));
    ASSERT_TRUE(eventually(
        [&] { return sql("SELECT status FROM ban_queue WHERE id = " + std::to_string(odd)) == "failed"; },
        30s));
    EXPECT_EQ(sql("SELECT error_message FROM ban_queue WHERE id = " + std::to_string(odd)),
              "Unknown command type: Ban");
    EXPECT_EQ(count(a, "Ban " + kFakeEosId), 0u);
    // The running flag in `markers`, set by the first start, is still on, so the second is turned
    // away.
    auto again = block_on(service->start());
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error(), "Ban service is already running");
    // The loop ends at its next look at the flag.
    (void)markers.set_ban_service_running(false);
}

TEST_F(BanServiceTest, BannedPlayersListedOnAServerAreKickedAtMostOnceAMinute) {
    // No active ban: nobody is asked for their players.
    pass_at(T0);
    EXPECT_EQ(count(a, "ListPlayers"), 0u);

    // A list ban whose one uuid merely contains A's uuid kicks nobody.
    ban(std::nullopt, true, R"(["xuuid-ax"])");
    pass_at(T0 + 1);
    // Any active ban is enough to have Online servers asked for their players; whether it covers A
    // is decided afterwards.
    EXPECT_EQ(count(a, "ListPlayers"), 1u);
    EXPECT_EQ(count(a, "kickplayer " + kFakeEosId), 0u);

    // Neither permanent nor timed: it holds, so the player is kicked.
    ban(std::nullopt, false, "all");
    pass_at(T0 + 100);
    EXPECT_EQ(count(a, "kickplayer " + kFakeEosId), 1u);
    EXPECT_EQ(event_texts("banned_player_kicked"),
              std::vector<std::string>{R"({"ban_reason":"griefing","eosid":")" + kFakeEosId +
                                       R"(","player_name":"Bob","server_uuid":"uuid-a"})"});
    EXPECT_EQ(lines(out_lines).back(), "Kicked banned player Bob from server A");
    // 59 s after the kick at T0 + 100 is too soon; at T0 + 160 the full 60 s have passed and Bob
    // is kicked again.
    pass_at(T0 + 159);
    EXPECT_EQ(count(a, "kickplayer " + kFakeEosId), 1u);
    pass_at(T0 + 160);
    EXPECT_EQ(count(a, "kickplayer " + kFakeEosId), 2u);
    // The short id "abc" is no player; B lists nobody.
    EXPECT_EQ(count(a, "kickplayer abc"), 0u);
}

TEST_F(BanServiceTest, TimedBansEndAndOpenEndedOnesStay) {
    // Scoped to B, which is not Online: ending a ban does not depend on its server running.
    ban(T0 + 5, false, R"(["uuid-b"])");
    {
        auto g = db->lock();
        ASSERT_TRUE(
            database::create_ban(**g, "Ann", "ann", std::nullopt, std::nullopt, false, "all", T0).ok());
    }
    pass_at(T0 + 4);
    EXPECT_TRUE(event_texts("expired_bans_cleaned").empty());
    // A ban is over in the very second it names: T0 + 4 still holds, T0 + 5 does not.
    pass_at(T0 + 5);
    EXPECT_EQ(event_texts("expired_bans_cleaned"), std::vector<std::string>{R"({"count":1})"});
    EXPECT_NE(std::find(out_lines.begin(), out_lines.end(), "Cleaned up 1 expired bans"), out_lines.end());
    EXPECT_EQ(sql("SELECT eosid, is_active FROM banned_players ORDER BY id"), kFakeEosId + "|0\nann|1");
}

TEST(ListedPlayers, NumberedAndPlainLinesGivePlayersWithWholeIds) {
    const std::string id = "0123456789abcdef0123456789abcdef";
    // Only the leading number is cut off, so "1. A. B. Name" keeps the dots in its name. A "\r"
    // before the line end is dropped, and lines with a 31-character id or no comma are left out.
    const auto players =
        parse_listed_players("0. Some Name, " + id + "\r\nPlain, " + id + "\n1. A. B. Name, " + id +
                             "\n2. Short, " + id.substr(1) + "\nNo comma\n");
    EXPECT_EQ(players, (std::vector<ListedPlayer>{{"Some Name", id}, {"Plain", id}, {"A. B. Name", id}}));
    EXPECT_TRUE(parse_listed_players("No Players Connected").empty());
}

}  // namespace
}  // namespace vam::testing
