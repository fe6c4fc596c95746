// The automatic player profile backups: game-log lines on the event hub, the periodic schedule on
// a fixed wall clock and a short check period, with a real database and real installation folders.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>

#include "../support/database_fixture.hpp"
#include "../support/eventually.hpp"
#include "../support/service_ports.hpp"
#include "database/backup_settings.hpp"
#include "ipc/events.hpp"
#include "services/player_profile_backup_service.hpp"

namespace vam::test {
namespace {

namespace fs = std::filesystem;

// The same id in both letter cases: profile files and log lines may carry capitals, while the id
// read from a line is expected in lowercase.
constexpr const char* kPlayerProfileBackupServiceAutomaticId = "0123456789abcdef0123456789abcdef";
constexpr const char* kPlayerProfileBackupServiceAutomaticIdCaps = "0123456789ABCDEF0123456789ABCDEF";
constexpr const char* kPlayerProfileBackupServiceAutomaticOther = "ffffffffffffffffffffffffffffffff";

TEST(PlayerProfileBackupLogLines, NameAndIdOfJoinAndLeaveLines) {
    struct Case {
        std::string line, name;
        std::optional<std::string> id;
    };
    const std::string id = kPlayerProfileBackupServiceAutomaticId,
                      caps = kPlayerProfileBackupServiceAutomaticIdCaps,
                      other = kPlayerProfileBackupServiceAutomaticOther;
    // The two extractors are independent: the id 1234 is refused, yet Bob's name still comes out
    // of that line. A line of blanks gives an empty name and no id, not a failure. Lines that are
    // neither a join nor a leave still give some text as a name, such as "12]", so a result alone
    // does not prove that the line was about a player.
    for (const auto& c : std::vector<Case>{
             {"2025.03.07_21.05.09: Bob [UniqueNetId:" + caps + "] joined this ARK!", "Bob", id},
             {"  Bob [EOS:" + id + "] left this ARK!  ", "Bob", id},
             // A name that imitates the marker: the game's own, the last one, names the player.
             {"2025.03.07_21.05.09: Eve [UniqueNetId:" + other + "] [UniqueNetId:" + id +
                  "] joined this ARK!",
              "Eve", id},
             {"2025.03.07_21.05.09: Bob [UniqueNetId:1234] joined this ARK!", "Bob", std::nullopt},
             {"[Ann] joined", "Ann", std::nullopt},
             {"21.05.09: Carl joined this ARK!", "Carl", std::nullopt},
             {"[KillerSID: 12] Dan.x died", "12]", std::nullopt},
             {"2025.03.07: 21.05.09:", "2025.03.07:", std::nullopt},
             {" \t ", "", std::nullopt},
         }) {
        EXPECT_EQ(extract_player_name(c.line), c.name) << c.line;
        EXPECT_EQ(extract_eosid_from_log(c.line), c.id) << c.line;
    }
}

// The test body and the service work on one database file through separate connections, so a
// setting written here reaches the running service. `m` guards `events`, `online` and `now`, which
// the callbacks use while the test body polls.
struct AutoBackup : ::testing::Test {
    Db db;
    TempDir home{"ppb-auto"};
    fs::path install = home / "srv";
    fs::path map = install / "ShooterGame" / "Saved" / "SavedArks" / "TheIsland_WP";
    ipc::AppHandle app = ipc::make_app_handle(std::make_shared<AppState>());
    std::shared_ptr<PlayerProfileBackupService> service;
    std::mutex m;
    std::vector<std::pair<std::string, Json>> events;
    Json online = Json::array();
    // The clock stands still at this number of milliseconds, so the time of the next periodic run
    // can be compared exactly.
    std::uint64_t now = 1'000'000'000'000;

