// Naming a player, finding and opening the profile file, and the automatic backups' own backup
// routine on a real database and real folders.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "../support/database_fixture.hpp"
#include "../support/service_ports.hpp"
#include "database/backup_settings.hpp"
#include "platform/local_time.hpp"
#include "services/player_profile_backup_service.hpp"
#include "utils/zip_archive.hpp"

namespace vam::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr const char* kEosId = "0123456789abcdef0123456789abcdef";
constexpr const char* kEosIdCaps = "0123456789ABCDEF0123456789ABCDEF";

TEST(PlayerProfileBackupEosid, AcceptedFormsGiveTheOneLowercaseId) {
    // Labels before the id, brackets, quotes, blanks and capitals are all stripped or folded, also
    // when they are combined.
    for (const std::string& text :
         {std::string(kEosId), std::string(kEosIdCaps), "EOS:" + std::string(kEosIdCaps),
          "UniqueNetId:EOS:" + std::string(kEosId), "  [\"" + std::string(kEosId) + "\"]\t",
          "'" + std::string(kEosId) + "'", "Steam:EOS: " + std::string(kEosId),
          "[UniqueNetId:" + std::string(kEosId) + "]"})
        EXPECT_EQ(normalize_eosid(text), std::optional<std::string>(kEosId)) << text;
    // What remains must be exactly 32 hexadecimal digits. The first three texts miss that by one
    // step each: 31 digits, 33 digits, and 32 characters with a "g". The last one shows that a
    // colon is accepted in front of the id but not behind it.
    for (const std::string& text :
         {std::string(kEosId).substr(1), std::string(kEosId) + "0", std::string(kEosId).substr(1) + "g",
          std::string(""), std::string("[]\"'"), std::string("abc"), std::string(kEosId) + ":"})
        EXPECT_EQ(normalize_eosid(text), std::nullopt) << text;
}

struct ProfileFolder : ::testing::Test {
    TempDir dir{"ppb-find"};
    fs::path saved_arks = dir / "SavedArks";
    fs::path map = saved_arks / "TheIsland_WP";
    void SetUp() override { fs::create_directories(map); }
    // The defaults describe the plain case: a known map, the command as caller and no second look.
    // An empty `reread` stands for a caller that cannot supply a map name later.
    Result<fs::path> find(std::optional<std::string> m = "TheIsland_WP",
                          PlayerBackupCaller caller = PlayerBackupCaller::Command,
                          std::function<std::optional<std::string>()> reread = {}) {
        return find_player_profile_file(saved_arks, m, kEosId, "Bob", caller, reread);
    }
};

TEST_F(ProfileFolder, FindsTheFileInAnyLetterCaseUnderItsOwnName) {
    spit(map / (std::string(kEosIdCaps) + ".arkprofile"), "bob");
    // This file and the next are decoys: another player's profile, and a file with the right id
    // but the wrong extension. Neither may be returned or counted as a second match.
    spit(map / "ffffffffffffffffffffffffffffffff.arkprofile", "other");
    spit(map / (std::string(kEosId) + ".arktribe"), "tribe");
    auto found = find();
    ASSERT_TRUE(found.ok()) << found.error();
    // The path keeps the spelling found on disk and is not rebuilt from the lowercase id, which
    // would name no file where letter case matters.
    EXPECT_EQ(found->filename().string(), std::string(kEosIdCaps) + ".arkprofile");

    // Without a map the SavedArks folder itself is searched, unless the command's second look finds one.
    EXPECT_EQ(find(std::nullopt).error(), "No .arkprofile files found in " + saved_arks.string());
    // The second look is what supplies the map here: it returns "TheIsland_WP", and the search
    // moves from the SavedArks folder into that map.
    auto reread = find(std::nullopt, PlayerBackupCaller::Command, [] { return std::string("TheIsland_WP"); });
    EXPECT_TRUE(reread.ok()) << reread.error();

    // Where letter case matters this is a second file beside the capital one. Both fit the id, and
    // the search refuses to choose, even though this one has the exact spelling.
    spit(map / (std::string(kEosId) + ".arkprofile"), "twin");
    EXPECT_EQ(find().error(), "Multiple .arkprofile files exactly match EOSID " + std::string(kEosId) +
                                  " in " + map.string());
}

TEST_F(ProfileFolder, RefusalsNameWhatIsMissing) {
    EXPECT_EQ(find("Other").error(), "Map directory not found: " + (saved_arks / "Other").string());
    // Case is ignored for the id but not for the extension, so this file does not count as a
    // profile at all.
    spit(map / (std::string(kEosId) + ".ARKPROFILE"), "caps extension");
    EXPECT_EQ(find().error(), "No .arkprofile files found in " + map.string());
    // Seven files are made out of order. The message lists the first five by name, so f6 and g7
    // are left out, and the text does not depend on the order in which the folder is read.
    for (const char* other : {"g7", "a1", "c3", "b2", "f6", "e5", "d4"})
        spit(map / (std::string(other) + ".arkprofile"), "x");
    EXPECT_EQ(find().error(), "Exact profile file not found. Expected '" + std::string(kEosId) +
                                  ".arkprofile' for player Bob (EOSID: " + std::string(kEosId) + ") in " +
                                  map.string() +
                                  ". Sample files: a1.arkprofile, b2.arkprofile, c3.arkprofile, "
                                  "d4.arkprofile, e5.arkprofile");
    // With the whole tree gone, the missing SavedArks folder is reported and not the map folder
    // below it, so the outer folder is checked first.
    fs::remove_all(saved_arks);
    EXPECT_EQ(find().error(), "SavedArks directory not found: " + saved_arks.string());
}

