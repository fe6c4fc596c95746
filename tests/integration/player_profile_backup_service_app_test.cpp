// The automatic player profile backups in the running application, on its real clock: a fake game
// server that the application starts itself, whose game log (read by the application's own poller
// every 5 s) and player list (read into the player cache every 30 s) the test changes while it
// runs; the archives under the backups folder, the rows in the database file and the events on
// /events.
#include <gtest/gtest.h>

#include <thread>

#include "../fakes/ark_server/fake_ark_install.hpp"
#include "../support/database_fixture.hpp"
#include "commands/cmdline_commands/support.hpp"
#include "database/backup_settings.hpp"
#include "platform/server_process.hpp"
#include "utils/install_paths.hpp"
#include "utils/process_match.hpp"
// After the fixtures, whose helpers name gtest's `testing` before vam::testing exists.
#include "../support/running_app.hpp"

namespace vam::testing {
namespace {

namespace fs = std::filesystem;
namespace sm = commands::server_management;
using nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kPlayerProfileBackupServiceAppUuid = "uuid-p";
constexpr const char* kBob = "00aa11bb22cc33dd44ee55ff66778899";
constexpr const char* kBobCaps = "00AA11BB22CC33DD44EE55FF66778899";
constexpr const char* kMallory = "ffeeddccbbaa99887766554433221100";

std::uint64_t now_ms() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
}

class PlayerBackupServiceApp : public ::testing::Test {
  protected:
    void SetUp() override {
        fake.write_control(knobs);
        // The start copies the staged settings over the active ones.
        const auto staged = utils::staging_configs_dir(fake.install());
        fs::create_directories(staged);
        fs::copy_file(fake.config_dir() / "WindowsServer" / "GameUserSettings.ini",
                      staged / "GameUserSettings.ini");
        ASSERT_TRUE(commands::set_map_argument(fake.install_path(), "TheIsland_WP").ok());
        test::spit(map_dir() / (std::string(kBobCaps) + ".arkprofile"), "Bob's profile");
        test::spit(map_dir() / (std::string(kMallory) + ".arkprofile"), "Mallory's profile");
    }
    void TearDown() override {
        if (HasFailure()) ADD_FAILURE() << app.out() << app.err();
        events.reset();
        if (started) {
            EXPECT_TRUE(app.terminate().ok());
            EXPECT_EQ(app.wait_exit(), 0);
        }
        // The server was started by the application: end it by its marker.
        for (int i = 0; i < 5; ++i) {
            auto pid = sm::find_server_pid(tracking_id, sm::take_game_process_snapshot());
            if (!pid) break;
            platform::force_kill_process(*pid);
            std::this_thread::sleep_for(50ms);
        }
    }

    // The profile and the backup switches in a fresh database, then the application on it.
    void launch(const std::vector<std::pair<const char*, int>>& switches) {
        {
            auto conn = database::init_database(db_path.string());
            ASSERT_TRUE(conn.ok()) << conn.error();
            test::exec(*conn, "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('" +
                                  std::string(kPlayerProfileBackupServiceAppUuid) + "', 'P', '" +
                                  fake.install_path() + "', '" + tracking_id + "')");
            for (const auto& [column, value] : switches)
                ASSERT_TRUE(database::write_backup_settings_column(*conn, column, value).ok());
        }
        app.start({"--no-window", "--port", "0"});
        started = true;
        ASSERT_FALSE(app.ui_url().empty()) << app.out() << app.err();
        events.emplace(app.port(), app.token());
        ASSERT_EQ(call("set_app_backups_directory", {{"path", backups.string()}}), "null");
    }
    void start_server() {
        ASSERT_EQ(call("start_server", {{"profileUuid", kPlayerProfileBackupServiceAppUuid}}), "null");
        ASSERT_TRUE(eventually(
            [&] {
                return call("is_game_log_polling_active",
                            {{"profileUuid", kPlayerProfileBackupServiceAppUuid}}) == "true";
            },
            120s));
    }

