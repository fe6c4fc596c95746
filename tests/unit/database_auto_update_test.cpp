// The update settings row and the session history on a real database file, including one that an
// older release left behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../support/database_fixture.hpp"
#include "database/auto_update.hpp"
#include "database/mods.hpp"
#include "model/json.hpp"

namespace vam::test {
namespace {

using database::Connection;

// Builds an active session whose tracking id has the same "t-" form as the one add_profile stores.
// Fields left alone here, such as the build ids and the mods, keep their defaults, and a test that
// needs a closed session clears is_active itself.
AutoUpdateSession session(const std::string& uuid, std::int64_t start, const std::string& stage) {
    AutoUpdateSession s;
    s.profile_uuid = uuid;
    s.tracking_id = "t-" + uuid;
    s.update_type = "game";
    s.start_time = start;
    s.is_active = true;
    s.current_stage = stage;
    s.trigger_source = "auto_update";
    return s;
}

// Stores the display name as "Name " plus the uuid, which the lookup test at the end expects back.
// The session tests need the row as well, since deleting it must remove the profile's sessions.
void add_profile(Connection& conn, const std::string& uuid) {
    exec(conn, "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('" + uuid + "', 'Name " +
                   uuid + "', '/srv/" + uuid + "', 't-" + uuid + "')");
}

TEST(AutoUpdateTables, ANewDatabaseHasTheDefaultRowAndTheMigratedColumnLast) {
    Db db;
    const auto columns = database::table_columns(db.conn, "auto_update_sessions");
    ASSERT_TRUE(columns.ok());
    // SQLite appends an added column at the end of the table, so trigger_source sits behind
    // updated_at even in a new database.
    EXPECT_EQ(columns->back(), "trigger_source");
    EXPECT_EQ((*columns)[columns->size() - 2], "updated_at");
    // The default is the text of an empty JSON list, not NULL.
    EXPECT_EQ(query_text(db.conn, "SELECT excluded_profile_uuids FROM auto_update_settings"), "[]");

    auto loaded = database::load_auto_update_settings(db.conn);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_EQ(*loaded, database::default_update_messages());
    EXPECT_EQ(loaded->check_interval_minutes, 60);
    // The comparison above would still pass if the default texts changed, since both sides would
    // change together. The fixed lengths catch that, so an edit to a default message has to update
    // them too.
    EXPECT_EQ(loaded->game_update_message.size(), 92u);
    EXPECT_EQ(loaded->mod_update_message.size(), 102u);
    EXPECT_EQ(loaded->combined_update_message.size(), 121u);

    // The initialiser runs on every connection: a second pass adds nothing.
    ASSERT_TRUE(database::init_auto_update_tables(db.conn).ok());
    EXPECT_EQ(query_text(db.conn, "SELECT COUNT(*) FROM auto_update_settings"), "1");
}

TEST(AutoUpdateTables, AnOlderSchemaGainsItsColumnsInOrderWithTheRowsKept) {
    TempDir dir{"auto-update-old"};
    // Opened directly instead of through the Db fixture, so that the old tables can be created by
    // hand before the initialiser sees them.
    auto conn = Connection::open(dir.file("old.db"));
    ASSERT_TRUE(conn.ok());
    // The old settings table has no excluded_profile_uuids and the old sessions table lacks four
    // columns. Each holds one row with values that differ from the defaults, so a row that was
    // rebuilt instead of kept would show.
    exec(*conn, R"(
CREATE TABLE profiles (uuid TEXT PRIMARY KEY, name TEXT);
CREATE TABLE auto_update_settings (id INTEGER PRIMARY KEY, enabled BOOLEAN NOT NULL DEFAULT 0,
  check_interval_minutes INTEGER NOT NULL DEFAULT 60, game_updates_enabled BOOLEAN NOT NULL DEFAULT 1,
  mod_updates_enabled BOOLEAN NOT NULL DEFAULT 1, game_update_message TEXT NOT NULL DEFAULT 'g',
  mod_update_message TEXT NOT NULL DEFAULT 'm', combined_update_message TEXT NOT NULL DEFAULT 'c');
INSERT INTO auto_update_settings (enabled, check_interval_minutes) VALUES (1, 15);
CREATE TABLE auto_update_sessions (id INTEGER PRIMARY KEY AUTOINCREMENT, profile_uuid TEXT NOT NULL,
  tracking_id TEXT NOT NULL, update_type TEXT NOT NULL, start_time INTEGER NOT NULL,
  total_duration_seconds INTEGER NOT NULL DEFAULT 0, is_active BOOLEAN NOT NULL DEFAULT 1,
  current_stage TEXT NOT NULL DEFAULT 'checking_updates', updated_mods TEXT,
  created_at DATETIME DEFAULT CURRENT_TIMESTAMP, updated_at DATETIME DEFAULT CURRENT_TIMESTAMP);
INSERT INTO auto_update_sessions (profile_uuid, tracking_id, update_type, start_time, is_active, current_stage)
  VALUES ('p', 't', 'mods', 5, 0, 'completed');
)");
    ASSERT_TRUE(database::init_auto_update_tables(*conn).ok());
    auto columns = database::table_columns(*conn, "auto_update_sessions");
    ASSERT_TRUE(columns.ok());
    // The added columns must arrive in exactly this order behind the existing ones, because the
    // check compares positions and not just names.
    EXPECT_EQ(
        std::vector<std::string>(columns->end() - 4, columns->end()),
        (std::vector<std::string>{"previous_build_id", "new_build_id", "error_message", "trigger_source"}));
    auto all = database::list_all_auto_update_sessions(*conn);
    ASSERT_TRUE(all.ok()) << all.error();
    ASSERT_EQ(all->size(), 1u);
    EXPECT_EQ((*all)[0].current_stage, "completed");
    // Rows written before the upgrade have no value in the added columns and must read as unset,
    // not as empty text.
    EXPECT_FALSE((*all)[0].previous_build_id || (*all)[0].trigger_source);

    auto settings = database::load_auto_update_settings(*conn);
    ASSERT_TRUE(settings.ok()) << settings.error();
    EXPECT_TRUE(settings->enabled);
    // The old row's 15 survives; 60 here would mean that the defaults had replaced it.
    EXPECT_EQ(settings->check_interval_minutes, 15);
    EXPECT_TRUE(settings->excluded_profile_uuids.empty());
    // A table that already has a row must not gain a second, default one during the upgrade.
    EXPECT_EQ(query_text(*conn, "SELECT COUNT(*) FROM auto_update_settings"), "1");
}

TEST(AutoUpdateTables, TheSettingsRowIsReadFirstAndWrittenEverywhere) {
    Db db;
    // Leaves two rows: the original, whose exclusions are valid JSON but not a list, and a later
    // one with enabled set and its own exclusion.
    exec(db.conn,
         "UPDATE auto_update_settings SET excluded_profile_uuids = '{\"not\":\"a list\"}';"
         "INSERT INTO auto_update_settings (enabled, check_interval_minutes, excluded_profile_uuids) "
         "VALUES (1, 5, '[\"x\"]')");
    auto first = database::load_auto_update_settings(db.conn);
    ASSERT_TRUE(first.ok());
    // The second row has enabled set, so false shows that the first row was the one read.
    EXPECT_FALSE(first->enabled);
    EXPECT_TRUE(first->excluded_profile_uuids.empty());  // unreadable text reads as no exclusions

    first->check_interval_minutes = 30;
    ASSERT_TRUE(database::save_auto_update_settings(db.conn, *first).ok());
    // The save carries no row filter: both rows take the new interval, and the unreadable text as
    // well as the second row's "x" are replaced by an empty list.
    EXPECT_EQ(query_rows(db.conn,
                         "SELECT check_interval_minutes, excluded_profile_uuids FROM auto_update_settings"),
              "30|[]\n30|[]");

    // The quote inside the second entry checks that the list is escaped when it is written and
    // restored when it is read.
    first->excluded_profile_uuids = {"a", "b\"c"};
    ASSERT_TRUE(database::save_auto_update_settings(db.conn, *first).ok());
    EXPECT_EQ(database::load_auto_update_settings(db.conn)->excluded_profile_uuids,
              first->excluded_profile_uuids);

    // Without a row the load fails and the save stores nothing, without failing.
    exec(db.conn, "DELETE FROM auto_update_settings");
    EXPECT_EQ(database::load_auto_update_settings(db.conn).error(), "Query returned no rows");
    // An update that touches no row still counts as success, so an ok result does not prove that
    // the settings were stored.
    EXPECT_TRUE(database::save_auto_update_settings(db.conn, *first).ok());
    EXPECT_EQ(query_text(db.conn, "SELECT COUNT(*) FROM auto_update_settings"), "0");
}

TEST(AutoUpdateTables, OnlyActiveRowsChangeAndTheNewestActiveIsFound) {
    Db db;
    add_profile(db.conn, "p");
    add_profile(db.conn, "q");
    ASSERT_TRUE(database::insert_auto_update_session(db.conn, session("p", 100, "preparing_shutdown")).ok());
    // Storage accepts a second active session for the same profile, so the calls below have to
    // cope with more than one.
    ASSERT_TRUE(database::insert_auto_update_session(db.conn, session("p", 200, "preparing_shutdown")).ok());
    auto closed = session("q", 300, "completed");
    closed.is_active = false;
    ASSERT_TRUE(database::insert_auto_update_session(db.conn, closed).ok());

    auto found = database::find_active_auto_update_session(db.conn, "p");
    ASSERT_TRUE(found.ok() && *found);
    // The session inserted last, which also has the later start, wins over the one from 100.
    EXPECT_EQ((*found)->start_time, 200);
    // The first dereference opens the result and the second value is the optional: having only a
    // closed session is an empty answer, not an error.
    EXPECT_FALSE(*database::find_active_auto_update_session(db.conn, "q"));

    // The start time and update type differ from the stored rows on purpose, to show which fields
    // an update leaves alone.
    auto changed = session("p", 999, "updating_game");
    changed.update_type = "mods";
    changed.new_build_id = "101";
    changed.updated_mods =
        R"([{"mod_id":1,"name":"A","current_version":"","last_updated":"x","file_size_on_disk":null}])";
    ASSERT_TRUE(database::update_active_auto_update_session(db.conn, changed).ok());
    // Both active rows take the new stage and build id, but keep their own start times and the
    // type "game".
    EXPECT_EQ(query_rows(db.conn,
                         "SELECT start_time, update_type, current_stage, new_build_id FROM "
                         "auto_update_sessions WHERE profile_uuid = 'p' ORDER BY id"),
              "100|game|updating_game|101\n200|game|updating_game|101");

    ASSERT_TRUE(database::cancel_active_auto_update_session(db.conn, "p").ok());
    // After the cancel no row of this profile is active, so the late "failed" update succeeds
    // without changing anything, and the stage stays "cancelled". The closed session of the other
    // profile is untouched throughout.
    ASSERT_TRUE(database::update_active_auto_update_session(db.conn, session("p", 1, "failed")).ok());
    EXPECT_EQ(query_rows(db.conn, "SELECT is_active, current_stage FROM auto_update_sessions ORDER BY id"),
              "0|cancelled\n0|cancelled\n0|completed");
    EXPECT_TRUE(database::list_active_auto_update_sessions(db.conn)->empty());

    auto all = database::list_all_auto_update_sessions(db.conn);
    ASSERT_TRUE(all.ok());
    ASSERT_EQ(all->size(), 3u);
    EXPECT_EQ((*all)[0].start_time, 300);  // newest first
    // The mods travel as the stored text, not as a nested array.
    const Json j = to_json((*all)[1]);
    EXPECT_TRUE(j["updated_mods"].is_string());
    EXPECT_TRUE(to_json((*all)[0])["updated_mods"].is_null());

    // Deleting a profile takes its sessions with it.
    exec(db.conn, "DELETE FROM profiles WHERE uuid = 'p'");
    // The one row left is the closed session of profile q.
    EXPECT_EQ(query_text(db.conn, "SELECT COUNT(*) FROM auto_update_sessions"), "1");
}

TEST(ModStorage, RowsRoundTripAndProfileNamesFallBackToUnknown) {
    Db db;
    database::CachedModData m{"123", "Mod", "thumb",      "2024-01-01",           std::nullopt,
                              7,     "me",  std::nullopt, "2024-02-02T00:00:00Z", std::nullopt};
    ASSERT_TRUE(database::store_mod_data(db.conn, m).ok());
    // The same mod id with one changed field: the second store must overwrite the cached entry,
    // and the read below must return the new size.
    m.file_size_on_disk = 42;
    ASSERT_TRUE(database::store_mod_data(db.conn, m).ok());  // replaced, not doubled
    auto read = database::get_cached_mod(db.conn, "123");
    ASSERT_TRUE(read.ok() && *read);
    EXPECT_EQ(**read, m);
    // An id that is not cached gives a successful result holding an empty optional.
    EXPECT_FALSE(*database::get_cached_mod(db.conn, "124"));

    add_profile(db.conn, "p");
    // The lookup takes the shared connection type, so the connection is moved out of the fixture
    // and db.conn must not be used after this.
    DbConn shared(std::move(db.conn));
    EXPECT_EQ(database::lookup_profile_by_uuid(shared, "p"), "Name p");
    EXPECT_EQ(database::lookup_profile_by_uuid(shared, "nobody"), "Unknown");
}

}  // namespace
}  // namespace vam::test
