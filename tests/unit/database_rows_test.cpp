// The row readers every table module reads its records with: all rows in order or the first one,
// none when the query yields none, and the first row that fails to convert failing the read.
#include <gtest/gtest.h>

#include <limits>

#include "../support/database_fixture.hpp"
#include "database/rows.hpp"

namespace vam::test {
namespace {

struct Item {
    std::int64_t id = 0;
    std::string name;
};

Result<Item> read_item(const database::Statement& st) {
    Item item;
    VAM_TRY(item.id, st.get_i64(0));
    VAM_TRY(item.name, st.get_text(1));
    return item;
}

std::vector<std::string> names_of(const std::vector<Item>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(std::to_string(item.id) + ":" + item.name);
    return out;
}

class DatabaseRows : public ::testing::Test {
  protected:
    void SetUp() override {
        exec(db.conn,
             "CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT);"
             "INSERT INTO items (id, name) VALUES (1, 'one'), (2, 'two'), (3, 'three'), (4, NULL)");
    }
    Db db;
};

TEST_F(DatabaseRows, ReadsEveryRowInOrderAndNoneWhenTheQueryYieldsNone) {
    const char* sql = "SELECT id, name FROM items WHERE id <= ?1 ORDER BY id DESC";
    auto many = database::query_rows(db.conn, sql, read_item, 3);
    ASSERT_TRUE(many.ok()) << many.error();
    EXPECT_EQ(names_of(*many), (std::vector<std::string>{"3:three", "2:two", "1:one"}));

    auto none = database::query_rows(db.conn, sql, read_item, 0);
    ASSERT_TRUE(none.ok()) << none.error();
    EXPECT_TRUE(none->empty());

    // On a statement the caller prepared and bound itself.
    auto st = db.conn.prepare("SELECT id, name FROM items WHERE id >= ?1 AND name IS NOT NULL ORDER BY id");
    ASSERT_TRUE(st.ok()) << st.error();
    st->bind(1, 2);
    auto bound = database::read_rows(*st, read_item);
    ASSERT_TRUE(bound.ok()) << bound.error();
    EXPECT_EQ(names_of(*bound), (std::vector<std::string>{"2:two", "3:three"}));
}

TEST_F(DatabaseRows, TheFirstRowOrNone) {
    const char* sql = "SELECT id, name FROM items WHERE id >= ?1 ORDER BY id";
    auto first = database::query_first_row(db.conn, sql, read_item, 2);
    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_TRUE(first->has_value());
    EXPECT_EQ((**first).id, 2);
    EXPECT_EQ((**first).name, "two");

    auto none = database::query_first_row(db.conn, sql, read_item, 5);
    ASSERT_TRUE(none.ok()) << none.error();
    EXPECT_FALSE(none->has_value());

    // A reader of one column, its row type taken from what the reader returns.
    auto count = database::query_first_row(db.conn, "SELECT COUNT(*) FROM items",
                                           [](const database::Statement& st) { return st.get_i64(0); });
    ASSERT_TRUE(count.ok()) << count.error();
    EXPECT_EQ(*count, std::optional<std::int64_t>(4));
}

TEST_F(DatabaseRows, ARowThatFailsToConvertFailsTheRead) {
    // Row 4's name is NULL, which read_item refuses: the rows before it are not handed back.
    auto all = database::query_rows(db.conn, "SELECT id, name FROM items ORDER BY id", read_item);
    ASSERT_FALSE(all.ok());
    EXPECT_NE(all.error().find("index: 1, name: name"), std::string::npos) << all.error();

    auto first = database::query_first_row(db.conn, "SELECT id, name FROM items WHERE id = 4", read_item);
    ASSERT_FALSE(first.ok());
    EXPECT_EQ(first.error(), all.error());

    // So do a statement that fails and a value that cannot be bound.
    auto broken = database::query_rows(db.conn, "SELECT id, name FROM no_such_table", read_item);
    ASSERT_FALSE(broken.ok());
    EXPECT_NE(broken.error().find("no_such_table"), std::string::npos) << broken.error();
    auto unbound = database::query_first_row(db.conn, "SELECT id, name FROM items WHERE id = ?1", read_item,
                                             std::numeric_limits<std::uint64_t>::max());
    EXPECT_FALSE(unbound.ok());
}

}  // namespace
}  // namespace vam::test