    std::string call(const std::string& command, const json& args = json::object()) {
        auto [status, body] = app.invoke(command, args.dump());
        EXPECT_EQ(status, 200) << command << ": " << body;
        return body;
    }
    std::string sql(const std::string& query) {
        auto conn = database::Connection::open(db_path.string());
        if (!conn.ok()) return conn.error();
        (void)conn->execute_batch("PRAGMA busy_timeout = 5000");
        return test::query_rows(*conn, query);
    }
    // Lines the server's game log hands out from its next GetGameLog on.
    void add_log_lines(const std::vector<std::string>& lines) {
        for (const auto& l : lines) knobs["game_log"].push_back(l);
        fake.write_control(knobs);
    }
    // Waits until the poller has stored `line`: every listener of the lines before it has run.
    bool stored(const std::string& line) {
        return eventually(
            [&] {
                return sql("SELECT COUNT(*) FROM rcon_game_logs WHERE profile_uuid = '" +
                           std::string(kPlayerProfileBackupServiceAppUuid) + "' AND log_content = '" + line +
                           "'") == "1";
            },
            90s);
    }
    static std::string frame(const std::string& event, const json& payload) {
        return json{{"event", event}, {"payload", payload}}.dump();
    }
    std::size_t created(const std::string& type, const std::string& name) {
        return events->count(
            frame("player-backup-created", {{"backup_type", type},
                                            {"player_name", name},
                                            {"profile_uuid", kPlayerProfileBackupServiceAppUuid}}));
    }
    bool wait_created(const std::string& type, const std::string& name, std::size_t n) {
        return eventually([&] { return created(type, name) == n; }, 90s);
    }
    std::vector<std::string> archives(const std::string& eosid) {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(
                 backups / "player_profiles" / kPlayerProfileBackupServiceAppUuid / eosid, ec))
            names.push_back(e.path().filename().string().substr(0, e.path().filename().string().find('_')));
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path map_dir() const {
        return fake.install() / "ShooterGame" / "Saved" / "SavedArks" / "TheIsland_WP";
    }

