// Server backups through the router: the archive as outside tools read it, the listing, restore
// into an installation, deletion, opening, and the backup settings.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <future>
#include <map>
#include <random>

#include "../fakes/ark_server/fake_ark_install.hpp"
#include "../support/eventually.hpp"
#include "../support/profile_test_support.hpp"
#include "../support/small_fs.hpp"
#include "../support/zip_builder.hpp"
#include "commands/backup_commands.hpp"
#include "commands/cmdline_commands/support.hpp"
#include "platform/file_times.hpp"
#include "platform/local_time.hpp"
#include "platform/shared_read.hpp"
#include "services/long_work.hpp"
#include "utils/zip_archive.hpp"

namespace vam::test {
namespace {

namespace fs = std::filesystem;
namespace bc = commands::backup_commands;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Serves both as the key of the profile's row and as the name of its folder under the backups
// directory.
const std::string kBackupCommandsUuid = "11111111-2222-4333-8444-555555555555";

// Runs a command line; its standard output, and the exit status through `status`.
std::string run(const std::string& command, int* status = nullptr) {
    // Standard error is merged into the text, so a tool's complaint shows up in a failed
    // comparison. The status is what pclose returns, where 0 means the command ran and exited with
    // 0. If the shell cannot be started, status is left alone, so callers begin with -1 and fail.
    std::string out;
    if (FILE* p = ::popen((command + " 2>&1").c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        const int rc = ::pclose(p);
        if (status) *status = rc;
    }
    return out;
}

// Single quotes keep spaces and shell characters in a path literal. The path itself must contain
// no single quote.
std::string quote(const fs::path& p) {
    return "'" + p.string() + "'";
}

// Names come in the order of the archive, which some tests check. An archive that does not open is
// recorded as a failure and gives an empty list.
std::vector<std::string> entry_names(const fs::path& archive) {
    auto zip = utils::ZipArchive::open_file(archive);
    EXPECT_TRUE(zip.ok()) << zip.error();
    std::vector<std::string> out;
    if (!zip.ok()) return out;
    for (std::size_t i = 0; i < zip->entry_count(); ++i) out.push_back(zip->entry(i)->name);
    return out;
}

// Returns the text of the first entry with that name. Trouble comes back as plain words, so a
// failed comparison shows whether the entry was absent, or the archive unopened, or the content
// unreadable.
std::string entry_text(const fs::path& archive, const std::string& name) {
    auto zip = utils::ZipArchive::open_file(archive);
    for (std::size_t i = 0; zip.ok() && i < zip->entry_count(); ++i)
        if (zip->entry(i)->name == name) return zip->read_entry(i).value_or("read failed");
    return "missing";
}

// The sample installation holds, for each rule of the backup, files that should be taken and files
// that should be left out, and tests choose the scopes with set_flags. The router has its own
// directory and database, so one test's backups are not seen by the next.
struct BackupTest : ::testing::Test {
    // Declared first because the paths below are built from its directory.
    ProfileRouter r;
    fs::path install = r.dir.path() / "server";
    fs::path backups = r.dir.path() / "backups";
    fs::path game = install / "ShooterGame";
    fs::path config = game / "Saved" / "Config";
    fs::path windows = config / "WindowsServer";
    fs::path staging = windows / "staging_configs";
    fs::path saved_arks = game / "Saved" / "SavedArks";
    fs::path save_games = game / "Saved" / "SaveGames";

    BackupTest() {
        set_backups_directory(backups.string());
        r.sql("INSERT INTO profiles (uuid, name, install_path) VALUES ('" + kBackupCommandsUuid +
              "', 'My server', '" + install.string() + "')");
        spit(windows / "Engine.ini", "[engine]\n");
        // The active and the staged copies differ in their text, so a test can tell which one went
        // into an archive. Engine.ini has no staged copy and comes from the active folder.
        spit(windows / "GameUserSettings.ini", "active gus\n");
        spit(windows / "Game.ini", "active game\n");
        spit(windows / "run.cmd", "start x\n");
        spit(staging / "GameUserSettings.ini", "staged gus\n");
        spit(staging / "Game.ini", "staged game\n");
        // Stores the map name that later decides which save folders count. EXPECT is used because
        // gtest's ASSERT macros return from the function and cannot stand in a constructor.
        EXPECT_TRUE(commands::set_map_argument(install.string(), "TheIsland_WP").ok());
        spit(saved_arks / "TheIsland_WP" / "TheIsland_WP.ark", std::string(5000, 'a'));
        // The name filter looks at case: x.ZIP is backed up, while x.tar.gz and the dated copy are
        // left out.
        spit(saved_arks / "TheIsland_WP" / "x.ZIP", "zip in capitals");
        spit(saved_arks / "TheIsland_WP" / "x.tar.gz", "archive");
        spit(saved_arks / "TheIsland_WP" / "TheIsland_WP_27.11.2023_13.49.44.ark", "dated copy");
        // Next to the exact name, the lower-case spelling and the one without _WP count as folders
        // of the current map. ScorchedEarth_WP is another map and stays out.
        spit(saved_arks / "theisland_wp" / "lower.ark", "lower");
        spit(saved_arks / "TheIsland" / "prefix.ark", "prefix");
        spit(saved_arks / "ScorchedEarth_WP" / "ScorchedEarth_WP.ark", "other map");
        spit(save_games / "a" / "b" / "file.sav", "save");
    }

    void set_backups_directory(const std::string& d) {
        // Written straight into the settings row, so a test can set values without passing through
        // the commands.
        r.sql("UPDATE backup_settings SET backups_directory = '" + d + "' WHERE id = 1");
    }
    void set_flags(bool compression, bool config_files, bool arks, bool games) {
        // Also allows all scopes to be off, which the settings command refuses. to_string turns a
        // bool into 0 or 1, as the columns expect.
        r.sql("UPDATE backup_settings SET compression_enabled = " + std::to_string(compression) +
              ", backup_config_files = " + std::to_string(config_files) + ", backup_saved_arks = " +
              std::to_string(arks) + ", backup_save_games = " + std::to_string(games) + " WHERE id = 1");
    }
    Json request(const std::string& uuid = kBackupCommandsUuid) {
        return {
            {"request",
             {{"profile_uuid", uuid}, {"profile_name", "My server"}, {"install_path", install.string()}}}};
    }
    Json create(const std::string& uuid = kBackupCommandsUuid) {
        // A reply that is not an object is an error text: it is recorded as a failure, and an
        // empty object is returned so that parsing does not throw.
        const std::string reply = r.call("create_server_backup", request(uuid));
        EXPECT_THAT(reply, StartsWith("{")) << reply;
        return reply.starts_with("{") ? Json::parse(reply) : Json::object();
    }
    std::vector<std::string> folder_files(const fs::path& folder) {
        std::vector<std::string> out;
        // With the error code a missing folder gives an empty list instead of an exception, so "no
        // folder" and "nothing in it" compare alike.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec)) out.push_back(e.path().filename().string());
        // Directory order is unspecified; sorting makes the lists comparable.
        std::sort(out.begin(), out.end());
        return out;
    }
};

// Reads the archive three ways: with the program's own reader for order and content, with unzip
// and Python for soundness, and with a small script for the header fields of each entry.
TEST_F(BackupTest, CompressedArchiveHoldsStagedConfigsCurrentMapSavesAndSortedMetadataLast) {
    set_flags(true, true, true, true);
    // The two times enclose the backup and become the bounds for the time stamps of the entries.
    const auto before = std::chrono::system_clock::now();
    const Json info = create();
    const auto after = std::chrono::system_clock::now();
    std::vector<std::string> keys;
    // The expected order is not alphabetical, so this checks the order in which the reply was
    // written.
    for (auto it = info.begin(); it != info.end(); ++it) keys.push_back(it.key());
    EXPECT_THAT(keys, ElementsAre("filename", "display_name", "created_at", "size_bytes", "size_formatted",
                                  "file_path", "description"));
    const fs::path archive = info.value("file_path", "");
    EXPECT_EQ(archive.parent_path(), backups / kBackupCommandsUuid);
    EXPECT_EQ(fs::file_size(archive), info["size_bytes"].get<std::uint64_t>());
    EXPECT_THAT(info["filename"].get<std::string>(), StartsWith("backup_"));

    auto names = entry_names(archive);
    ASSERT_GE(names.size(), 6u);
    EXPECT_THAT(
        std::vector<std::string>(names.begin(), names.begin() + 5),
        ElementsAre("CommandLineArgs.json", "WindowsServer/Engine.ini", "WindowsServer/GameUserSettings.ini",
                    "WindowsServer/Game.ini", "WindowsServer/run.cmd"));
    // Everything between the five configuration files and the last two entries is a save. The
    // order inside a folder depends on the file system, so it is sorted before comparing.
    std::vector<std::string> arks(names.begin() + 5, names.end() - 2);
    std::sort(arks.begin(), arks.end());
    EXPECT_THAT(arks, ElementsAre("SavedArks/TheIsland/prefix.ark", "SavedArks/TheIsland_WP/TheIsland_WP.ark",
                                  "SavedArks/TheIsland_WP/x.ZIP", "SavedArks/theisland_wp/lower.ark"));
    EXPECT_EQ(names[names.size() - 2], "SaveGames/a/b/file.sav");
    EXPECT_EQ(names.back(), "backup_metadata.json");
    // The staged text is stored under the path of the active file: pending edits win over what the
    // server last used.
    EXPECT_EQ(entry_text(archive, "WindowsServer/GameUserSettings.ini"), "staged gus\n");
    EXPECT_EQ(entry_text(archive, "WindowsServer/Game.ini"), "staged game\n");

    const Json meta = Json::parse(entry_text(archive, "backup_metadata.json"));
    std::vector<std::string> meta_keys;
    for (auto it = meta.begin(); it != meta.end(); ++it) meta_keys.push_back(it.key());
    // Unlike the reply, the metadata is written with its keys in alphabetical order.
    EXPECT_TRUE(std::is_sorted(meta_keys.begin(), meta_keys.end()));
    EXPECT_EQ(meta_keys.size(), 11u);
    EXPECT_EQ(meta["compression"], "deflate");
    EXPECT_EQ(meta["map_name"], "TheIsland_WP");
    EXPECT_EQ(meta["data_file_count"], 10);  // five configs, four saves, SaveGames as one
    EXPECT_EQ(meta["description"], nullptr);
    EXPECT_EQ(meta["backup_scope"].dump(), R"({"config_files":true,"save_games":true,"saved_arks":true})");

    // What other tools make of it: every entry sound, deflated, a regular 0644 file, no extra
    // field, stamped with the UTC time it was added.
    int status = -1;
    EXPECT_THAT(run("unzip -t " + quote(archive), &status), HasSubstr("No errors detected"));
    EXPECT_EQ(status, 0);
    // A second, independent reader, so that the result does not rest on what one tool tolerates.
    run("python3 -m zipfile -t " + quote(archive), &status);
    EXPECT_EQ(status, 0);
    EXPECT_THAT(run("zipinfo -v " + quote(archive)),
                HasSubstr("compression method:                             deflated"));
    // Prints one line per entry: method, file mode, extra-field length, creating system and time.
    // The mode sits in the upper 16 bits of the external attributes. An extra field can appear in
    // the central directory and in the local header, so both lengths are added; the local one is
    // the two-byte little-endian number at offset 28. timegm reads the stored time as UTC.
    const std::string py =
        "import sys,zipfile,calendar,struct\n"
        "f=open(sys.argv[1],'rb')\n"
        "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
        "  f.seek(i.header_offset+28); local=struct.unpack('<H',f.read(2))[0]\n"
        "  print(i.compress_type, oct(i.external_attr>>16), len(i.extra)+local, i.create_system, "
        "calendar.timegm(i.date_time+(0,0,0)))\n";
    spit(r.dir.path() / "entries.py", py);
    const auto lines = lines_of(run("python3 " + quote(r.dir.path() / "entries.py") + " " + quote(archive)));
    // One line for each entry. An error message from Python is part of the text and would upset
    // the count or the fields read below.
    ASSERT_EQ(lines.size(), names.size());
    const auto t0 = std::chrono::duration_cast<std::chrono::seconds>(before.time_since_epoch()).count();
    const auto t1 = std::chrono::duration_cast<std::chrono::seconds>(after.time_since_epoch()).count();
    for (const auto& line : lines) {
        std::istringstream in(line);
        int method = 0, extra = -1, system = -1;
        std::string mode;
        long long stamp = 0;
        in >> method >> mode >> extra >> system >> stamp;
        EXPECT_EQ(method, 8) << line;
        EXPECT_EQ(mode, "0o100644") << line;
        EXPECT_EQ(extra, 0) << line;
        // 3 is the ZIP format's number for Unix, which is what makes the mode bits meaningful to
        // other tools.
        EXPECT_EQ(system, 3) << line;
        // Within the run of the backup, give or take the format's two-second steps.
        EXPECT_GE(stamp, t0 - 2) << line;
        // The format keeps even seconds only: an entry added at 10:30:05 may read 10:30:04, just
        // before the backup began.
        EXPECT_LE(stamp, t1 + 2) << line;
    }
}

// With every scope off the archive is still made and still describes itself, so a listing or a
// restore can read it.
TEST_F(BackupTest, StoredWithoutScopesHoldsOnlyMetadata) {
    set_flags(false, false, false, false);
    const Json info = create();
    const fs::path archive = info.value("file_path", "");
    EXPECT_THAT(entry_names(archive), ElementsAre("backup_metadata.json"));
    const Json meta = Json::parse(entry_text(archive, "backup_metadata.json"));
    EXPECT_EQ(meta["data_file_count"], 0);
    EXPECT_EQ(meta["compression"], "none");
    // The map is recorded even though no save was taken.
    EXPECT_EQ(meta["map_name"], "TheIsland_WP");
    EXPECT_THAT(run("zipinfo -v " + quote(archive)),
                HasSubstr("compression method:                             none (stored)"));
}

TEST_F(BackupTest, DescriptionAndEmptyNameShowInTheReplyAndMetadata) {
    set_flags(false, true, false, false);
    Json req = request();
    req["request"]["profile_name"] = "";
    req["request"]["description"] = "weekly";
    const Json info = Json::parse(r.call("create_server_backup", req));
    EXPECT_THAT(info["display_name"].get<std::string>(), ::testing::EndsWith(" - weekly"));
    // The display name comes from the file name, whose underscores become spaces, with the
    // description added after a dash.
    EXPECT_THAT(info["display_name"].get<std::string>(), ::testing::Not(HasSubstr("_")));
    const Json meta = Json::parse(entry_text(info.value("file_path", ""), "backup_metadata.json"));
    EXPECT_EQ(meta["description"], "weekly");
    // An empty profile name is kept as it is and not replaced by a default.
    EXPECT_EQ(meta["profile_name"], "");
    EXPECT_EQ(info["description"], "weekly");

    // The list reads it back from the archive's metadata; one made without a description has none.
    const Json plain = create();
    EXPECT_TRUE(plain["description"].is_null());
    const Json list = Json::parse(r.call("list_server_backups", {{"profileUuid", kBackupCommandsUuid}}));
    // Looked up by file name, so the check does not depend on how two backups made moments apart
    // are ordered.
    std::map<std::string, Json> by_file;
    for (const auto& b : list) by_file[b["filename"].get<std::string>()] = b["description"];
    EXPECT_EQ(by_file[info["filename"].get<std::string>()], "weekly");
    EXPECT_TRUE(by_file[plain["filename"].get<std::string>()].is_null());
}

TEST_F(BackupTest, TwoBackupsInOneSecondGiveTwoSoundArchives) {
    set_flags(true, true, true, false);
    // launch::async forces a thread of its own. Under the default policy the call could wait until
    // get() and the two backups would run one after the other.
    auto first = std::async(std::launch::async, [&] { return r.call("create_server_backup", request()); });
    auto second = std::async(std::launch::async, [&] { return r.call("create_server_backup", request()); });
    const Json a = Json::parse(first.get());
    const Json b = Json::parse(second.get());
    // File names carry the time to the second, so two backups that start together want the same
    // one; each must end up with its own.
    EXPECT_NE(a["filename"], b["filename"]);
    for (const auto& info : {a, b}) {
        int status = -1;
        run("unzip -t " + quote(info["file_path"].get<std::string>()), &status);
        EXPECT_EQ(status, 0) << info.dump();
    }
    // Exactly the two archives, with no marker or temporary file left beside them.
    EXPECT_EQ(folder_files(backups / kBackupCommandsUuid).size(), 2u);
}

TEST_F(BackupTest, FailedBackupsLeaveNoArchive) {
    set_flags(true, true, true, true);
    const fs::path locked = windows / "Engine.ini";
    // The hook stands in for a file that another program holds open: it fails the one path and
    // lets all others through by returning nothing.
    platform::set_shared_open_hook(
        [locked](const fs::path& p, bool) -> std::optional<platform::SharedOpenFailure> {
            if (p == locked) return platform::SharedOpenFailure{false, "The file is in use (os error 32)"};
            return std::nullopt;
        });
    EXPECT_EQ(r.error_of("create_server_backup", request()),
              "Failed to open file " + locked.string() + ": The file is in use (os error 32)");
    // The hook is set outside the fixture and would outlive this test, so it is cleared as soon as
    // the call returns.
    platform::set_shared_open_hook({});
    EXPECT_THAT(folder_files(backups / kBackupCommandsUuid), ElementsAre());

    // An entry larger than the format allows without the large-file option (a sparse file).
    { std::ofstream big(save_games / "big.sav", std::ios::binary); }
    // 0x100000000 is 4,294,967,296 bytes, one more than the largest size a 32-bit field can hold.
    // Resizing makes a file of that length without writing its content.
    fs::resize_file(save_games / "big.sav", 0x100000000ull);
    EXPECT_EQ(r.error_of("create_server_backup", request()),
              "Failed to write to zip: Large file option has not been set");
    EXPECT_THAT(folder_files(backups / kBackupCommandsUuid), ElementsAre());
}

// The program's end, once it has cut the work under way, stops a backup at its next read: the call
// fails with the end's reason, and neither the archive nor its marker nor the writer's file is left.
TEST_F(BackupTest, ABackupTheEndStopsFailsWithTheEndsReasonAndLeavesNothing) {
    set_flags(true, true, true, true);
    // The handle belongs to the same application that the router calls, so cutting the work here
    // reaches the backup started below.
    auto work = long_work_handle(r.harness.app());
    // The reason is set before the end begins, because the failing call builds its message from
    // it.
    work->set_end_reason(long_work::kRestartedReason);
    work->begin_end();
    (void)work->cut();
    EXPECT_EQ(r.error_of("create_server_backup", request()),
              "The backup was ended: the Server Manager restarted");
    EXPECT_THAT(folder_files(backups / kBackupCommandsUuid), ElementsAre());
    // The failed backup has also taken itself off the list of work under way.
    EXPECT_TRUE(work->running().empty());
}

TEST_F(BackupTest, TakenNamesAreNeverTruncatedAndFailureRemovesOnlyItsOwnFile) {
    set_flags(false, true, false, false);
    const fs::path folder = backups / kBackupCommandsUuid;
    // Every name of the next minute is taken by another backup: five seconds are tried, then the
    // backup fails and leaves the others as they were.
    auto take = [&](int seconds) {
        // Takes the names the backup would choose: the local time to the second, in the same
        // pattern. With seconds = 2 these are the current second and the one after.
        const auto now = std::chrono::system_clock::now();
        std::vector<fs::path> taken;
        for (int s = 0; s < seconds; ++s) {
            const auto tm = platform::to_local_tm(now + std::chrono::seconds(s));
            taken.push_back(folder / ("backup_" + platform::format_tm(tm, "%Y-%m-%d_%H-%M-%S") + ".zip"));
            spit(taken.back(), "another backup");
        }
        return taken;
    };
    // Sixty seconds are far more than the five the backup tries, so a slow start does not let it
    // slip past the last taken name.
    auto taken = take(60);
    EXPECT_EQ(r.error_of("create_server_backup", request()),
              "Failed to create backup file: File exists (os error 17)");
    // The content is compared as well, since opening an existing file for writing would empty it
    // even when the backup then fails.
    for (const auto& p : taken) EXPECT_EQ(slurp(p), "another backup") << p;
    EXPECT_EQ(folder_files(folder).size(), taken.size());

    // With this second and the next taken, the backup takes a later name.
    fs::remove_all(folder);
    taken = take(2);
    const Json info = create();
    for (const auto& p : taken) EXPECT_EQ(slurp(p), "another backup") << p;
    // The backup may have waited one or more seconds; only that it avoided both taken names
    // matters here.
    EXPECT_NE(fs::path(info.value("file_path", "")), taken[0]);
    EXPECT_NE(fs::path(info.value("file_path", "")), taken[1]);
    // The two taken files and the new archive, without a leftover marker.
    EXPECT_EQ(folder_files(folder).size(), 3u);
}

TEST_F(BackupTest, AccessDeniedIsRetriedWithNarrowerSharing) {
    set_flags(true, true, false, false);
    const fs::path engine = windows / "Engine.ini";
    // Two kinds of denial: with both false, only an open that also shares deletion fails, so a
    // second try without it succeeds; with both true, each try fails.
    auto deny = [engine](bool both) {
        platform::set_shared_open_hook(
            [engine, both](const fs::path& p,
                           bool share_delete) -> std::optional<platform::SharedOpenFailure> {
                if (p == engine && (share_delete || both))
                    return platform::SharedOpenFailure{true, "Access is denied. (os error 5)"};
                return std::nullopt;
            });
    };
    deny(false);
    const Json info = create();
    platform::set_shared_open_hook({});
    // The right content shows that the second try read the file and that the entry was not left
    // out or empty.
    EXPECT_EQ(entry_text(info.value("file_path", ""), "WindowsServer/Engine.ini"), "[engine]\n");

    deny(true);
    // When the narrower sharing is denied as well, the whole backup fails instead of leaving the
    // file out.
    EXPECT_EQ(r.error_of("create_server_backup", request()),
              "Cannot read file " + engine.string() +
                  ": Access is denied. (os error 5). Note: File may be in use but backup will attempt to "
                  "continue.");
    platform::set_shared_open_hook({});
    // Only the archive of the first, successful backup is there.
    EXPECT_EQ(folder_files(backups / kBackupCommandsUuid).size(), 1u);
}

TEST_F(BackupTest, ProfileUuidMustBeOnePlainName) {
    // An absolute path, the parent folder, a separator and a drive prefix. Joining matters here:
    // backups / "/tmp/x" is simply /tmp/x, because an absolute right side replaces the left.
    for (const std::string uuid : {"/tmp/x", "..", "a/b", "C:x"}) {
        EXPECT_EQ(r.error_of("create_server_backup", request(uuid)), "Invalid profile UUID: " + uuid);
        EXPECT_EQ(r.error_of("list_server_backups", {{"profileUuid", uuid}}),
                  "Invalid profile UUID: " + uuid);
    }
    EXPECT_FALSE(fs::exists("/tmp/x/backup_metadata.json"));
    // The name is checked before anything is created, so not even the backups directory exists.
    EXPECT_FALSE(fs::exists(backups));
    set_backups_directory("");
    EXPECT_EQ(r.error_of("create_server_backup", request()),
              "Backups directory not configured. Please set a backups directory in settings.");
}

TEST_F(BackupTest, BackupsDirectoryInsideSaveGamesIsNotBackedUp) {
    set_flags(false, false, false, true);
    // Places the archives inside the very folder that this scope copies.
    set_backups_directory((save_games / "backups").string());
    // The first backup only puts an archive there. The second is the one that could pick it up,
    // and without the exclusion each backup would contain all earlier ones.
    create();
    const Json second = create();
    for (const auto& name : entry_names(second.value("file_path", "")))
        EXPECT_THAT(name, ::testing::Not(HasSubstr("backups"))) << name;
}

TEST_F(BackupTest, ListingShowsOnlyTheFoldersFinishedZipFilesNewestFirst) {
    const fs::path folder = backups / kBackupCommandsUuid;
    // A read makes no folder.
    EXPECT_EQ(r.call("list_server_backups", {{"profileUuid", kBackupCommandsUuid}}), "[]");
    EXPECT_FALSE(fs::exists(folder));
    auto zip = [](const std::string& text) {
        // One stored entry named "d" takes 100 bytes plus its text: 31 for the local header with
        // the name, 47 for the central directory entry and 22 for the end record. The five letters
        // of "newer" give the 105 bytes expected below.
        return testing::ZipBuilder().add("d", text, testing::ZipBuilder::Store).build();
    };
    spit(folder / "my_save.zip", zip("old"));
    // Older by modification time too, where the file system keeps no creation time.
    fs::last_write_time(folder / "my_save.zip", fs::file_time_type::clock::now() - std::chrono::hours(1));
    // File times advance in clock ticks: the newer file is made once a new file's time is later.
    const fs::path probe = r.dir.path() / "probe";
    // Makes the probe anew until its creation time is later than that of my_save.zip. Without the
    // wait both archives could get the same time and their order would be open.
    EXPECT_TRUE(testing::eventually([&] {
        fs::remove(probe);
        spit(probe, "");
        return *platform::file_creation_time(probe) > *platform::file_creation_time(folder / "my_save.zip");
    }));
    spit(folder / "backup_2024-01-15_10-30-00.zip", zip("newer"));
    // What a killed backup leaves: an empty archive, a cut one, the writer's file and the marker.
    spit(folder / "backup_2024-01-16_10-30-00.zip", "");
    // The whole archive has 106 bytes. Cutting it at 60 loses the end record, without which it is
    // not a finished ZIP file.
    spit(folder / "backup_2024-01-17_10-30-00.zip", zip("newest").substr(0, 60));
    spit(folder / "backup_2024-01-18_10-30-00.zip.a1B2c3", zip("newest").substr(0, 60));
    spit(folder / "backup_2024-01-18_10-30-00.zip.partial", "");
    spit(folder / "x.ZIP", "");
    spit(folder / ".zip", "");
    spit(folder / "notes.txt", "");
    // A folder whose name ends in .zip is not a backup.
    fs::create_directories(folder / "sub.zip");
    const Json list = Json::parse(r.call("list_server_backups", {{"profileUuid", kBackupCommandsUuid}}));
    ASSERT_EQ(list.size(), 2u) << list.dump();
    // The prefix "backup_" is dropped and the other underscore becomes a space; "my_save" below
    // has no prefix and only changes its underscore.
    EXPECT_EQ(list[0]["display_name"], "2024-01-15 10-30-00");
    EXPECT_EQ(list[0]["size_bytes"], 105);
    EXPECT_EQ(list[0]["size_formatted"], "105 B");
    EXPECT_EQ(list[1]["display_name"], "my save");
    EXPECT_EQ(list[1]["file_path"], (folder / "my_save.zip").string());
    EXPECT_TRUE(list[0]["description"].is_null());  // an archive without metadata
    EXPECT_GT(list[0]["created_at"].get<std::string>(), list[1]["created_at"].get<std::string>());
}

// The first half checks which leftovers a new backup removes, the second that a profile folder
// replaced by a link is refused by each of four commands.
TEST_F(BackupTest, LeftoversOfAKilledBackupGoAtTheNextAndALinkedFolderIsNeverUsed) {
    set_flags(false, true, false, false);
    const fs::path folder = backups / kBackupCommandsUuid;
    spit(folder / "backup_2024-01-18_10-30-00.zip.a1B2c3", "cut");
    spit(folder / "backup_2024-01-18_10-30-00.zip.partial", "");
    // It has the same kind of suffix as the writer's file, but the name before it is not one a
    // backup makes, so it must survive.
    spit(folder / "notes.zip.a1B2c3", "not a backup's");
    const Json info = create();
    EXPECT_THAT(folder_files(folder), ElementsAre(info.value("filename", ""), "notes.zip.a1B2c3"));

    // The profile's folder is a link out of the backups directory: nothing is listed, made,
    // restored or deleted through it.
    const fs::path outside = r.dir.path() / "outside";
    // A sound archive with an entry that would change Game.ini, so a refusal can only come from
    // the link and a restore that went through would show.
    spit(outside / "keep.zip", testing::ZipBuilder().add("WindowsServer/Game.ini", "outside\n").build());
    // The folder has to go first, as the link takes its name.
    fs::remove_all(folder);
    fs::create_directory_symlink(outside, folder);
    const std::string refused = "Backup folder is a link and is not used: " + folder.string();
    EXPECT_EQ(r.error_of("list_server_backups", {{"profileUuid", kBackupCommandsUuid}}), refused);
    EXPECT_EQ(r.error_of("create_server_backup", request()), refused);
    EXPECT_EQ(r.error_of("delete_server_backup",
                         {{"profileUuid", kBackupCommandsUuid}, {"backupFilename", "keep.zip"}}),
              refused);
    EXPECT_EQ(r.error_of("restore_server_backup", {{"profileUuid", kBackupCommandsUuid},
                                                   {"backupFilename", "keep.zip"},
                                                   {"installPath", install.string()}}),
              refused);
    EXPECT_THAT(folder_files(outside), ElementsAre("keep.zip"));
    // The installation still has its own text, so nothing was read through the link.
    EXPECT_EQ(slurp(windows / "Game.ini"), "active game\n");
}

// A restore under the running server would be overwritten by it: refused with nothing changed.
TEST(BackupRestore, IsRefusedWhileTheProfilesServerRuns) {
    ProfileRouter r;
    // The fake server brings its own installation, which the profile's row below points to.
    testing::FakeArkServer server("restore");
    const fs::path backups = r.dir.path() / "backups";
    r.sql("UPDATE backup_settings SET backups_directory = '" + backups.string() + "' WHERE id = 1");
    r.sql("INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('" + kBackupCommandsUuid +
          "', 'Island', '" + server.install_path() + "', '" + testing::default_tracking_id() + "')");
    const fs::path save = server.install() / "ShooterGame/Saved/SavedArks/TheIsland_WP/TheIsland_WP.ark";
    spit(save, "backed up");
    const Json made =
        Json::parse(r.call("create_server_backup", {{"request",
                                                     {{"profile_uuid", kBackupCommandsUuid},
                                                      {"profile_name", "Island"},
                                                      {"install_path", server.install_path()}}}}));
    // Changed after the backup, so the file tells whether a restore has taken place.
    spit(save, "the server's own");
    const Json args = {{"profileUuid", kBackupCommandsUuid},
                       {"backupFilename", made.value("filename", "")},
                       {"installPath", server.install_path()}};

    server.start();
    // Refused for the running process alone: the same arguments are otherwise valid, as the
    // successful restore after the stop shows.
    EXPECT_EQ(r.error_of("restore_server_backup", args), "Stop the server before restoring a backup");
    EXPECT_EQ(slurp(save), "the server's own");
    server.stop();

    // Only into the profile's own installation, however its path is written.
    auto elsewhere = args;
    // Guards against unpacking an archive into a folder that merely came with the request; the
    // path is compared with the one in the profile's row.
    elsewhere["installPath"] = (r.dir.path() / "elsewhere").string();
    EXPECT_EQ(r.error_of("restore_server_backup", elsewhere),
              "The install path is not this profile's installation");
    EXPECT_FALSE(fs::exists(r.dir.path() / "elsewhere"));
    auto spelled = args;
    // The same folder written with a redundant "/./", so the paths must be compared by their
    // meaning and not as text.
    spelled["installPath"] = server.install_path() + "/./";
    EXPECT_EQ(r.call("restore_server_backup", spelled), "null");
    EXPECT_EQ(slurp(save), "backed up");
}

TEST_F(BackupTest, RestoreConfigOnlyFillsActiveAndStagedInisAndLeavesSaves) {
    set_flags(false, true, true, false);
    // The archive holds the staged texts, since those are what a backup takes.
    const std::string filename = create()["filename"];
    // Both copies and the save are changed after the backup, so each later check shows whether its
    // file was written.
    spit(windows / "GameUserSettings.ini", "edited active\n");
    spit(staging / "GameUserSettings.ini", "edited staged\n");
    spit(staging / "Game.ini", "edited staged game\n");
    spit(saved_arks / "TheIsland_WP" / "TheIsland_WP.ark", "newer save");
    EXPECT_EQ(r.call("restore_server_backup", {{"profileUuid", kBackupCommandsUuid},
                                               {"backupFilename", filename},
                                               {"installPath", install.string()},
                                               {"restoreScope", "config_only"}}),
              "null");
    // The archive has one copy of each of these files, and the restore writes it to the active and
    // the staged folder. If only the active one were filled, the staged file would still hold the
    // later edit.
    EXPECT_EQ(slurp(windows / "GameUserSettings.ini"), "staged gus\n");
    EXPECT_EQ(slurp(staging / "GameUserSettings.ini"), "staged gus\n");
    EXPECT_EQ(slurp(windows / "Game.ini"), "staged game\n");
    EXPECT_EQ(slurp(staging / "Game.ini"), "staged game\n");
    EXPECT_EQ(slurp(saved_arks / "TheIsland_WP" / "TheIsland_WP.ark"), "newer save");

    // Without a scope everything comes back, and files the archive lacks stay.
    spit(saved_arks / "Other" / "keep.ark", "kept");
    EXPECT_EQ(r.call("restore_server_backup", {{"profileUuid", kBackupCommandsUuid},
                                               {"backupFilename", filename},
                                               {"installPath", install.string()}}),
              "null");
    // The save that config_only left alone is back to its 5000 letters once the scope is omitted.
    EXPECT_EQ(slurp(saved_arks / "TheIsland_WP" / "TheIsland_WP.ark"), std::string(5000, 'a'));
    EXPECT_EQ(slurp(saved_arks / "Other" / "keep.ark"), "kept");
    // Configuration entries unpack relative to this folder, so the metadata would land here if it
    // were not left out.
    EXPECT_FALSE(fs::exists(config / "backup_metadata.json"));
}

TEST_F(BackupTest, RestoreWritesOnlyContainedEntriesAndKeepsFilesAgainstDamage) {
    const fs::path folder = backups / kBackupCommandsUuid;
    fs::create_directories(folder);
    // Three names that lead out of the installation, by parent folder, absolute path and drive,
    // and one proper entry after them.
    spit(folder / "hostile.zip", testing::ZipBuilder()
                                     .add("../x", "escaped")
                                     .add("/abs", "absolute")
                                     .add("C:\\x", "drive")
                                     .add("SaveGames/ok.sav", "fine")
                                     .build());
    const Json args = {{"profileUuid", kBackupCommandsUuid},
                       {"backupFilename", "hostile.zip"},
                       {"installPath", install.string()}};
    // Entries that would leave the installation are passed over, not treated as a failure, so the
    // good entry behind them is still restored.
    EXPECT_EQ(r.call("restore_server_backup", args), "null");
    EXPECT_EQ(slurp(save_games / "ok.sav"), "fine");
    // Where "../x" would end up: one level above the Config folder.
    EXPECT_FALSE(fs::exists(game / "Saved" / "x"));
    EXPECT_FALSE(fs::exists(config.parent_path() / "x"));
    EXPECT_FALSE(fs::exists("/abs"));

    // A damaged entry: the CRC no longer matches, and the file it would replace stays as it was.
    std::string bytes = testing::ZipBuilder()
                            .add("WindowsServer/Game.ini", "replacement text", testing::ZipBuilder::Store)
                            .build();
    // The entry is stored, so its text stands in the archive as it is. Changing one letter leaves
    // all sizes and headers valid, and only the checksum can reveal it.
    bytes[bytes.find("replacement")] = 'R';
    spit(folder / "damaged.zip", bytes);
    auto damaged = args;
    damaged["backupFilename"] = "damaged.zip";
    EXPECT_THAT(r.error_of("restore_server_backup", damaged), StartsWith("Failed to extract file: "));
    EXPECT_EQ(slurp(windows / "Game.ini"), "active game\n");
    // The content goes to a temporary name first and takes the place of the real file only once it
    // has proved sound; after a failure the temporary file is removed.
    EXPECT_FALSE(fs::exists(windows / "Game.ini.new"));
}

// Every entry is judged before the first byte is written: a zip bomb, an archive larger than the
// free space and a destination behind a link are refused and leave the installation as it was.
TEST_F(BackupTest, RestoreRefusesBombsArchivesLargerThanTheDiskAndLinks) {
    const fs::path folder = backups / kBackupCommandsUuid;
    // Returns the error text, so each use expects a refusal.
    auto restore = [&](const std::string& file, const fs::path& inst) {
        return r.error_of(
            "restore_server_backup",
            {{"profileUuid", kBackupCommandsUuid}, {"backupFilename", file}, {"installPath", inst.string()}});
    };
    // 20 MiB of zeros shrink to a small fraction under deflate, which is what marks the second
    // entry. The harmless entry stands first on purpose: had it been written, the check would have
    // come too late.
    spit(folder / "bomb.zip", testing::ZipBuilder()
                                  .add("WindowsServer/Game.ini", "bombed\n")
                                  .add("SaveGames/bomb.sav", std::string(20u << 20, '\0'))
                                  .build());
    EXPECT_THAT(restore("bomb.zip", install), HasSubstr("refused as a possible zip bomb"));
    EXPECT_FALSE(fs::exists(save_games / "bomb.sav"));
    EXPECT_EQ(slurp(windows / "Game.ini"), "active game\n");

    // Links inside the installation: the SaveGames folder, and a file's temporary name.
    const fs::path outside = r.dir.path() / "outside";
    spit(outside / "keep.sav", "outside");
    spit(folder / "plain.zip", testing::ZipBuilder()
                                   .add("WindowsServer/Game.ini", "restored\n")
                                   .add("SaveGames/keep.sav", "restored")
                                   .build());
    // The real folder is replaced by a link to one outside, so keep.sav would be written over
    // there.
    fs::remove_all(save_games);
    fs::create_directory_symlink(outside, save_games);
    EXPECT_THAT(restore("plain.zip", install), HasSubstr("lies behind a link in the installation"));
    EXPECT_EQ(slurp(outside / "keep.sav"), "outside");
    EXPECT_EQ(slurp(windows / "Game.ini"), "active game\n");
    // Removes the link only and leaves the folder behind it.
    fs::remove(save_games);
    // A link waiting under the temporary name would carry the write outside before the final
    // rename, so that name is checked too and not just the destination.
    fs::create_symlink(outside / "keep.sav", windows / "Game.ini.new");
    EXPECT_THAT(restore("plain.zip", install), HasSubstr("lies behind a link in the installation"));
    EXPECT_EQ(slurp(outside / "keep.sav"), "outside");
    fs::remove(windows / "Game.ini.new");

    // A file system of 1 MiB gives a real shortage of space. Where it cannot be mounted, the rest
    // of the test is skipped.
    testing::SmallFs disk(1u << 20);
    if (!disk.mounted()) GTEST_SKIP() << testing::SmallFs::kUnavailable;
    // 2 MiB for a disk of 1 MiB. Random bytes that are stored stay the same size packed and
    // unpacked, so the compression check has nothing to object to and the space check must refuse.
    // The fixed seed gives the same bytes in each run.
    std::string noise(2u << 20, '\0');
    std::mt19937 random(3);
    for (auto& c : noise) c = static_cast<char>(random());
    spit(folder / "large.zip",
         testing::ZipBuilder().add("SaveGames/large.sav", noise, testing::ZipBuilder::Store).build());
    // A restore goes only into the profile's own installation, so the row has to point to the
    // small disk first.
    r.sql("UPDATE profiles SET install_path = '" + (disk.path() / "server").string() + "'");
    EXPECT_THAT(restore("large.zip", disk.path() / "server"),
                HasSubstr("Not enough free space to unpack the archive"));
    EXPECT_FALSE(fs::exists(disk.path() / "server"));
}

TEST_F(BackupTest, RestoreAndDeleteRefuseNamesOutsideTheProfileFolder) {
    // The file exists one level above the profile's folder, so a name that escaped would find
    // something to restore or delete.
    spit(backups / "other.zip", "x");
    for (const auto& [uuid, file] :
         std::vector<std::pair<std::string, std::string>>{{kBackupCommandsUuid, "..\\other.zip"},
                                                          {kBackupCommandsUuid, "../other.zip"},
                                                          {kBackupCommandsUuid, "C:\\x.zip"},
                                                          {"..", "other.zip"}}) {
        // A name outside the folder gets the same answer as a file that is not there, as the
        // second deletion below shows.
        EXPECT_EQ(r.error_of("delete_server_backup", {{"profileUuid", uuid}, {"backupFilename", file}}),
                  "Backup file not found");
        EXPECT_EQ(
            r.error_of("restore_server_backup",
                       {{"profileUuid", uuid}, {"backupFilename", file}, {"installPath", install.string()}}),
            "Backup file not found");
    }
    EXPECT_TRUE(fs::exists(backups / "other.zip"));
    // Looking for a backup does not create the profile's folder.
    EXPECT_FALSE(fs::exists(backups / kBackupCommandsUuid));

    const std::string filename = create()["filename"];
    EXPECT_EQ(
        r.call("delete_server_backup", {{"profileUuid", kBackupCommandsUuid}, {"backupFilename", filename}}),
        "null");
    EXPECT_FALSE(fs::exists(backups / kBackupCommandsUuid / filename));
    EXPECT_EQ(r.error_of("delete_server_backup",
                         {{"profileUuid", kBackupCommandsUuid}, {"backupFilename", filename}}),
              "Backup file not found");
    // A folder passes the search for the name but cannot be deleted as a file, so the error is a
    // different one.
    fs::create_directories(backups / kBackupCommandsUuid / "folder");
    EXPECT_THAT(r.error_of("delete_server_backup",
                           {{"profileUuid", kBackupCommandsUuid}, {"backupFilename", "folder"}}),
                StartsWith("Failed to delete backup file: "));
}

TEST_F(BackupTest, OpenBackupFileHandsThePathToTheOpenerAsOneArgument) {
    const fs::path log = r.dir.path() / "opened.txt";
    // The fake opener's folder goes to the front of PATH, so it is found before a real one; the
    // old value stays behind it for other programs.
    ScopedEnv path("PATH", std::string(VAM_SOURCE_DIR) + "/tests/fakes/file_manager:" +
                               platform::get_env("PATH").value_or("/usr/bin:/bin"));
    ScopedEnv logged("VAM_FILE_MANAGER_LOG", log.string());
    // Spaces and an ampersand in the path: passed through a shell unquoted, it would be split and
    // cut at the "&".
    const fs::path archive = r.dir.path() / "a b & c" / "backup.zip";
    spit(archive, "zip");
    EXPECT_EQ(r.call("open_backup_file", {{"filePath", archive.string()}}), "null");
    // The opener runs on its own after the command has answered, so the test waits until its log
    // has content.
    EXPECT_TRUE(testing::eventually([&] { return fs::exists(log) && !slurp(log).empty(); }));
    // A single line with the whole path shows that it arrived as one argument.
    EXPECT_EQ(slurp(log), archive.string() + "\n");

    spit(r.dir.path() / "x.ZIP", "zip");
    EXPECT_EQ(r.error_of("open_backup_file", {{"filePath", (r.dir.path() / "x.ZIP").string()}}),
              "File is not a ZIP archive");
    // The file's existence is checked before its ending, otherwise this name would be reported as
    // not a ZIP archive.
    EXPECT_EQ(r.error_of("open_backup_file", {{"filePath", (r.dir.path() / "missing.txt").string()}}),
              "Backup file not found");
}

TEST(BackupArchive, FileSizeText) {
    // Values sit on both sides of each step. The unit is chosen before rounding: 1048575 / 1024 is
    // 1023.999, still KB, and one decimal makes it 1024.0. TB is the largest unit, so 2 to the
    // power of 50 stays 1024.0 TB.
    const std::pair<std::uint64_t, const char*> cases[] = {{0, "0 B"},
                                                           {1023, "1023 B"},
                                                           {1024, "1.0 KB"},
                                                           {1536, "1.5 KB"},
                                                           {1048575, "1024.0 KB"},
                                                           {1048576, "1.0 MB"},
                                                           {1ull << 40, "1.0 TB"},
                                                           {1ull << 50, "1024.0 TB"}};
    for (const auto& [bytes, text] : cases) EXPECT_EQ(bc::format_file_size(bytes), text) << bytes;
}

TEST(BackupArchive, SavedArksFilter) {
    // Case counts for the ending: x.zip is dropped and x.ZIP is kept. A date in the name marks a
    // dated copy, while other additions such as _Old_Copy do not.
    const std::pair<const char*, bool> files[] = {
        {"TheIsland_WP.ark", true},
        {"Ragnarok_WP_Old_Copy.ark", true},
        {"x.ZIP", true},
        {"TheIsland_WP_27.11.2023_13.49.44.ark", false},
        {"x.tar.gz", false},
        {"x.zip", false},
        {"x.7z", false},
        {".gz", false},
        {"template.ini", false},
        {"mycache.bin", false},
        {"save.tmp", false},
    };
    for (const auto& [name, kept] : files) EXPECT_EQ(bc::saved_arks_file_is_kept(name), kept) << name;
    // Case is ignored, and the map's name without _WP is accepted too.
    for (const char* folder : {"TheIsland_WP", "theisland_wp", "TheIsland"})
        EXPECT_TRUE(bc::saved_arks_folder_matches(folder, "TheIsland_WP")) << folder;
    // Being a prefix or an extension of the name is not enough: "The" is too short and
    // TheIsland_WP_Old too long.
    for (const char* folder : {"ScorchedEarth_WP", "TheIsland_WP_Old", "The"})
        EXPECT_FALSE(bc::saved_arks_folder_matches(folder, "TheIsland_WP")) << folder;
}

// Each test begins with a new database, so the first reads see the default settings.
struct BackupSettingsTest : ::testing::Test {
    ProfileRouter r;
};

TEST_F(BackupSettingsTest, DefaultsScopeAndCompression) {
    EXPECT_EQ(r.call("get_backup_scope_settings", Json::object()),
              R"({"config_files":true,"saved_arks":true,"save_games":false})");
    EXPECT_EQ(r.call("get_compression_enabled", Json::object()), "false");
    EXPECT_EQ(r.call("get_excluded_profile_uuids", Json::object()), "[]");

    EXPECT_EQ(r.error_of("set_backup_scope_settings",
                         {{"configFiles", false}, {"savedArks", false}, {"saveGames", false}}),
              "At least one backup scope must be enabled");
    // The refused call has changed nothing, although two of its three values differ from the
    // stored ones.
    EXPECT_EQ(r.call("get_backup_scope_settings", Json::object()),
              R"({"config_files":true,"saved_arks":true,"save_games":false})");
    EXPECT_EQ(r.call("set_backup_scope_settings",
                     {{"configFiles", false}, {"savedArks", false}, {"saveGames", true}}),
              "null");
    EXPECT_EQ(r.call("get_backup_scope_settings", Json::object()),
              R"({"config_files":false,"saved_arks":false,"save_games":true})");
    EXPECT_EQ(r.call("set_compression_enabled", {{"enabled", true}}), "null");
    EXPECT_EQ(r.call("get_compression_enabled", Json::object()), "true");
}

TEST_F(BackupSettingsTest, WholeRowHasItsTwentyFourFieldsInOrder) {
    const Json row = Json::parse(r.call("get_backup_settings_all", Json::object()));
    std::vector<std::string> keys;
    for (auto it = row.begin(); it != row.end(); ++it) keys.push_back(it.key());
    // ElementsAre fixes the number and the order of the fields, so a field added to the row must
    // be entered here at its place.
    EXPECT_THAT(keys, ElementsAre("id", "backups_directory", "automated_backups_enabled",
                                  "automated_backups_interval_minutes", "backup_cleanup_enabled",
                                  "backup_cleanup_retention_days", "backup_cleanup_max_backup_count_enabled",
                                  "backup_cleanup_max_backup_count", "excluded_profile_uuids",
                                  "compression_enabled", "automated_backups_schedule_type",
                                  "automated_backups_schedule_value", "player_profile_backups_enabled",
                                  "player_profile_backup_on_connect", "player_profile_backup_on_disconnect",
                                  "player_profile_backup_periodic", "player_profile_backup_interval_minutes",
                                  "player_profile_retention_days", "player_profile_max_backups_per_player",
                                  "player_profile_excluded_profile_uuids", "player_profile_cleanup_enabled",
                                  "backup_config_files", "backup_saved_arks", "backup_save_games"));
    // The schedule is kept as JSON text inside a string, not as a nested object.
    EXPECT_EQ(row["automated_backups_schedule_value"], "{}");
}

TEST_F(BackupSettingsTest, ExcludedListIsStoredAsSentAndMatchedExactly) {
    const std::string upper = "AAAAAAAA-0000-4000-8000-000000000000";
    // Duplicates and the empty string come back unchanged and in order, so the list is neither
    // cleaned up nor sorted on the way.
    EXPECT_EQ(r.call("set_excluded_profile_uuids", {{"excludedUuids", {upper, "b", upper, ""}}}), "null");
    EXPECT_EQ(r.call("get_excluded_profile_uuids", Json::object()), Json({upper, "b", upper, ""}).dump());
    EXPECT_EQ(r.call("is_profile_excluded_from_backup", {{"profileUuid", upper}}), "true");
    // The same identifier in lower case is not a match, so an entry must be spelled as the
    // profile's uuid is.
    EXPECT_EQ(
        r.call("is_profile_excluded_from_backup", {{"profileUuid", "aaaaaaaa-0000-4000-8000-000000000000"}}),
        "false");
    // The array is named explicitly, because empty braces would become a JSON null and not an
    // empty list.
    EXPECT_EQ(r.call("set_excluded_profile_uuids", {{"excludedUuids", Json::array()}}), "null");
    EXPECT_EQ(r.call("get_excluded_profile_uuids", Json::object()), "[]");
}

}  // namespace
}  // namespace vam::test
