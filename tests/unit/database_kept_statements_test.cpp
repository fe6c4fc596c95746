// Statements kept with their connection: each use starts afresh and sees the other connections'
// commits, a use while another is held is a statement of its own, and a move of the connection
// keeps them.
#include <gtest/gtest.h>

#include "../support/database_fixture.hpp"

namespace vam::test {
namespace {

// The first value a use of the kept query gives from `from` on; none when it gives no row.
std::optional<std::int64_t> first_from(database::Connection& c, std::optional<std::int64_t> from) {
    auto st = c.prepare("SELECT v FROM t WHERE v >= ?1 ORDER BY v");
    EXPECT_TRUE(st.ok()) << st.error();
    if (!st.ok()) return std::nullopt;
    if (from) st->bind_all(*from);
    auto row = st->step();
    EXPECT_TRUE(row.ok()) << row.error();
    if (!row.ok() || !*row) return std::nullopt;
    return *st->get_i64(0);
}

TEST(KeptStatements, EachUseStartsAfreshAndSeesOtherConnectionsCommits) {
    Db db;
    exec(db.conn, "CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (1), (2)");
    auto other = database::Connection::open(db.path);
    ASSERT_TRUE(other.ok()) << other.error();

    EXPECT_EQ(first_from(db.conn, 1), 1);
    // A use left in the middle of its rows holds no read transaction open afterwards.
    exec(*other, "INSERT INTO t VALUES (0)");
    EXPECT_EQ(first_from(db.conn, 0), 0);
    // The bindings of the last use go with it: an unbound parameter is NULL, which no row matches.
    EXPECT_EQ(first_from(db.conn, std::nullopt), std::nullopt);

    {
        auto outer = db.conn.prepare("SELECT v FROM t WHERE v >= ?1 ORDER BY v");
        ASSERT_TRUE(outer.ok());
        outer->bind_all(1);
        ASSERT_TRUE(*outer->step());
        EXPECT_EQ(*outer->get_i64(0), 1);
        // The same query while the first is held: its own statement, which leaves the first's place.
        EXPECT_EQ(first_from(db.conn, 2), 2);
        ASSERT_TRUE(*outer->step());
        EXPECT_EQ(*outer->get_i64(0), 2);

        // A statement held while its connection moves goes back to it where it moved.
        database::Connection moved = std::move(db.conn);
        *outer = database::Statement{};
        EXPECT_EQ(first_from(moved, 1), 1);
        db.conn = std::move(moved);
    }
    EXPECT_EQ(first_from(db.conn, 1), 1);

    // Kept across a change of the schema, which prepares it again.
    exec(db.conn, "ALTER TABLE t ADD COLUMN w TEXT");
    EXPECT_EQ(first_from(db.conn, 2), 2);
}

}  // namespace
}  // namespace vam::test