    FakeArkServer fake{"ppb-app"};
    std::string tracking_id = database::new_tracking_id();
    json knobs = {{"startup_delay_ms", 50}, {"game_log", json::array()}};
    RunningApp app;
    fs::path db_path = app.home / database::kDatabaseFileName;
    fs::path backups = app.home / "backups";
    std::optional<EventWatcher> events;
    bool started = false;
};

TEST_F(PlayerBackupServiceApp, JoinAndLeaveLinesOfTheGameLogBackUpTheirPlayer) {
    launch({{"player_profile_backups_enabled", 1}});
    start_server();

    add_log_lines({"2025.03.07_21.05.09: Bob [UniqueNetId:" + std::string(kBobCaps) + "] joined this ARK!"});
    ASSERT_TRUE(wait_created("connect", "Bob", 1));
    add_log_lines({"2025.03.07_21.06.10: Bob [UniqueNetId:" + std::string(kBob) + "] left this ARK!"});
    ASSERT_TRUE(wait_created("disconnect", "Bob", 1));
    EXPECT_EQ(archives(kBob), (std::vector<std::string>{"connect", "disconnect"}));

    // Bob's id in the chosen name: the game's own marker, the last, names the player.
    add_log_lines({"2025.03.07_21.07.00: Mallory [UniqueNetId:" + std::string(kBob) +
                   "] [UniqueNetId:" + kMallory + "] joined this ARK!"});
    ASSERT_TRUE(wait_created("connect", "Mallory", 1));
    EXPECT_EQ(archives(kMallory), (std::vector<std::string>{"connect"}));

    // Excluded: nothing. The same uuid in capitals excludes another server.
    ASSERT_EQ(call("set_player_profile_excluded_servers",
                   {{"excludedUuids", {kPlayerProfileBackupServiceAppUuid}}}),
              "null");
    const std::string after_excluded = "2025.03.07_21.08.00: a wild dodo appears";
    add_log_lines({"2025.03.07_21.07.30: Bob [UniqueNetId:" + std::string(kBob) + "] joined this ARK!",
                   after_excluded});
    ASSERT_TRUE(stored(after_excluded));
    ASSERT_EQ(call("set_player_profile_excluded_servers", {{"excludedUuids", {"UUID-P"}}}), "null");
    add_log_lines({"2025.03.07_21.09.00: Bob [UniqueNetId:" + std::string(kBob) + "] joined this ARK!"});
    ASSERT_TRUE(wait_created("connect", "Bob", 2));

    // Connect backups off: the join is passed over, the leave after it is backed up.
    ASSERT_EQ(call("set_player_profile_backup_on_connect", {{"enabled", false}}), "null");
    add_log_lines({"2025.03.07_21.10.00: Bob [UniqueNetId:" + std::string(kBob) + "] joined this ARK!",
                   "2025.03.07_21.11.00: Bob [UniqueNetId:" + std::string(kBob) + "] left this ARK!"});
    ASSERT_TRUE(wait_created("disconnect", "Bob", 2));

    // No profile file left in the map's folder: the backup's own error text.
    ASSERT_EQ(call("set_player_profile_backup_on_connect", {{"enabled", true}}), "null");
    for (const auto& e : fs::directory_iterator(map_dir())) fs::remove(e.path());
    add_log_lines({"2025.03.07_21.12.00: Bob [UniqueNetId:" + std::string(kBob) + "] joined this ARK!"});
    const std::string error =
        frame("player-backup-error", {{"backup_type", "connect"},
                                      {"error", "No .arkprofile files found in " + map_dir().string()},
                                      {"player_name", "Bob"}});
    ASSERT_TRUE(eventually([&] { return events->count(error) == 1; }, 90s));

    EXPECT_EQ(sql("SELECT backup_type, player_name, player_eosid FROM player_profile_backups ORDER BY id"),
              "connect|Bob|" + std::string(kBob) + "\ndisconnect|Bob|" + kBob + "\nconnect|Mallory|" +
                  kMallory + "\nconnect|Bob|" + kBob + "\ndisconnect|Bob|" + kBob);
    EXPECT_EQ(created("connect", "Bob"), 2u);
    EXPECT_EQ(archives(kBob), (std::vector<std::string>{"connect", "connect", "disconnect", "disconnect"}));
    EXPECT_EQ(events->count("\"player-backup-error\""), 1u);
}

TEST_F(PlayerBackupServiceApp, PeriodicCyclesBackUpEveryCachedPlayer) {
    knobs["players"] = {{{"name", "Bob"}, {"id", kBobCaps}}, {{"name", "Mallory"}, {"id", kMallory}}};
    fake.write_control(knobs);
    const std::uint64_t before = now_ms();
    launch({{"player_profile_backups_enabled", 1}, {"player_profile_backup_periodic", 1}});

    // The check at start-up schedules the first cycle one interval (30 minutes) ahead.
    auto timing = [&] { return json::parse(call("get_player_profile_periodic_backup_timing")); };
    ASSERT_TRUE(eventually([&] { return timing().is_number(); }, 60s));
    const auto first = timing().get<std::uint64_t>();
    EXPECT_GE(first, before + 30 * 60000);
    EXPECT_LE(first, now_ms() + 30 * 60000);

    start_server();
    ASSERT_TRUE(eventually(
        [&] {
            const std::string cached = call("get_cached_online_players_command");
            return cached.find("\"Bob\"") != std::string::npos &&
                   cached.find("\"Mallory\"") != std::string::npos;
        },
        120s));

    const std::uint64_t rescheduled = now_ms();
    ASSERT_EQ(call("reschedule_player_profile_periodic_backup", {{"newIntervalMinutes", 0}}), "null");
    ASSERT_TRUE(eventually([&] { return sql("SELECT COUNT(*) FROM player_profile_backups") == "2"; }, 120s));
    // Over RCON the list names each player's account only, so the cache's name is empty; the id decides.
    EXPECT_EQ(sql("SELECT backup_type, player_eosid FROM player_profile_backups ORDER BY player_eosid"),
              "periodic|" + std::string(kBob) + "\nperiodic|" + kMallory);
    EXPECT_EQ(archives(kBob), std::vector<std::string>{"periodic"});
    EXPECT_EQ(archives(kMallory), std::vector<std::string>{"periodic"});
    // The cycle counts its next one from the check that started it.
    const auto next = timing().get<std::uint64_t>();
    EXPECT_GE(next, rescheduled + 30 * 60000);
    EXPECT_LE(next, now_ms() + 30 * 60000);
    EXPECT_EQ(events->count("player-backup"), 0u);

    ASSERT_EQ(call("set_player_profile_backup_periodic", {{"enabled", false}}), "null");
    EXPECT_TRUE(eventually([&] { return timing().is_null(); }, 90s));
}

}  // namespace
}  // namespace vam::testing
