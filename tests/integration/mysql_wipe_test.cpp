// The MySQL part of a wipe and the page's two connection commands, against a MariaDB server of the
// suite's own: whole-database and table wipes, the dump (loaded back, it gives the same checksums),
// a dump that fails keeps everything, the per-database lock, and what the commands answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "../support/command_harness.hpp"
#include "../support/database_fixture.hpp"
#include "../support/mariadb_server.hpp"
#include "../support/missing_tool.hpp"
#include "commands/database_wipe_commands.hpp"
#include "database/profiles.hpp"
#include "database/server_wipe.hpp"
#include "ipc/events.hpp"
#include "model/json.hpp"
#include "runtime/runtime.hpp"
#include "services/database_wipe/mysql_wipe.hpp"
#include "services/server_wipe_scheduler_service/operations.hpp"

namespace vam {
namespace {

namespace fs = std::filesystem;
using testing::MariaDbServer;

// One server is shared by the whole suite because starting it is slow work, while the lock manager
// and the temporary directory belong to each single test. Databases therefore outlive the test
// that made them: a test needs a database name of its own, or has to drop and create it first.
class MySqlWipeTest : public ::testing::Test {
  protected:
    // Leaves the pointer null when the programs are not installed; SetUp then reports that for
    // each test instead of the suite failing here.
    static void SetUpTestSuite() {
        if (MariaDbServer::find_program("mariadb-install-db").empty() || !fs::exists("/usr/sbin/mariadbd"))
            return;
        server_ = new MariaDbServer();
    }
    // After a suite that never started a server this deletes a null pointer, which does nothing.
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    // The null check has to come before server() is used, because that dereferences the pointer. A
    // server that was started but is not usable fails the test with its own reason.
    void SetUp() override {
        if (!server_)
            VAM_MISSING_TOOL() << "MariaDB server programs are not installed (mariadbd, mariadb-install-db)";
        ASSERT_TRUE(server_->available()) << server_->why();
    }

    static MariaDbServer& server() { return *server_; }

    // Leaves the entry's name empty, so messages fall back to the form database@host. With whole
    // set, the table list plays no part in what is dropped.
    DatabaseWipeConfig entry(const std::string& database, std::vector<std::string> tables, bool whole) const {
        DatabaseWipeConfig e;
        e.enabled = true;
        e.host = "127.0.0.1";
        e.port = server().port();
        e.user = "wiper";
        e.password = testing::kMariaDbPassword;
        e.database = database;
        e.tables = std::move(tables);
        e.drop_entire_database = whole;
        return e;
    }
    // Gives the second column of the first row, which is why the count queries select a dummy
    // first column, as in SELECT 'rows', COUNT(*). Failures come back as text, so the comparison
    // that fails shows the cause.
    std::string one(const std::string& sql, const std::string& database) const {
        auto conn = mysql::Connection::open(server().root(database));
        if (!conn.ok()) return "connect: " + conn.error();
        auto rows = conn->query_two_texts(sql);
        if (!rows.ok()) return "query: " + rows.error();
        return *rows ? (*rows)->second : "no row";
    }
    // SHOW TABLES lists views as well as tables. A failure gives a list with one message in it, so
    // an empty list proves that the database exists and holds nothing.
    std::vector<std::string> tables_of(const std::string& database) const {
        auto conn = mysql::Connection::open(server().root(database));
        if (!conn.ok()) return {"connect: " + conn.error()};
        return conn->query_first_column("SHOW TABLES").value_or(std::vector<std::string>{"failed"});
    }

    // A database with awkward values: NULL, quotes, backslashes, bytes that are no text, and a
    // table whose name holds a backtick.
    void make_shop(const std::string& db) const {
        // C++ and SQL each take off one level of escaping: four backslashes here are two in the
        // statement and one in the stored C:\dir. Row 2 holds NULL next to an empty string, which
        // the dump must keep apart, and 0x41 is a binary value that happens to be readable text. A
        // failed assertion only leaves this helper; the calling test goes on.
        ASSERT_TRUE(
            server()
                .sql({"DROP DATABASE IF EXISTS `" + db + "`", "CREATE DATABASE `" + db + "`",
                      "CREATE TABLE `" + db +
                          "`.players (id INT PRIMARY KEY, name VARCHAR(40), note TEXT, raw VARBINARY(16))",
                      "INSERT INTO `" + db +
                          "`.players VALUES (1, 'O''Brien', 'C:\\\\dir', 0x00FF10C3), (2, NULL, '', NULL), "
                          "(3, 'Zoë', 'line\\nbreak', 0x41)",
                      "CREATE TABLE `" + db + "`.`we``ird` (k INT, v DOUBLE)",
                      "INSERT INTO `" + db + "`.`we``ird` VALUES (1, 2.5), (NULL, -0.125)",
                      "CREATE TABLE `" + db + "`.empty_one (x INT)"})
                .ok());
    }