    void SetUp() override {
        // The file name is in capitals while the tests expect the lowercase id in the database, so
        // a backup has to match the two without regard to case.
        spit(map / (std::string(kPlayerProfileBackupServiceAutomaticIdCaps) + ".arkprofile"), "bob");
        spit(map / (std::string(kPlayerProfileBackupServiceAutomaticOther) + ".arkprofile"), "eve");
        exec(db.conn, "INSERT INTO profiles (uuid, name, install_path) VALUES ('u1', 'One', '" +
                          install.string() + "')");
        set("backups_directory", (home / "backups").string());
        set("player_profile_backups_enabled", 1);
        // Success and failure events go into one list in order of arrival. Capturing `e` by value
        // is enough because it points to a string literal, which outlives the loop.
        for (const char* e : {"player-backup-created", "player-backup-error"})
            app.events->listen(e, [this, e](const std::string& payload) {
                std::lock_guard l(m);
                events.emplace_back(e, Json::parse(payload));
            });
        // The service owns this second connection; `db.conn` stays with the test for settings and
        // queries.
        auto own = database::init_database(db.path);
        ASSERT_TRUE(own.ok()) << own.error();
        service = std::make_shared<PlayerProfileBackupService>(
            std::make_shared<DbConn>(std::move(*own)), app,
            std::make_shared<vam::testing::StandInLaunchOptions>("TheIsland_WP"),
            std::make_shared<vam::testing::StandInOnlinePlayers>(
                [this]() -> awaitable<Result<ipc::RconManagerResponse<>>> {
                    ipc::RconManagerResponse<> r;
                    r.success = true;
                    // The coroutine never suspends after taking this lock, so the mutex is
                    // released by the same run of code that took it.
                    std::lock_guard l(m);
                    r.data = online;
                    co_return r;
                }));
        // The short check period lets the service notice a changed setting or a new schedule
        // within the time that the tests wait.
        service->check_period = std::chrono::milliseconds(20);
        service->clock = Clock::millis([this] {
            std::lock_guard l(m);
            return now;
        });
    }
    // The service must stop before the members go. It is declared before the mutex, the events and
    // the clock value, so these are destroyed first, and a callback still running would use them
    // after their end.
    void TearDown() override { service->stop(); }
    template <class V>
    void set(const char* column, const V& value) {
        // An ASSERT in a helper returns only from the helper; the test is marked as failed but
        // goes on.
        ASSERT_TRUE(database::write_backup_settings_column(db.conn, column, value).ok());
    }
    void log_line(const std::string& type, const std::string& uuid, const std::string& line) {
        Json payload{{"profile_uuid", uuid},
                     {"profile_name", "One"},
                     {"log_content", line},
                     {"log_type", type},
                     {"timestamp", 1}};
        ASSERT_TRUE(app.events->emit("rcon-game-log", json_write(payload)).ok());
    }
    std::size_t event_count() {
        // Pollers call this again and again, so the lock is held only for the count. Do not call
        // it while holding `m`, because a std::mutex cannot be locked twice by one thread.
        std::lock_guard l(m);
        return events.size();
    }
    std::string rows() {
        return query_rows(db.conn, "SELECT backup_type, player_name FROM player_profile_backups ORDER BY id");
    }
};

TEST_F(AutoBackup, JoinAndLeaveLinesBackUpThePlayerWhenTheirSwitchesAreOn) {
    service->start();
    const std::string join =
        "2025.03.07_21.05.09: Bob [UniqueNetId:" + std::string(kPlayerProfileBackupServiceAutomaticIdCaps) +
        "] joined this ARK!";
    // The listener decides before the emit returns: none of these starts a backup.
    ASSERT_TRUE(app.events->emit("rcon-game-log", "not json").ok());
    // The log type decides and not the text: a join line that arrives as a command is ignored.
    log_line("command", "u1", join);
    // With "u1" in the list the profile is left out. The next list holds just "U1", and the
    // backups further down still happen, which shows that the comparison heeds letter case.
    ASSERT_TRUE(database::write_player_profile_excluded_uuids(db.conn, {"U1", "u1"}).ok());
    log_line("player_join", "u1", join);
    ASSERT_TRUE(database::write_player_profile_excluded_uuids(db.conn, {"U1"}).ok());
    set("player_profile_backup_on_connect", 0);
    // This line is refused by the connect switch alone, since "u1" is no longer excluded.
    log_line("player_join", "u1", join);

    // The text is still the join line, but the type makes it a "disconnect" backup, and that has
    // its own switch, which is on while the connect switch is off.
    log_line("player_leave", "u1", join);
    // Waiting for the first event before the next line is sent fixes the order of the rows and
    // makes `events[1]` the connect backup.
    ASSERT_TRUE(testing::eventually([&] { return event_count() == 1; }));
    set("player_profile_backup_on_connect", 1);
    log_line("player_join", "u1", join);
    ASSERT_TRUE(testing::eventually([&] { return event_count() == 2; }));
    EXPECT_EQ(rows(), "disconnect|Bob\nconnect|Bob");
    std::lock_guard l(m);
    EXPECT_EQ(events[1].first, "player-backup-created");
    EXPECT_EQ(json_write(events[1].second),
              R"({"backup_type":"connect","player_name":"Bob","profile_uuid":"u1"})");
}

TEST_F(AutoBackup, AFailedBackupIsReportedWithItsText) {
    service->start();
    // The map folder is made again but left empty, so the error is about missing profile files and
    // not about a missing folder.
    fs::remove_all(map);
    fs::create_directories(map);
    log_line(
        "player_join", "u1",
        "Bob [UniqueNetId:" + std::string(kPlayerProfileBackupServiceAutomaticId) + "] joined this ARK!");
    ASSERT_TRUE(testing::eventually([&] { return event_count() == 1; }));
    std::lock_guard l(m);
    // A failure is announced by an event of its own, whose payload has the error text but no
    // profile id.
    EXPECT_EQ(events[0].first, "player-backup-error");
    EXPECT_EQ(json_write(events[0].second), Json({{"backup_type", "connect"},
                                                  {"error", "No .arkprofile files found in " + map.string()},
                                                  {"player_name", "Bob"}})
                                                .dump());
}

TEST_F(AutoBackup, PeriodicCyclesFollowTheSchedule) {
    set("player_profile_backup_periodic", 1);
    set("player_profile_backup_interval_minutes", 0);  // refused: 30 minutes
    {
        std::lock_guard l(m);
        // Two of these must give neither a row nor an event: the player without a name whose id is
        // "Unknown", and Zed, whose profile "gone" is not in the database. That leaves Bob and
        // Eve.
        online = Json::array(
            {{{"profile_uuid", "u1"},
              {"players",
               Json::array({{{"name", "Bob"}, {"eosid", kPlayerProfileBackupServiceAutomaticIdCaps}},
                            {{"name", "Eve"}, {"eosid", kPlayerProfileBackupServiceAutomaticOther}},
                            {{"eosid", "Unknown"}}})}},
             {{"profile_uuid", "gone"}, {"players", Json::array({{{"name", "Zed"}}})}}});
    }
    service->start();
    ASSERT_TRUE(testing::eventually([&] { return service->next_periodic_backup().has_value(); }));
    // Starting the service only sets the time of the first run, 1,000,000,000,000 + 1,800,000
    // milliseconds; it does not make a backup at once.
    EXPECT_EQ(service->next_periodic_backup(), now + 30 * 60000);

    // Zero lies before the fixed clock, so the next check finds the run due. The run after it is
    // counted from the clock again and not from zero, which gives the same time as before.
    service->reschedule_periodic_backup(0);
    ASSERT_TRUE(testing::eventually(
        [&] { return query_text(db.conn, "SELECT COUNT(*) FROM player_profile_backups") == "2"; }));
    // Sorting by name keeps the check free of the order in which the players were saved. Bob was
    // listed with a capital id, and his row holds the lowercase one.
    EXPECT_EQ(query_rows(db.conn,
                         "SELECT backup_type, player_name, player_eosid FROM player_profile_backups ORDER BY "
                         "player_name"),
              "periodic|Bob|" + std::string(kPlayerProfileBackupServiceAutomaticId) + "\nperiodic|Eve|" +
                  kPlayerProfileBackupServiceAutomaticOther);
    EXPECT_EQ(service->next_periodic_backup(), now + 30 * 60000);
    // Periodic backups are silent: the two that were made sent no "player-backup-created", unlike
    // those started by log lines.
    EXPECT_EQ(event_count(), 0u);

    set("player_profile_backup_periodic", 0);
    // Switching the schedule off while the service runs also clears the announced time.
    ASSERT_TRUE(testing::eventually([&] { return !service->next_periodic_backup().has_value(); }));
}

}  // namespace
}  // namespace vam::test
