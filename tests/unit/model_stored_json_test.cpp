// A record stored in a real SQLite JSON column comes back equal.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "../support/temp_dir.hpp"
#include "model/stored_json.hpp"

namespace vam::test {
namespace {

TEST(ModelSqliteColumn, WipeOptionsRoundTrip) {
    const TempDir dir("model");
    const std::string file = dir.file("t.db");

    WipeOptions w{
        true, true,  false,
        true, false, {{true, "db.local", "root", "p\"w\n", "game", 3306, {"a", "b"}, false, std::nullopt}}};
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(db, "CREATE TABLE server_wipe_schedules (id INTEGER PRIMARY KEY, wipe_options TEXT)",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_stmt* ins = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO server_wipe_schedules (wipe_options) VALUES (?)", -1, &ins,
                                 nullptr),
              SQLITE_OK);
    const std::string text = json_write_wipe_options(w);
    sqlite3_bind_text(ins, 1, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(ins), SQLITE_DONE);
    sqlite3_finalize(ins);

    sqlite3_stmt* sel = nullptr;
    // The column is valid JSON to SQLite too.
    ASSERT_EQ(
        sqlite3_prepare_v2(db,
                           "SELECT wipe_options, json_extract(wipe_options, '$.database_wipes[0].port') "
                           "FROM server_wipe_schedules",
                           -1, &sel, nullptr),
        SQLITE_OK);
    ASSERT_EQ(sqlite3_step(sel), SQLITE_ROW);
    std::string stored(reinterpret_cast<const char*>(sqlite3_column_text(sel, 0)));
    EXPECT_EQ(sqlite3_column_int(sel, 1), 3306);
    sqlite3_finalize(sel);
    sqlite3_close(db);

    EXPECT_EQ(stored, text);
    auto back = json_read_text<WipeOptions>(stored);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, w);
}

}  // namespace
}  // namespace vam::test