    // Owned by the suite's set-up and tear-down; tests only borrow it.
    static MariaDbServer* server_;
    // Wipes claim their per-database lock through this, so a test that claims a key here first
    // plays the part of another wipe.
    MarkerManager markers;
    test::TempDir dir{"mysql-wipe"};
};

MariaDbServer* MySqlWipeTest::server_ = nullptr;

TEST(MySqlWipeNames, LabelAndLockKey) {
    DatabaseWipeConfig e;
    e.host = "10.1.2.3";
    e.port = 3306;
    e.database = "Game.DB";
    // Without a name of its own the entry is labelled by database and host; the port is not part
    // of the label.
    EXPECT_EQ(database_wipe::wipe_label(e), "Game.DB@10.1.2.3");
    // The key does include the port. Dots become underscores and letters become lower case, so
    // Game.DB turns into game_db.
    EXPECT_EQ(database_wipe::wipe_lock_key(e), "db_wipe_10_1_2_3_3306_game_db");
    e.name = "Shop";
    EXPECT_EQ(database_wipe::wipe_label(e), "Shop");
    e.host = "LocalHost";
    e.database = "a:b";
    const auto local = database_wipe::wipe_lock_key(e);
    e.host = "127.0.0.1";
    EXPECT_EQ(database_wipe::wipe_lock_key(e), local);
    EXPECT_EQ(local, "db_wipe_localhost_3306_a:b");
    // A backtick inside a name is doubled, which is how MySQL tells it from the closing one.
    EXPECT_EQ(mysql::quote_identifier("we`ird"), "`we``ird`");
}

TEST_F(MySqlWipeTest, AWholeDatabaseIsDumpedDroppedAndMadeAgainAndTheDumpLoadsBackTheSameRows) {
    make_shop("shop");
    // Names the tables in a fixed order, so the sums taken before the wipe and after the load line
    // up by position.
    const std::string checksums = "CHECKSUM TABLE players, `we``ird`, empty_one";
    auto conn = mysql::Connection::open(server().root("shop"));
    ASSERT_TRUE(conn.ok());
    auto before = conn->query_first_column("SELECT COUNT(*) FROM players");
    std::vector<std::string> sums_before;
    // Each row holds the table's name and its sum. The server answers NULL for a table it cannot
    // find, which is kept as the word NULL.
    ASSERT_TRUE(conn->for_each_row(checksums,
                                   [&](const std::vector<mysql::Value>& r) -> Status {
                                       sums_before.emplace_back(r[1].value_or("NULL"));
                                       return {};
                                   })
                    .ok());

    const fs::path dumps = dir / "Database";
    // The list names a table that does not exist, which shows that a whole-database wipe does not
    // look at it. The last argument is the time in seconds used in the file name and in the dump's
    // header.
    auto r =
        database_wipe::wipe_mysql_database(entry("shop", {"ignored"}, true), dumps, markers, 1'750'000'000);
    ASSERT_TRUE(r.ok()) << r.error();
    // The lines follow the order of the work: the dump is finished before the drop, and the
    // database is made again after it.
    EXPECT_EQ(*r,
              "  Backup created: shop_backup_1750000000.sql\n"
              "  Dropped entire database: shop (3 tables)\n"
              "  Recreated empty database: shop\n");
    EXPECT_TRUE(tables_of("shop").empty());
    // No file with the .part ending may be left once the dump has its final name.
    EXPECT_FALSE(fs::exists(dumps / "shop_backup_1750000000.sql.part"));
    const std::string dump = test::slurp(dumps / "shop_backup_1750000000.sql");
    // Here and below, rfind with position 0 looks only at the start of the text, so a result of 0
    // means that it starts with the given words.
    EXPECT_EQ(dump.rfind("-- Database backup: shop\n-- Created: 1750000000\n\nSET NAMES utf8mb4;\n", 0), 0u);
    // The USE line lets the file be loaded without choosing a database first. make_shop names no
    // character set, so the one written here is the server's default.
    EXPECT_NE(
        dump.find("CREATE DATABASE IF NOT EXISTS `shop` CHARACTER SET latin1 COLLATE latin1_swedish_ci;\n"
                  "USE `shop`;\n\n"),
        std::string::npos);
    const std::string insert = "INSERT INTO `players` (`id`, `name`, `note`, `raw`) VALUES ";
    // Numbers are quoted like text. The bytes 00 FF 10 C3 are not valid UTF-8 and come out as a
    // hex literal.
    EXPECT_NE(dump.find(insert + "('1', 'O''Brien', 'C:\\\\dir', X'00FF10C3');"), std::string::npos) << dump;
    EXPECT_NE(dump.find(insert + "('2', NULL, '', NULL);"), std::string::npos);
    // The same binary column is written as 'A' here, because 0x41 is valid text. The line break
    // becomes a backslash and an n, so each row stays on one line of the file.
    EXPECT_NE(dump.find(insert + "('3', 'Zo\xC3\xAB', 'line\\nbreak', 'A');"), std::string::npos);
    EXPECT_NE(dump.find("DROP TABLE IF EXISTS `we``ird`;"), std::string::npos);
    // A table without rows gets no data section.
    EXPECT_EQ(dump.find("-- Data for table: empty_one"), std::string::npos);

    // Zero is the client's exit status for success; its output goes to the log, which is printed
    // when the load fails.
    ASSERT_EQ(server().load((dumps / "shop_backup_1750000000.sql").string(), dir.file("load.log")), 0)
        << test::slurp(dir / "load.log");
    auto again = mysql::Connection::open(server().root("shop"));
    ASSERT_TRUE(again.ok());
    std::vector<std::string> sums_after;
    ASSERT_TRUE(again
                    ->for_each_row(checksums,
                                   [&](const std::vector<mysql::Value>& row) -> Status {
                                       sums_after.emplace_back(row[1].value_or("NULL"));
                                       return {};
                                   })
                    .ok());
    // Equal sums mean equal rows for all three tables, including the NULLs and the binary bytes
    // that a careless dump would change.
    EXPECT_EQ(sums_after, sums_before);
    EXPECT_EQ(again->query_first_column("SELECT COUNT(*) FROM players").value_or(std::vector<std::string>{}),
              before.value_or(std::vector<std::string>{}));
}

// Every table's CHECKSUM TABLE, in the server's order.
std::vector<std::string> checksums_of(mysql::Connection& conn) {
    // Lists each table as name=sum. One whose sum cannot be read stays in the list as name=failed,
    // so the list's length still gives the number of tables.
    std::vector<std::string> sums;
    for (const auto& t : conn.query_first_column("SHOW TABLES").value_or(std::vector<std::string>{})) {
        auto sum = conn.query_two_texts("CHECKSUM TABLE " + mysql::quote_identifier(t));
        sums.push_back(t + "=" + (sum.ok() && *sum ? (*sum)->second : "failed"));
    }
    return sums;
}

// What only a careful dump gives back through the standard client, whatever its locale: line
// breaks, NUL, Ctrl-Z, tabs, quotes and backslashes in values, non-ASCII names, four-byte text, a
// foreign key to a table the server lists later, generated columns, a latin1 column, and a
// database whose character set and collation are not the server's.
TEST_F(MySqlWipeTest, ADumpLoadedWithTheStandardClientGivesBackEveryTableAndTheDatabasesCharacterSet) {
    // The whole round is run once for each locale given to the client. Under plain C the client
    // cannot take UTF-8 from its environment, so the file itself has to say how its bytes are to
    // be read.
    for (const std::string lang : {"C", "C.UTF-8"}) {
        SCOPED_TRACE(lang);
        // The hex escapes spell the UTF-8 bytes of an accented letter. In C++ such an escape takes
        // in every hex digit that follows, so the next character must not be a digit or a letter
        // from a to f; the s here ends it.
        const std::string db = "r\xC3\xA9store_" + std::string(lang == "C" ? "c" : "utf8");
        const std::string q = "`" + db + "`.";
        ASSERT_TRUE(
            server()
                .sql(
                    {"DROP DATABASE IF EXISTS `" + db + "`",
                     "CREATE DATABASE `" + db + "` CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci",
                     "CREATE TABLE " + q + "z_parent (id INT PRIMARY KEY) ENGINE=InnoDB",
                     "CREATE TABLE " + q +
                         "a_child (id INT PRIMARY KEY, parent INT, FOREIGN KEY (parent) REFERENCES "
                         "z_parent (id)) ENGINE=InnoDB",
                     "CREATE TABLE " + q +
                         "`caf\xC3\xA9_\xC3\xB1` (id INT PRIMARY KEY, `na\xC3\xAFve` TEXT, raw VARBINARY(8), "
                         "twice INT AS (id * 2) VIRTUAL, next INT AS (id + 1) PERSISTENT)",
                     "CREATE TABLE " + q + "latin (id INT PRIMARY KEY, v VARCHAR(20) CHARACTER SET latin1)",
                     "INSERT INTO " + q + "z_parent VALUES (1), (2)",
                     "INSERT INTO " + q + "a_child VALUES (10, 1), (11, 2), (12, NULL)",
                     "INSERT INTO " + q +
                         "`caf\xC3\xA9_\xC3\xB1` (id, `na\xC3\xAFve`, raw) VALUES "
                         "(1, 'two\\r\\nlines\\r\\n', 0x0D0A00), (2, CONCAT('nul', CHAR(0), 'end'), 0x1A), "
                         "(3, 'tab\\there ''quoted'' back\\\\slash', NULL), (4, CONCAT('ctrl', CHAR(26), "
                         "'z'), 0x5C), "
                         "(5, 'dice \xF0\x9F\x8E\xB2 and Zo\xC3\xAB', 0xF09F8EB2), (6, '\\n\\r', '')",
                     "INSERT INTO " + q + "latin VALUES (1, 'Gr\xC3\xBC\xC3\x9F' ), (2, 'line\\r\\n')"})
                .ok());
        const std::string charset_query =
            "SELECT DEFAULT_CHARACTER_SET_NAME, DEFAULT_COLLATION_NAME FROM information_schema.SCHEMATA "
            "WHERE "
            "SCHEMA_NAME = '" +
            db + "'";
        auto before = mysql::Connection::open(server().root(db));
        ASSERT_TRUE(before.ok()) << before.error();
        // Taken before the wipe. a_child sorts before the z_parent that its foreign key points to,
        // so a load in name order meets the reference before its target exists.
        const auto sums = checksums_of(*before);
        ASSERT_EQ(sums.size(), 4u);
        const auto charset = before->query_two_texts(charset_query);
        // The result may be ok and still hold no row, so both are checked before the double
        // dereference below.
        ASSERT_TRUE(charset.ok() && *charset);
        using Names = std::pair<std::string, std::string>;
        EXPECT_EQ(**charset, Names("utf8mb4", "utf8mb4_unicode_ci"));

        const fs::path dumps = dir / lang / "Database";
        auto r = database_wipe::wipe_mysql_database(entry(db, {}, true), dumps, markers, 1'750'000'000);
        ASSERT_TRUE(r.ok()) << r.error();
        const fs::path file = dumps / (db + "_backup_1750000000.sql");
        // Only the owner may read the dump, and only the owner may enter its directory, since the
        // file holds the whole database.
        EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(fs::status(dumps).permissions(), fs::perms::owner_all);
        {
            // Made again empty with the character set and collation it had.
            auto emptied = mysql::Connection::open(server().root(db));
            // The block ends this connection's scope before the client loads the file.
            ASSERT_TRUE(emptied.ok());
            EXPECT_TRUE(checksums_of(*emptied).empty());
            // value_or turns a failed query into an empty value, which cannot equal the pair read
            // before the wipe.
            EXPECT_EQ(emptied->query_two_texts(charset_query).value_or(std::nullopt), *charset);
        }
        const std::string log = (dir / lang / "load.log").string();
        ASSERT_EQ(server().load(file.string(), log, lang), 0) << test::slurp(log);
        auto after = mysql::Connection::open(server().root(db));
        ASSERT_TRUE(after.ok()) << after.error();
        EXPECT_EQ(checksums_of(*after), sums) << test::slurp(file);
        EXPECT_EQ(after->query_two_texts(charset_query).value_or(std::nullopt), *charset);
        // Read on a fresh connection, which takes the server-wide setting: a load may switch the
        // key checks off for its own session but not for everybody.
        EXPECT_EQ(after->query_u64("SELECT @@FOREIGN_KEY_CHECKS").value_or(std::nullopt), 1u);
    }
}

// What a load must give back of a database: every name with its kind, every table's checksum,
// every view's rows (sorted: a view promises no order), and the server's lists of its triggers,
// routines (with their parameters) and events, each with its definer and SQL mode.
std::vector<std::string> contents_of(mysql::Connection& conn) {
    // Connections passed in need a default database, because the queries further down filter on
    // DATABASE(). CHECKSUM TABLE answers with names such as viewed.t, so two of these lists can
    // only be equal when both come from a database of the same name.
    std::vector<std::string> out;
    // Ends every column with a bar, so a listed table reads "t|BASE TABLE|". A failed query adds a
    // line with its error instead of passing for an empty result.
    auto rows_of = [&](const std::string& sql) {
        std::vector<std::string> rows;
        const auto read = conn.for_each_row(sql, [&](const std::vector<mysql::Value>& row) -> Status {
            std::string line;
            for (const auto& v : row) line += std::string(v.value_or("NULL")) + "|";
            rows.push_back(line);
            return {};
        });
        if (!read.ok()) rows.push_back("failed: " + read.error());
        return rows;
    };
    for (const auto& listed : rows_of("SHOW FULL TABLES")) {
        // Cuts at the first bar, so a table whose name holds a bar would be looked up under the
        // wrong name.
        const std::string name = listed.substr(0, listed.find('|'));
        const std::string quoted = mysql::quote_identifier(name);
        // The search relies on the bar after the last column: a view's line ends in "|VIEW|".
        if (listed.find("|VIEW|") != std::string::npos) {
            auto rows = rows_of("SELECT * FROM " + quoted);
            std::sort(rows.begin(), rows.end());
            for (auto& r : rows) out.push_back(listed + " " + r);
        } else {
            // A table is compared by its sum and not by its rows, so the order in which they are
            // read does not matter.
            for (auto& sum : rows_of("CHECKSUM TABLE " + quoted)) out.push_back(listed + " " + sum);
        }
    }
    // Each entry gives the columns to read, the information_schema table, its column for the
    // database's name, and the sort order, which makes the result repeatable. ACTION_ORDER is
    // among the trigger columns, so triggers loaded back in another order are noticed.
    for (const auto& [columns, table, schema, order] : std::vector<std::array<std::string, 4>>{
             {"TRIGGER_NAME, EVENT_MANIPULATION, EVENT_OBJECT_TABLE, ACTION_ORDER, ACTION_STATEMENT, "
              "ACTION_TIMING, SQL_MODE, DEFINER",
              "TRIGGERS", "TRIGGER_SCHEMA", "TRIGGER_NAME"},
             {"ROUTINE_NAME, ROUTINE_TYPE, DTD_IDENTIFIER, ROUTINE_DEFINITION, IS_DETERMINISTIC, "
              "SQL_DATA_ACCESS, SECURITY_TYPE, SQL_MODE, ROUTINE_COMMENT, DEFINER",
              "ROUTINES", "ROUTINE_SCHEMA", "ROUTINE_NAME"},
             {"SPECIFIC_NAME, ORDINAL_POSITION, PARAMETER_MODE, PARAMETER_NAME, DTD_IDENTIFIER", "PARAMETERS",
              "SPECIFIC_SCHEMA", "SPECIFIC_NAME, ORDINAL_POSITION"},
             {"EVENT_NAME, DEFINER, TIME_ZONE, EVENT_DEFINITION, EVENT_TYPE, EXECUTE_AT, INTERVAL_VALUE, "
              "INTERVAL_FIELD, SQL_MODE, STARTS, ENDS, STATUS, ON_COMPLETION, EVENT_COMMENT",
              "EVENTS", "EVENT_SCHEMA", "EVENT_NAME"}})
        for (auto& row : rows_of("SELECT " + columns + " FROM information_schema." + table + " WHERE " +
                                 schema + " = DATABASE() ORDER BY " + order))
            out.push_back(table + " " + row);
    return out;
}

// Views that sort before the table or view they read, one over a view, one over a table without
// a primary key (whose rows a dump that wrote a view's rows would load twice).
void make_views(const MariaDbServer& server, const std::string& db) {
    // Creating the database needs a call of its own, since the next call uses it as the default
    // database and its statements name tables without a prefix.
    ASSERT_TRUE(server.sql({"DROP DATABASE IF EXISTS `" + db + "`", "CREATE DATABASE `" + db + "`"}).ok());
    // The row (1, 'x') is in nopk twice and there is no key to refuse more, so loading its rows
    // again would raise no error and only show in the checksum. In name order a_over_m comes
    // before m_over_t, which it reads, so views cannot simply be loaded by name.
    ASSERT_TRUE(server
                    .sql({"CREATE TABLE t (id INT PRIMARY KEY, v VARCHAR(10))",
                          "INSERT INTO t VALUES (1, 'one'), (2, 'two'), (3, NULL)",
                          "CREATE TABLE nopk (a INT, b TEXT)",
                          "INSERT INTO nopk VALUES (1, 'x'), (1, 'x'), (2, NULL)",
                          "CREATE VIEW m_over_t AS SELECT id, v FROM t WHERE id > 1",
                          "CREATE VIEW a_over_m AS SELECT id FROM m_over_t",
                          "CREATE VIEW `b ``over`` nopk` AS SELECT a, COUNT(*) AS n FROM nopk GROUP BY a"},
                         db)
                    .ok());
}

// Stored programs as a plugin leaves them: four triggers of one table and event (their order
// counts; two were placed by FOLLOWS and PRECEDES), one with ";;" in its body, one that writes
// into another table (loaded before the rows, it would write there again), a procedure made under
// a SQL mode of its own, a function of another definer that a view calls, and an event of another
// time zone.
void make_programs(const MariaDbServer& server, const std::string& db) {
    // The SET SESSION lines act on the statements after them, so the order of this list matters
    // and all of it has to run on one connection. PRECEDES and FOLLOWS make the firing order
    // t_first, t second, t_stamp, t_upper, which differs from the order of creation. Seven
    // characters plus ";;" are nine, within the ten that column v takes. Under ANSI_QUOTES, "t" in
    // the procedure is a table name; under the default mode it would be a string.
    ASSERT_TRUE(
        server
            .sql(
                {"CREATE TABLE audit (n INT)", "INSERT INTO audit VALUES (7)",
                 "CREATE TRIGGER t_stamp BEFORE INSERT ON t FOR EACH ROW SET NEW.v = CONCAT(LEFT(NEW.v, 7), "
                 "';;')",
                 "CREATE TRIGGER t_upper BEFORE INSERT ON t FOR EACH ROW SET NEW.v = UPPER(NEW.v)",
                 "CREATE TRIGGER t_first BEFORE INSERT ON t FOR EACH ROW PRECEDES t_stamp SET NEW.v = "
                 "TRIM(NEW.v)",
                 "CREATE TRIGGER `t second` BEFORE INSERT ON t FOR EACH ROW\n  FOLLOWS `t_first` SET NEW.v = "
                 "NEW.v",
                 "CREATE TRIGGER nopk_audit AFTER INSERT ON nopk FOR EACH ROW BEGIN INSERT INTO audit VALUES "
                 "(NEW.a); INSERT INTO audit VALUES (-1); END",
                 "SET SESSION sql_mode = 'ANSI_QUOTES,NO_ENGINE_SUBSTITUTION'",
                 "CREATE PROCEDURE count_rows(IN above INT, OUT n INT) BEGIN SELECT COUNT(*) INTO n FROM "
                 "\"t\" "
                 "WHERE \"id\" > above; SELECT n; END",
                 "SET SESSION sql_mode = DEFAULT",
                 "CREATE DEFINER = 'wiper'@'%' FUNCTION f_double(x INT) RETURNS INT DETERMINISTIC RETURN x * "
                 "2",
                 "CREATE VIEW c_calls AS SELECT id, f_double(id) AS twice FROM t",
                 "SET SESSION time_zone = '+02:00'",
                 "CREATE EVENT purge_audit ON SCHEDULE EVERY 1 DAY STARTS '2031-01-01 03:00:00' DISABLE "
                 "COMMENT "
                 "'nightly' DO DELETE FROM audit"},
                db)
            .ok());
}

TEST_F(MySqlWipeTest, ADumpedDatabaseWithViewsLoadsBackEveryTableOnceAndEveryView) {
    make_views(server(), "viewed");
    make_programs(server(), "viewed");
    auto before = mysql::Connection::open(server().root("viewed"));
    ASSERT_TRUE(before.ok());
    const auto contents = contents_of(*before);
    // Checksums of three tables, then the rows of four views (a_over_m 2, b `over` nopk 2, c_calls
    // 3, m_over_t 2), five triggers, two routines, four parameters, as a function's return value
    // counts as one, and one event. Checking the number first keeps a failed query from making the
    // later comparison pass on nothing.
    ASSERT_EQ(contents.size(), 3u + 2 + 2 + 2 + 3 + 5 + 2 + 4 + 1) << ::testing::PrintToString(contents);

    const fs::path dumps = dir / "views";
    auto r = database_wipe::wipe_mysql_database(entry("viewed", {}, true), dumps, markers, 1'750'000'000);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_TRUE(tables_of("viewed").empty());
    const fs::path file = dumps / "viewed_backup_1750000000.sql";
    const std::string dump = test::slurp(file);
    // A view has to be removed with DROP VIEW and recreated; the two checks after this one rule
    // out that it is treated as a table or given rows.
    EXPECT_NE(dump.find("DROP VIEW IF EXISTS `a_over_m`;\nCREATE "), std::string::npos) << dump;
    EXPECT_EQ(dump.find("DROP TABLE IF EXISTS `a_over_m`"), std::string::npos);
    EXPECT_EQ(dump.find("INSERT INTO `m_over_t`"), std::string::npos);
    // A view can only be created once what it reads exists, so m_over_t has to come before
    // a_over_m, against the order of their names.
    EXPECT_LT(dump.find("VIEW `m_over_t`"), dump.find("VIEW `a_over_m`"));
    // The same holds for a function that a view calls.
    EXPECT_LT(dump.find("FUNCTION `f_double`"), dump.find("VIEW `c_calls`"));
    // With the trigger in place first, the three rows of nopk would each write two more into
    // audit, giving seven rows where there was one.
    EXPECT_LT(dump.find("INSERT INTO `nopk`"), dump.find("TRIGGER nopk_audit"));
    // Both fire on the same table and event, so their order in the file decides the order in which
    // they fire after the load.
    EXPECT_LT(dump.find("TRIGGER t_stamp"), dump.find("TRIGGER t_upper"));
    // One trigger body holds ";;", so neither a single nor a double semicolon could mark the end
    // of a statement for the client.
    EXPECT_NE(dump.find("DELIMITER $$\nCREATE DEFINER="), std::string::npos) << "a delimiter inside a body";

    ASSERT_EQ(server().load(file.string(), dir.file("views.log")), 0) << test::slurp(dir / "views.log");
    auto after = mysql::Connection::open(server().root("viewed"));
    ASSERT_TRUE(after.ok());
    // Covers what a checksum alone would miss: view rows, trigger order, definers, SQL modes and
    // the event's time zone.
    EXPECT_EQ(contents_of(*after), contents);
}

TEST_F(MySqlWipeTest, TableModeDropsAListedViewAsAViewAndTheDumpBringsItBack) {
    make_views(server(), "viewed_tables");
    make_programs(server(), "viewed_tables");
    auto before = mysql::Connection::open(server().root("viewed_tables"));
    ASSERT_TRUE(before.ok());
    const auto contents = contents_of(*before);
    const fs::path dumps = dir / "view_tables";
    // Lists one view and one table. The view is neither the last one to depend on its source nor a
    // source itself, while nopk still has a view reading it.
    auto r = database_wipe::wipe_mysql_database(entry("viewed_tables", {"a_over_m", "nopk"}, false), dumps,
                                                markers, 1'750'000'000);
    ASSERT_TRUE(r.ok()) << r.error();
    // The view counts towards the "2 tables" but adds no rows, so the total is the three rows of
    // nopk.
    EXPECT_EQ(*r,
              "  Backup created: viewed_tables_backup_1750000000.sql\n"
              "  Dropped view: a_over_m\n"
              "  Dropped table: nopk (3 rows)\n"
              "  Successfully dropped 2 tables (3 total rows)\n");
    // The view over nopk stays in the list although its table is gone; the server keeps such a
    // view until it is dropped itself.
    EXPECT_EQ(tables_of("viewed_tables"),
              (std::vector<std::string>{"audit", "b `over` nopk", "c_calls", "m_over_t", "t"}));
    // Four of the five triggers are left, since dropping nopk took nopk_audit with it.
    EXPECT_EQ(
        one("SELECT 'triggers', COUNT(*) FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE()",
            "viewed_tables"),
        "4");
    EXPECT_EQ(one("SELECT 'rows', COUNT(*) FROM t", "viewed_tables"), "3");

    const fs::path file = dumps / "viewed_tables_backup_1750000000.sql";
    ASSERT_EQ(server().load(file.string(), dir.file("view_tables.log")), 0)
        << test::slurp(dir / "view_tables.log");
    auto after = mysql::Connection::open(server().root("viewed_tables"));
    ASSERT_TRUE(after.ok());
    // The load also gives nopk its trigger back, which the list of tables to drop never mentioned.
    EXPECT_EQ(contents_of(*after), contents);
}

// An object the wipe user may not read fails the dump as an unreadable table does, and nothing
// of the entry is dropped: a view without SHOW VIEW, events without EVENT (the server then lists
// none), a routine whose text the server hides.
TEST_F(MySqlWipeTest, AnObjectTheUserMayNotReadFailsTheDumpAndNothingIsDropped) {
    make_views(server(), "viewed_hidden");
    make_programs(server(), "viewed_hidden");
    // Leaves out SHOW VIEW, EVENT and the right to read routine texts. Each case below adds back
    // all but one of these, so its failure has a single cause.
    const std::string all_but = "SELECT, DROP, CREATE, TRIGGER";
    // A user, what it is granted, and the start of the error expected for what it lacks.
    struct Case {
        std::string user;
        std::vector<std::string> grants;
        std::string error;
    };
    for (const auto& c :
         std::vector<Case>{{"noview",
                            {all_but + ", EVENT", "SELECT ON mysql.proc"},
                            "Failed to read view a_over_m: SHOW VIEW"},
                           {"noevent",
                            {all_but + ", SHOW VIEW", "SELECT ON mysql.proc"},
                            "Failed to read events: Access denied"},
                           {"noroutine",
                            {all_but + ", SHOW VIEW, EVENT, EXECUTE"},
                            "Failed to read function f_double: its definition is not shown to this user"}}) {
        SCOPED_TRACE(c.user);
        // Users belong to the server and not to a database, so one left over from an earlier run
        // is dropped first.
        std::vector<std::string> grants{"DROP USER IF EXISTS '" + c.user + "'@'%'",
                                        "CREATE USER '" + c.user + "'@'%' IDENTIFIED BY 'pw'"};
        // A grant that names its own target is used as it stands, as with SELECT ON mysql.proc,
        // which lets the user read routine texts. The others are given the test's database: "GRANT
        // ... ON viewed_hidden.* TO 'noview'@'%'". In the last case EXECUTE lets the user see that
        // the function exists but not its body.
        for (const auto& g : c.grants)
            grants.push_back("GRANT " + g +
                             (g.find(" ON ") == std::string::npos ? " ON viewed_hidden.*" : "") + " TO '" +
                             c.user + "'@'%'");
        ASSERT_TRUE(server().sql(grants).ok());
        // Listing only t and a_over_m changes nothing: a routine or the events that cannot be read
        // stop a table-mode wipe too.
        for (const bool whole : {true, false}) {
            auto e = entry("viewed_hidden", {"t", "a_over_m"}, whole);
            e.user = c.user;
            e.password = "pw";
            auto r = database_wipe::wipe_mysql_database(e, dir / "hidden", markers, 1);
            ASSERT_FALSE(r.ok());
            // Only the start is compared, because the server's own wording follows it.
            EXPECT_EQ(r.error().rfind("Backup failed: " + c.error, 0), 0u) << r.error();
            // Three tables and four views. Every user here holds DROP, so they are still there
            // because the dump failed and not because a drop was refused.
            EXPECT_EQ(tables_of("viewed_hidden").size(), 7u);
            EXPECT_EQ(
                one("SELECT 'n', COUNT(*) FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE()",
                    "viewed_hidden"),
                "5");
        }
    }
}

TEST_F(MySqlWipeTest, OnACaseSensitiveServerOnlyTheExactTableNameIsDropped) {
    ASSERT_TRUE(
        server()
            .sql({"DROP DATABASE IF EXISTS cases", "CREATE DATABASE cases",
                  "CREATE TABLE cases.Keep_Me_Not (id INT)", "INSERT INTO cases.Keep_Me_Not VALUES (1), (2)"})
            .ok());
    // The test only means something when the server tells names apart by case, which is what 0
    // stands for.
    ASSERT_EQ(one("SHOW VARIABLES LIKE 'lower_case_table_names'", "mysql"), "0");
    test::LogCapture log(database_wipe::kLogModule);
    // Without a directory for dumps no backup is made, so the report has no line about one.
    auto r =
        database_wipe::wipe_mysql_database(entry("cases", {"keep_me_not"}, false), std::nullopt, markers, 1);
    ASSERT_TRUE(r.ok()) << r.error();
    // A name that matches no table is reported as dropped with 0 rows, and the run still counts as
    // a success.
    EXPECT_EQ(*r,
              "  Dropped table: keep_me_not (0 rows)\n"
              "  Successfully dropped 1 tables (0 total rows)\n");
    EXPECT_TRUE(log.contains("[DB_WIPE] Dropped table keep_me_not with 0 rows"));
    // The table spelt with capitals and its two rows are untouched.
    EXPECT_EQ(tables_of("cases"), std::vector<std::string>{"Keep_Me_Not"});
    EXPECT_EQ(one("SELECT 'rows', COUNT(*) FROM Keep_Me_Not", "cases"), "2");
}

TEST_F(MySqlWipeTest, TableModeDropsTheListedTablesAndTakesAMissingOneAsDropped) {
    make_shop("shop_tables");
    test::LogCapture log(database_wipe::kLogModule);
    // The last name is given raw, with its single backtick; quoting it is the wipe's task, not the
    // entry's.
    auto r = database_wipe::wipe_mysql_database(entry("shop_tables", {"players", "missing", "we`ird"}, false),
                                                std::nullopt, markers, 1);
    ASSERT_TRUE(r.ok()) << r.error();
    // Three rows from players, none from the missing table and two from the third add up to five,
    // and the missing table is counted among the three dropped.
    EXPECT_EQ(*r,
              "  Dropped table: players (3 rows)\n"
              "  Dropped table: missing (0 rows)\n"
              "  Dropped table: we`ird (2 rows)\n"
              "  Successfully dropped 3 tables (5 total rows)\n");
    // The table that was not listed is still there.
    EXPECT_EQ(tables_of("shop_tables"), std::vector<std::string>{"empty_one"});
    EXPECT_TRUE(log.contains("[DB_WIPE] Released lock for database: shop_tables@127.0.0.1"));
    // The entry carries the password, so every captured line is searched for it.
    for (const auto& line : log.lines())
        EXPECT_EQ(line.find(testing::kMariaDbPassword), std::string::npos) << line;

    // An empty list without the whole-database flag drops nothing; it is not read as a wish to
    // drop everything.
    auto none = database_wipe::wipe_mysql_database(entry("shop_tables", {}, false), std::nullopt, markers, 1);
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(*none, "  Successfully dropped 0 tables (0 total rows)\n");
}

TEST_F(MySqlWipeTest, ADatabaseBeingWipedElsewhereIsSkippedUntouched) {
    make_shop("shop_locked");
    auto first = entry("shop_locked", {}, true);
    // Claims the key directly, as a wipe running elsewhere would. An error counts as not claimed,
    // so the test cannot go on without holding the lock.
    ASSERT_TRUE(markers.claim_database_wipe(database_wipe::wipe_lock_key(first)).value_or(false));
    auto second = first;
    // Another spelling of the same server must still meet the lock claimed under 127.0.0.1.
    second.host = "LocalHost";
    auto r = database_wipe::wipe_mysql_database(second, std::nullopt, markers, 1);
    // A skipped database is a successful result with a fixed line and not an error.
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, database_wipe::kSkippedLine);
    EXPECT_EQ(tables_of("shop_locked").size(), 3u);
    // Gives back the claim the test made by hand.
    ASSERT_TRUE(markers.mark_database_wipe_inactive(database_wipe::wipe_lock_key(first)).ok());

    // The connection fails only after the lock has been taken, so this follows the path on which
    // the wipe has to release it without having done any work.
    auto bad = entry("no_such_db", {}, true);
    bad.password = "wrong";
    auto failed = database_wipe::wipe_mysql_database(bad, std::nullopt, markers, 1);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().rfind("Failed to create database connection: Access denied", 0), 0u)
        << failed.error();
    // Its lock is free again.
    EXPECT_TRUE(markers.claim_database_wipe(database_wipe::wipe_lock_key(bad)).value_or(false));
}

// The wipe scheduler's run of `entries`, each dumped first, for a profile of the test's own; its
// session row is checked to hold the errors the run reported.
Result<wipe_operations::WipeOutcome> run_scheduled_wipe(const fs::path& dir, MarkerManager& markers,
                                                        std::vector<DatabaseWipeConfig> entries) {
    // A database in which the run finds the rows it needs: the profile first, then its schedule,
    // then the session, which refers to both.
    test::Db db;
    Profile profile;
    profile.uuid = "p-m";
    profile.name = "Island";
    profile.install_path = (dir / "srv" / "Island").string();
    profile.tracking_id = "0123456789abcdef0123456789abcdef";
    // EXPECT is used in this function because ASSERT returns without a value and does not compile
    // in one that returns a result.
    EXPECT_TRUE(database::insert_profile_row(db.conn, profile).ok());
    auto sid = database::insert_wipe_schedule(
        db.conn, profile.uuid, {"daily", R"({"time":"04:00"})", {}, {}, false, true, false, {}}, std::nullopt,
        100);
    if (!sid.ok()) return err(sid.error());
    auto session = database::insert_wipe_session(db.conn, profile.uuid, *sid, "Daily Wipe", "feed0001",
                                                 json_write_wipe_options(WipeOptions{}), false, 100);
    if (!session.ok()) return err(session.error());
    WipeOptions options;
    options.database_wipes = std::move(entries);
    ServerWipeSchedule schedule;
    schedule.id = *sid;
    schedule.profile_uuid = profile.uuid;
    schedule.schedule_type = "daily";
    schedule.backup_before_wipe = true;
    // The entries travel to the run as JSON inside the schedule, so every field a test sets on
    // them also has to survive being written and read. The session row above is given default
    // options instead.
    schedule.wipe_options = json_write_wipe_options(options);
    ServerWipeSchedulerService service{markers};
    auto app = ipc::make_app_handle(std::make_shared<AppState>());
    auto r = wipe_operations::execute_wipe_operations(
        {service, app, profile, schedule, db.conn, "feed0001", *session});
    if (!r.ok()) return r;
    auto row = database::find_wipe_session(db.conn, *session);
    EXPECT_TRUE(row.ok());
    // The errors must be in the session's row already when the run returns, before the session is
    // completed.
    if (row.ok()) EXPECT_EQ(row->error_message, r->database_errors);
    EXPECT_TRUE(database::complete_wipe_session(db.conn, *session, std::nullopt, 200).ok());
    // Completing the session without an error of its own must not clear the errors stored earlier.
    EXPECT_EQ(database::find_wipe_session(db.conn, *session)->error_message, r->database_errors);
    return r;
}

// The names of the dumps the scheduled wipe left.
std::vector<std::string> scheduled_dumps(const fs::path& dir) {
    std::vector<std::string> files;
    // With an error code given, a directory that does not exist yields an empty list instead of an
    // exception, so a run that made no dump is seen as no files. The order of the names is
    // whatever the file system gives.
    std::error_code ec;
    for (const auto& f :
         fs::directory_iterator(dir / "Backups" / "automated_wipe_backups" / "feed0001" / "Database", ec))
        files.push_back(f.path().filename().string());
    return files;
}

TEST_F(MySqlWipeTest, AFailedDumpKeepsEveryTableAndTheRunGoesOnWithTheNextEntry) {
    make_shop("shop_partial");
    make_shop("shop_next");
    // The user may drop all three tables but lacks SELECT on one of them. The drops would have
    // worked, so tables that remain show that the failed dump held them back.
    ASSERT_TRUE(server()
                    .sql({"DROP USER IF EXISTS 'partial'@'%'", "CREATE USER 'partial'@'%' IDENTIFIED BY 'pp'",
                          "GRANT SELECT, DROP ON shop_partial.players TO 'partial'@'%'",
                          "GRANT INSERT, DROP ON shop_partial.`we``ird` TO 'partial'@'%'",
                          "GRANT SELECT, DROP ON shop_partial.empty_one TO 'partial'@'%'"})
                    .ok());
    auto partial = entry("shop_partial", {"players", "we`ird"}, false);
    partial.user = "partial";
    partial.password = "pp";
    partial.name = "Partial";
    auto next = entry("shop_next", {}, true);
    next.name = "Next";

    test::LogCapture log(wipe_operations::kLogModule);
    auto r = run_scheduled_wipe(dir.path(), markers, {partial, next});
    ASSERT_TRUE(r.ok()) << r.error();
    // The run as a whole is ok; what went wrong with single databases is reported in this optional
    // text, each error behind the entry's name.
    ASSERT_TRUE(r->database_errors);
    EXPECT_EQ(r->database_errors->rfind(
                  "Partial: Backup failed: Failed to read table we`ird: SELECT command denied", 0),
              0u)
        << *r->database_errors;
    // players could be read and dropped, yet it stays as well: one unreadable table stops the
    // whole entry.
    EXPECT_EQ(tables_of("shop_partial").size(), 3u);
    EXPECT_TRUE(tables_of("shop_next").empty());
    const auto files = scheduled_dumps(dir.path());
    // The failed entry leaves no file of its own, not even an unfinished one.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].rfind("shop_next_backup_", 0), 0u);
    EXPECT_TRUE(log.contains("Status: Completed with errors"));
    // The searched text spans two lines, which ties the status to the entry it belongs to.
    EXPECT_TRUE(log.contains("  Database 1: Partial\n    Status: Failed - Backup failed: "));
    EXPECT_TRUE(log.contains("  Database 2: Next\n  Backup created: shop_next_backup_"));
}

// A view whose table was dropped after it was made (the server keeps it) cannot be loaded back:
// the entry fails with the view's name and the server's words, and keeps its tables, its view, its
// trigger and its event, whole or by table; the next entry is wiped.
TEST_F(MySqlWipeTest, AnInvalidViewFailsTheDumpAndNothingOfTheEntryIsDropped) {
    // Run once as a whole-database wipe and once by table; the database is built again each time.
    for (const bool whole : {true, false}) {
        SCOPED_TRACE(whole);
        ASSERT_TRUE(server().sql({"DROP DATABASE IF EXISTS broken", "CREATE DATABASE broken"}).ok());
        // The table called gone has to exist while v_gone is created and is dropped afterwards.
        // The trigger comes after the rows, so they keep the values 1 and 2.
        ASSERT_TRUE(
            server()
                .sql({"CREATE TABLE t (id INT)", "INSERT INTO t VALUES (1), (2)",
                      "CREATE TABLE gone (id INT)", "CREATE VIEW a_valid AS SELECT id FROM t",
                      "CREATE VIEW v_gone AS SELECT id FROM gone", "DROP TABLE gone",
                      "CREATE TRIGGER t_double BEFORE INSERT ON t FOR EACH ROW SET NEW.id = NEW.id * 2",
                      "CREATE EVENT e_purge ON SCHEDULE EVERY 1 DAY DISABLE DO DELETE FROM t"},
                     "broken")
                .ok());
        make_shop("shop_after");
        auto broken = entry("broken", {"t", "v_gone"}, whole);
        broken.name = "Broken";
        auto next = entry("shop_after", {}, true);
        next.name = "Next";
        // A directory for each round: the dump of the first one would otherwise be counted again
        // in the second.
        test::TempDir run_dir{"mysql-invalid-view"};

        auto r = run_scheduled_wipe(run_dir.path(), markers, {broken, next});
        ASSERT_TRUE(r.ok()) << r.error();
        ASSERT_TRUE(r->database_errors);
        EXPECT_EQ(r->database_errors->rfind("Broken: Backup failed: Failed to read view v_gone: View "
                                            "'broken.v_gone' references invalid table(s)",
                                            0),
                  0u)
            << *r->database_errors;
        // The server's own text names the missing table, which tells a reader of the report what
        // to repair.
        EXPECT_NE(r->database_errors->find("(Table 'broken.gone' doesn't exist)"), std::string::npos)
            << *r->database_errors;
        // In table mode only t and v_gone were listed and t could be read without trouble, yet
        // neither was dropped.
        EXPECT_EQ(tables_of("broken"), (std::vector<std::string>{"a_valid", "t", "v_gone"}));
        EXPECT_EQ(one("SELECT 'rows', COUNT(*) FROM t", "broken"), "2");
        EXPECT_EQ(one("SELECT 'n', COUNT(*) FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = 'broken'",
                      "broken"),
                  "1");
        EXPECT_EQ(one("SELECT 'n', COUNT(*) FROM information_schema.EVENTS WHERE EVENT_SCHEMA = 'broken'",
                      "broken"),
                  "1");
        EXPECT_TRUE(tables_of("shop_after").empty());
        const auto files = scheduled_dumps(run_dir.path());
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].rfind("shop_after_backup_", 0), 0u);
    }
}

TEST_F(MySqlWipeTest, TheConnectionCommandsAnswerAsThePageExpects) {
    ASSERT_TRUE(server().sql({"DROP DATABASE IF EXISTS bare", "CREATE DATABASE bare"}).ok());
    testing::CommandHarness page(ipc::make_app_handle(std::make_shared<AppState>()));
    test::LogCapture log(database_wipe::kLogModule);
    // The same arguments are reused throughout and changed one field at a time.
    Json args{{"host", "127.0.0.1"},
              {"user", "wiper"},
              {"password", testing::kMariaDbPassword},
              {"database", "bare"},
              {"port", server().port()}};
    const std::string version = one("SHOW VARIABLES LIKE 'version'", "mysql");
    // The reply is compared as JSON text, quotes included, because that is what the page receives.
    EXPECT_EQ(page.call("test_database_connection", args),
              Json("Connection successful! MySQL version: " + version).dump());
    // A database without tables is answered with an empty array, not an error.
    EXPECT_EQ(page.call("get_database_tables", args), "[]");
    EXPECT_TRUE(log.contains("[DB_WIPE] Found 0 tables in database bare"));
    make_shop("listed");
    args["database"] = "listed";
    EXPECT_EQ(page.call("get_database_tables", args), R"(["empty_one","players","we`ird"])");

    args["password"] = "not-the-password";
    // Both commands word a refused login alike; an error reply starts with ERR followed by the
    // message as a JSON string.
    for (const char* command : {"test_database_connection", "get_database_tables"}) {
        const auto reply = page.call(command, args);
        EXPECT_EQ(reply.rfind("ERR \"Failed to create connection: Access denied for user 'wiper'", 0), 0u)
            << reply;
    }
    EXPECT_TRUE(log.contains("[DB_WIPE] Failed to create connection pool: Access denied"));
    // Neither the right password nor the wrong one may reach the log, also not as part of the
    // server's refusal.
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.find(testing::kMariaDbPassword), std::string::npos) << line;
        EXPECT_EQ(line.find("not-the-password"), std::string::npos) << line;
    }
    // Above 65535, the highest TCP port, so the answer has to be an error.
    args["port"] = 70000;
    EXPECT_EQ(page.call("test_database_connection", args).rfind("ERR ", 0), 0u);
}

TEST(MySqlClientLimits, ASilentListenerEndsWithinTheConnectLimit) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    // The structure is zeroed, so the port is 0 and the system picks a free one; getsockname reads
    // back which.
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // Nothing ever calls accept, but the kernel completes the connection on its own. The client is
    // connected and then waits for a greeting that never comes.
    ASSERT_EQ(::listen(fd, 4), 0);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    const auto start = std::chrono::steady_clock::now();
    mysql::Limits limits;
    // One second for the whole opening, including the wait for the server's first words.
    limits.connect = std::chrono::seconds(1);
    auto conn = mysql::Connection::open({"127.0.0.1", ntohs(a.sin_port), "u", "p", "d"}, limits);
    const auto took = std::chrono::steady_clock::now() - start;
    ::close(fd);
    EXPECT_FALSE(conn.ok());
    // Well above the one-second limit, so a slow machine does not fail the test, while a much
    // longer read limit still shows.
    EXPECT_LT(took, std::chrono::seconds(20)) << "the read limit, not the connect limit, ended the wait";
}

// Name look-ups that end only when the test says so, as under a DNS server that never answers.
struct HeldLookUps : std::enable_shared_from_this<HeldLookUps> {
    std::mutex m;
    // The host and the callback of each look-up that has not been answered yet; guarded by the
    // mutex.
    std::vector<std::pair<std::string, mysql::ResolveDone>> held;
    bool released = false;
    // Atomic, so tests can read the number of look-ups begun without taking the mutex.
    std::atomic<unsigned> entered{0};

    mysql::NameResolver resolver() {
        // Stores the callback and returns at once, so the look-up stays open without blocking the
        // thread that asked. The time limit it is given is ignored on purpose: the caller has to
        // enforce that itself.
        return [self = shared_from_this()](const std::string& host, std::chrono::steady_clock::duration,
                                           mysql::ResolveDone done) {
            ++self->entered;
            std::lock_guard l(self->m);
            self->held.emplace_back(host, std::move(done));
        };
    }
    void release() {
        std::vector<std::pair<std::string, mysql::ResolveDone>> answers;
        {
            std::lock_guard l(m);
            // The callbacks are moved out under the lock and called after it is released. One that
            // started a new look-up would otherwise wait for a mutex its own thread holds.
            answers.swap(held);
        }
        for (auto& [host, done] : answers) done(err("Unknown server host '" + host + "' (released)"));
    }
};

// The threads of this process, as the system counts them.
std::size_t threads_now() {
    std::size_t n = 0;
    // Linux keeps one directory entry per thread here, so counting entries counts threads.
    for ([[maybe_unused]] const auto& task : fs::directory_iterator("/proc/self/task")) ++n;
    return n;
}

// A look-up that never ends fails the connection at the connect limit and leaves no thread behind
// waiting for it; its late answer finds nobody and is dropped.
TEST(MySqlClientLimits, AHostNameThatDoesNotResolveFailsWithinTheConnectLimit) {
    auto held = std::make_shared<HeldLookUps>();
    mysql::Limits limits;
    limits.connect = std::chrono::seconds(1);
    limits.resolve = held->resolver();
    // Counted before the connection is tried, as the mark to compare with afterwards.
    const auto threads = threads_now();
    auto conn = mysql::Connection::open({"slow.example", 3306, "u", "p", "d"}, limits);
    ASSERT_FALSE(conn.ok());
    // The limit appears in the message, so the text changes with the value set above.
    EXPECT_EQ(conn.error(), "Unknown server host 'slow.example': the name look-up did not end within 1 s");
    EXPECT_EQ(held->entered, 1u);
    // At most as many as before and not exactly as many, because other threads of the process may
    // end in the meantime.
    EXPECT_LE(threads_now(), threads) << "a thread stays behind the look-up";
    // The connection has long failed by now; the late callback must run without touching anything
    // that went with it.
    held->release();
}

// The system's resolver on the runtime's context: a name that cannot exist fails with the look-up's
// own text, and an address is used as it stands.
TEST(MySqlClientLimits, TheSystemResolverAnswersThroughTheRuntime) {
    mysql::Limits limits;
    limits.connect = std::chrono::seconds(5);
    // The ending .invalid is reserved for names that never resolve, so the result does not depend
    // on the network.
    auto unknown = mysql::Connection::open({"no-such-host.invalid", 3306, "u", "p", "d"}, limits);
    ASSERT_FALSE(unknown.ok());
    // Only the start is compared, as the rest is the system resolver's wording.
    EXPECT_EQ(unknown.error().rfind("Unknown server host 'no-such-host.invalid'", 0), 0u) << unknown.error();
    std::atomic<bool> asked{false};
    // Answers at once with an error of its own. If the numeric address were sent through the
    // resolver, the flag would be set and the connection would fail with "asked".
    limits.resolve = [&](const std::string&, std::chrono::steady_clock::duration, mysql::ResolveDone done) {
        asked = true;
        done(err("asked"));
    };
    // Nothing listens on the free port, so the attempt is refused by the system after the address
    // was used directly.
    auto refused = mysql::Connection::open({"127.0.0.1", MariaDbServer::free_port(), "u", "p", "d"}, limits);
    ASSERT_FALSE(refused.ok());
    EXPECT_FALSE(asked);
    EXPECT_NE(refused.error().find("127.0.0.1"), std::string::npos) << refused.error();
}

// The page's connection calls wait on a pool of their own: with as many of them held in their name
// look-up as the blocking pool has threads, blocking work (every database call and command) still
// runs before any of them ends.
TEST(MySqlConnectionCommands, HeldLookUpsLeaveTheBlockingPoolFree) {
    auto held = std::make_shared<HeldLookUps>();
    auto state = std::make_shared<AppState>();
    // Placed in the state before the handle is made from it, so the commands find this resolver
    // and not the system's.
    state->manage(mysql::HostResolver{held->resolver()});
    const auto app = ipc::make_app_handle(state);
    // As many calls as the blocking pool has threads: if each held one while waiting, none would
    // be left for other work.
    const unsigned calls = Runtime::get().blocking_pool().max_threads();
    std::atomic<unsigned> answered{0}, refused{0};
    // Odd numbers test a connection and even ones list tables, so both commands are held at once.
    // The counters are captured by reference, which is why the test waits for all answers before
    // it ends.
    for (unsigned i = 0; i < calls; ++i)
        spawn([&, app, i]() -> awaitable<void> {
            namespace page = vam::commands::database_wipe_commands;
            std::string error;
            if (i % 2) {
                auto r = co_await page::test_database_connection("slow.example", "u", "p", "d", 3306, app);
                if (!r.ok()) error = r.error();
            } else {
                auto r = co_await page::get_database_tables("slow.example", "u", "p", "d", 3306, app);
                if (!r.ok()) error = r.error();
            }
            // A call with any other outcome still counts as answered but not as refused, which the
            // last check would show.
            if (error.rfind("Failed to create connection: Unknown server host 'slow.example'", 0) == 0)
                ++refused;
            // Raised last, so once every call has answered the count of refusals is final.
            ++answered;
        });
    // Waits until every call has reached its look-up; checked earlier, the pool might look free
    // just because the calls had not got that far.
    ASSERT_TRUE(vam::testing::eventually([&] { return held->entered >= calls; }));
    // Reads the counter from inside the blocking pool. A zero shows that this work ran while all
    // the look-ups were still held; if they filled the pool, it could not start until they ended.
    EXPECT_EQ(block_on(blocking([&] { return answered.load(); })), 0u)
        << "blocking work waited for a held look-up";
    held->release();
    ASSERT_TRUE(vam::testing::eventually([&] { return answered == calls; }));
    // Every call ended with the look-up's error passed through under the command's own prefix.
    EXPECT_EQ(refused, calls);
}

}  // namespace
}  // namespace vam