// The hook stands in for a system that denies access, and `asked` keeps the sharing flag of each
// attempt in order. That makes the retry visible without a file that is really locked.
struct DeniedOpen : ::testing::Test {
    TempDir dir{"ppb-open"};
    fs::path file = dir / "p.arkprofile";
    std::vector<bool> asked;
    void deny(bool also_narrow) {
        platform::set_shared_open_hook(
            [this, also_narrow](const fs::path&,
                                bool share_delete) -> std::optional<platform::SharedOpenFailure> {
                asked.push_back(share_delete);
                if (share_delete || also_narrow)
                    return platform::SharedOpenFailure{true, "Permission denied"};
                // No failure from the hook lets the real open go ahead, which is why the test can
                // read the file's bytes afterwards.
                return std::nullopt;
            });
    }
    void SetUp() override { spit(file, "bytes"); }
    // The hook is shared by the whole process and holds a pointer to this fixture. Left in place,
    // it would be called by later tests after the fixture is gone.
    void TearDown() override { platform::set_shared_open_hook({}); }
};

TEST_F(DeniedOpen, APermissionErrorIsRetriedWithoutDeleteSharing) {
    deny(false);
    LogCapture log(kPlayerBackupCommandTarget);
    auto opened = open_player_profile_file(file, PlayerBackupCaller::Command);
    ASSERT_TRUE(opened.ok()) << opened.error();
    // Exactly two attempts: the first shares deletion and is denied, the second does not and
    // succeeds.
    EXPECT_EQ(asked, (std::vector<bool>{true, false}));
    char buf[16];
    // A failed read counts as 0 bytes and so cannot pass for the 5 bytes of the file.
    EXPECT_EQ((*opened)->read(buf, sizeof buf).value_or(0), 5u);
    EXPECT_TRUE(log.contains("Permission denied for file " + file.string() + ", attempting with share mode"));
}

TEST_F(DeniedOpen, BothOpensDeniedFailWithTheCallersText) {
    deny(true);
    const std::string cause = "Cannot read file " + file.string() + ": Permission denied";
    EXPECT_EQ(open_player_profile_file(file, PlayerBackupCaller::Command).error(),
              cause + ". Note: File may be in use but backup will attempt to continue.");
    // The cause is the same for both callers; the note about a file in use is added just for the
    // command.
    EXPECT_EQ(open_player_profile_file(file, PlayerBackupCaller::Service).error(), cause);
    // With the hook removed, the missing file meets the real open. That error has another opening
    // text, and the end is left free because more may follow the system's message.
    platform::set_shared_open_hook({});
    EXPECT_THAT(open_player_profile_file(dir / "gone", PlayerBackupCaller::Service).error(),
                StartsWith("Failed to open file " + (dir / "gone").string() + ": No such file or directory"));
}

// Bob is stored under the server 'u2' while the backups are made for 'u1', and his stored id has a
// prefix and capitals. A backup by name alone therefore has to look beyond its own server and
// clean the id before it can find the file.
struct ServiceBackup : ::testing::Test {
    Db db;
    TempDir home{"ppb-service"};
    fs::path install = home / "srv";
    fs::path map = install / "ShooterGame" / "Saved" / "SavedArks" / "TheIsland_WP";
    fs::path backups = home / "backups";
    std::shared_ptr<PlayerProfileBackupService> service;

    void SetUp() override {
        fs::create_directories(map);
        spit(map / (std::string(kEosIdCaps) + ".arkprofile"), "bob's profile");
        exec(db.conn, "INSERT INTO profiles (uuid, name, install_path) VALUES ('u1', 'One', '" +
                          install.string() + "'), ('u2', 'Two', '/nowhere')");
        exec(db.conn,
             "INSERT INTO player_storage (name, eosid, server_uuid, first_seen, last_seen) VALUES "
             "('Bob', 'EOS:" +
                 std::string(kEosIdCaps) + "', 'u2', 1, 5)");
        ASSERT_TRUE(
            database::write_backup_settings_column(db.conn, "backups_directory", backups.string()).ok());
        auto own = database::init_database(db.path);
        ASSERT_TRUE(own.ok()) << own.error();
        service = std::make_shared<PlayerProfileBackupService>(
            std::make_shared<DbConn>(std::move(*own)), ipc::AppHandle{},
            std::make_shared<vam::testing::StandInLaunchOptions>("TheIsland_WP"));
    }
    // Runs the coroutine to its end, so the caller can check rows and files at once. Without an id
    // the service must find it by the player's name.
    Status backup(const std::string& uuid, const std::string& name, std::optional<std::string> eosid = {}) {
        return block_on(service->create_player_backup(uuid, name, "periodic", std::move(eosid)));
    }
};

