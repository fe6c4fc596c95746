// The ban tables: renewing a ban by player and scope, which bans hold for a server at a time, and
// the queue rows' moves.
#include <gtest/gtest.h>

#include "../support/database_fixture.hpp"
#include "database/ban_management.hpp"

namespace vam {
namespace {

using namespace database;
using test::query_rows;

constexpr std::int64_t T = 1'700'000'000;

struct BanTables : ::testing::Test {
    test::Db db;
    Connection& c = db.conn;
    std::int64_t ban(const std::string& eosid, std::optional<std::int64_t> until, bool permanent,
                     const std::string& scope, std::int64_t at = T, std::string name = "Bob") {
        auto id = create_ban(c, name, eosid, std::string("why"), until, permanent, scope, at);
        EXPECT_TRUE(id.ok()) << id.error();
        return id.value_or(-1);
    }
    std::optional<std::int64_t> holding(const std::string& eosid, const std::string& server,
                                        std::int64_t now) {
        auto b = get_player_ban(c, eosid, server, now);
        EXPECT_TRUE(b.ok()) << b.error();
        auto counted = is_player_banned(c, eosid, server, now);
        EXPECT_TRUE(counted.ok());
        // Both queries decide alike.
        EXPECT_EQ(counted.value_or(false), b.ok() && b->has_value()) << eosid << " " << server << " " << now;
        // So does the lookup of a list on one statement, whatever came before the player in it.
        auto listed = get_player_bans(c, {eosid, "nobody", eosid}, server, now);
        EXPECT_TRUE(listed.ok()) << listed.error();
        if (b.ok() && listed.ok()) {
            EXPECT_EQ(*listed, (std::vector<std::optional<BannedPlayer>>{*b, std::nullopt, *b}))
                << eosid << " " << server << " " << now;
        }
        if (!b.ok() || !*b) return std::nullopt;
        return (*b)->id;
    }
};

TEST_F(BanTables, BanningAgainWithTheSameScopeRenewsTheRowEvenAfterAnUnban) {
    const auto id = ban("e1", T + 60, false, "all", T);
    ASSERT_TRUE(deactivate_ban(c, "e1", "all").ok());
    auto again = create_ban(c, "Other name", "e1", std::nullopt, std::nullopt, true, "all", T + 5);
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(*again, id);
    EXPECT_EQ(
        query_rows(c,
                   "SELECT id, player_name, ban_reason, banned_at, banned_until, is_permanent, banned_by, "
                   "is_active FROM banned_players"),
        std::to_string(id) + "|Bob|NULL|" + std::to_string(T + 5) + "|NULL|1|user|1");
    // The same servers in another order are another ban.
    EXPECT_NE(ban("e1", std::nullopt, true, R"(["b","a"])"), ban("e1", std::nullopt, true, R"(["a","b"])"));
}

TEST_F(BanTables, WhichBansHoldForAServer) {
    const auto timed = ban("timed", T + 100, false, R"(["srv-a"])");
    const auto open = ban("open", std::nullopt, false, "all");  // neither permanent nor timed
    const auto forever = ban("forever", T - 5, true, R"(["srv-a","srv-b"])");
    ban("lifted", std::nullopt, true, "all");
    ASSERT_TRUE(deactivate_ban(c, "lifted", "all").ok());

    EXPECT_EQ(holding("timed", "srv-a", T + 99), timed);
    EXPECT_EQ(holding("timed", "srv-a", T + 100), std::nullopt);  // ends when now reaches its end
    EXPECT_EQ(holding("timed", "srv-b", T), std::nullopt);
    EXPECT_EQ(holding("open", "anything", T + 1'000'000), open);
    EXPECT_EQ(holding("forever", "srv-b", T + 1'000'000), forever);
    EXPECT_EQ(holding("lifted", "srv-a", T), std::nullopt);
    // The lookup matches the scope as a substring; the service checks the list exactly.
    EXPECT_EQ(holding("timed", "rv-a", T), timed);

    // Of two holding bans the later one is returned.
    ban("two", std::nullopt, true, "all", T);
    const auto later = ban("two", std::nullopt, true, R"(["srv-a"])", T + 1);
    EXPECT_EQ(holding("two", "srv-a", T + 2), later);

    auto active = get_active_bans(c);
    ASSERT_TRUE(active.ok());
    EXPECT_EQ(active->size(), 5u);
    EXPECT_EQ(active->front().id, later);
    EXPECT_EQ(get_all_bans(c)->size(), 6u);
    // A scope that matches nothing lifts nothing and is no error.
    EXPECT_TRUE(deactivate_ban(c, "open", R"(["x"])").ok());
    EXPECT_EQ(holding("open", "x", T), open);
}

TEST_F(BanTables, ExpiryEndsOnlyTimedBansWhoseEndHasCome) {
    ban("due", T, false, "all");
    ban("due2", T - 10, false, "all");
    ban("later", T + 1, false, "all");
    ban("permanent", T - 10, true, "all");
    ban("open", std::nullopt, false, "all");
    auto n = cleanup_expired_bans(c, T);
    ASSERT_TRUE(n.ok()) << n.error();
    EXPECT_EQ(*n, 2);
    EXPECT_EQ(query_rows(c, "SELECT eosid FROM banned_players WHERE is_active = 1 ORDER BY eosid"),
              "later\nopen\npermanent");
    EXPECT_EQ(*cleanup_expired_bans(c, T), 0);
}

TEST_F(BanTables, QueueRowsMoveAndOldCompletedOnesGo) {
    const auto a = *enqueue_ban_command(c, "e1", "srv-a", "ban", T + 1);
    const auto b = *enqueue_ban_command(c, "e1", "srv-a", "unban", T);
    const auto other = *enqueue_ban_command(c, "e1", "srv-b", "ban", T);
    auto pending = get_pending_queue_entries(c, "srv-a");
    ASSERT_TRUE(pending.ok());
    ASSERT_EQ(pending->size(), 2u);
    EXPECT_EQ((*pending)[0].id, b);  // oldest first
    EXPECT_EQ((*pending)[1], (BanQueueEntry{a, "e1", "srv-a", "ban", T + 1, "pending", std::nullopt, 0}));

    ASSERT_TRUE(update_queue_entry_status(c, a, "pending", std::string("refused")).ok());
    ASSERT_TRUE(increment_queue_retry_count(c, a).ok());
    ASSERT_TRUE(increment_queue_retry_count(c, 999).ok());
    EXPECT_EQ(query_rows(c, "SELECT status, error_message, retry_count FROM ban_queue WHERE id = " +
                                std::to_string(a)),
              "pending|refused|1");
    ASSERT_TRUE(update_queue_entry_status(c, a, "completed", std::nullopt).ok());
    ASSERT_TRUE(update_queue_entry_status(c, b, "executing", std::nullopt).ok());
    ASSERT_TRUE(update_queue_entry_status(c, other, "failed", std::string("x")).ok());
    EXPECT_TRUE(get_pending_queue_entries(c, "srv-a")->empty());
    EXPECT_EQ(query_rows(c, "SELECT error_message FROM ban_queue WHERE id = " + std::to_string(a)), "NULL");

    // Completed rows older than an hour go; at exactly an hour they stay; other states stay.
    ASSERT_TRUE(cleanup_completed_queue_entries(c, T + 1 + 3600).ok());
    EXPECT_EQ(query_rows(c, "SELECT COUNT(*) FROM ban_queue"), "3");
    ASSERT_TRUE(cleanup_completed_queue_entries(c, T + 1 + 3601).ok());
    EXPECT_EQ(query_rows(c, "SELECT id FROM ban_queue ORDER BY id"),
              std::to_string(b) + "\n" + std::to_string(other));

    // A row left "executing" goes back to "pending"; failed rows stay failed.
    EXPECT_EQ(*requeue_executing_entries(c), 1);
    EXPECT_EQ(query_rows(c, "SELECT status FROM ban_queue ORDER BY id"), "pending\nfailed");
}

}  // namespace
}  // namespace vam