TEST_F(ServiceBackup, AStoredPlayerOfAnotherServerGivesTheIdAndTakenNamesGetASuffix) {
    // Every name of the next seconds is taken, so the backup must add "_2" to one of them.
    const fs::path folder = backups / "player_profiles" / "u1" / kEosId;
    fs::create_directories(folder);
    std::set<std::string> taken;
    const auto now = std::chrono::system_clock::now();
    // The names cover 30 seconds from now, in local time as in the service's own file names. The
    // backup has to start within that span, or its plain name would be free and get no suffix.
    for (int s = 0; s < 30; ++s) {
        const std::string name =
            "periodic_" +
            platform::format_tm(platform::to_local_tm(now + std::chrono::seconds(s)), "%Y-%m-%d_%H-%M-%S");
        spit(folder / (name + ".zip"), "");
        taken.insert(name + "_2.zip");
    }
    auto made = backup("u1", "Bob");
    ASSERT_TRUE(made.ok()) << made.error();
    // The id column is lowercase while the file name keeps its capitals. The map name comes from
    // the launch options, and notes stay NULL for an automatic backup.
    EXPECT_EQ(query_rows(db.conn,
                         "SELECT profile_uuid, player_eosid, player_name, backup_type, arkprofile_filename, "
                         "map_name, notes FROM player_profile_backups"),
              "u1|" + std::string(kEosId) + "|Bob|periodic|" + kEosIdCaps + ".arkprofile|TheIsland_WP|NULL");
    const fs::path archive = query_text(db.conn, "SELECT backup_path FROM player_profile_backups");
    EXPECT_EQ(archive.parent_path(), folder);
    // The exact second is unknown, so the result may be any of the prepared "_2" names, but
    // nothing else.
    EXPECT_TRUE(taken.count(archive.filename().string())) << archive;
    auto zip = utils::ZipArchive::open_file(archive);
    ASSERT_TRUE(zip.ok()) << zip.error();
    EXPECT_EQ(zip->read_entry(0).value_or(""), "bob's profile");
    // The stored size is that of the archive on disk, not the 13 bytes of the profile inside it.
    EXPECT_EQ(query_text(db.conn, "SELECT backup_size_bytes FROM player_profile_backups"),
              std::to_string(fs::file_size(archive)));
}

TEST_F(ServiceBackup, FailuresLeaveNoArchive) {
    // The profile is looked up before the player, and each failure names its own step.
    EXPECT_EQ(backup("nope", "Bob").error(), "Profile not found: Query returned no rows");
    EXPECT_EQ(backup("u1", "Ann").error(), "Player not found in database: Query returned no rows");
    // A stored id gets the same check as one passed in; a bad one is refused before any file is
    // searched for.
    exec(db.conn, "UPDATE player_storage SET eosid = 'short' WHERE name = 'Bob'");
    EXPECT_EQ(backup("u1", "Bob").error(), "Invalid EOSID 'short' for player Bob");
    // An id passed by the caller is used instead of the stored one, so the backup works although
    // 'short' is still in the table.
    auto first = block_on(service->create_player_backup("u1", "Bob", "connect", std::string(kEosId)));
    ASSERT_TRUE(first.ok()) << first.error();
    // An insert that fails after the archive was written takes that archive with it.
    exec(db.conn,
         "CREATE TRIGGER refuse BEFORE INSERT ON player_profile_backups BEGIN SELECT RAISE(ABORT, 'full'); "
         "END");
    EXPECT_EQ(backup("u1", "Bob", std::string(kEosId)).error(), "Failed to save backup record: full");
    // The one archive left is that of the first backup. It shows that the failed one removed its
    // own file and left the earlier archive of the same player alone.
    std::size_t archives = 0;
    for (const auto& e : fs::recursive_directory_iterator(backups)) archives += e.is_regular_file();
    EXPECT_EQ(archives, 1u);
}

TEST_F(ServiceBackup, WithoutABackupsDirectoryTheWorkingDirectoryHoldsThem) {
    ASSERT_TRUE(database::write_backup_settings_column(db.conn, "backups_directory", std::string()).ok());
    const fs::path before = fs::current_path();
    // The working directory belongs to the whole process, so it is put back right after the call
    // and before the first ASSERT, which could leave the test early.
    fs::current_path(home.path());
    auto made = backup("u1", "Bob", "EOS:" + std::string(kEosId));
    fs::current_path(before);
    ASSERT_TRUE(made.ok()) << made.error();
    // An empty setting makes the stored path relative. It names the archive only from the same
    // working directory, so the last check goes through `home`.
    EXPECT_THAT(query_text(db.conn, "SELECT backup_path FROM player_profile_backups"),
                StartsWith("player_profiles/u1/" + std::string(kEosId) + "/periodic_"));
    EXPECT_TRUE(fs::exists(home / "player_profiles" / "u1" / kEosId));
}

}  // namespace
}  // namespace vam::test
