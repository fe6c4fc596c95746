// Importing an INI file into a server's staging folder and syncing a staged file to other
// servers, through the router, with the attrib stand-in on PATH.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include "../support/profile_test_support.hpp"
#include "commands/file_import_commands.hpp"
#include "utils/atomic_write.hpp"
#include "utils/ini_file.hpp"

namespace vam::test {
namespace {

namespace fs = std::filesystem;
using commands::file_import_commands::imported_ini_text;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// One router and one installation path for each test. Nothing creates the installation beforehand,
// so a test can also check that a refused import leaves no trace of it.
struct ImportTest : ::testing::Test {
    ProfileRouter r;
    fs::path install = r.dir.path() / "server";
    fs::path attrib_log = r.dir.path() / "attrib.log";
    ScopedEnv attrib_env{"VAM_FAKE_ATTRIB_LOG", attrib_log.string()};

    // The path an import writes to, and also the one a sync reads from in the source and writes to
    // in each target.
    fs::path staged(const fs::path& inst, const char* file = "GameUserSettings.ini") const {
        return inst / "ShooterGame/Saved/Config/WindowsServer/staging_configs" / file;
    }
    // On success the response is the staged path as a JSON string, which is why many tests only
    // check that it starts with a quote.
    std::string import(const fs::path& source, const char* type = "GameUserSettings") {
        return r.call(
            "import_ini_file",
            {{"installPath", install.string()}, {"fileType", type}, {"sourcePath", source.string()}});
    }
};

TEST_F(ImportTest, Utf16AndWindows1252FilesAreStoredAsUtf8WithoutMark) {
    // "[S]\nName=Café\n" as UTF-16LE with its byte order mark.
    std::string utf16 = "\xFF\xFE";
    // Each ASCII character becomes two bytes, the low one first. The braces matter: in parentheses
    // the character would be taken as a repeat count.
    for (char c : std::string("[S]\nName=Caf")) utf16 += std::string{c, '\0'};
    // The length is given because the literal contains zero bytes; without it the string would end
    // after E9.
    utf16 += std::string("\xE9\0\n\0", 4);
    spit(r.dir.path() / "utf16.ini", utf16);
    EXPECT_EQ(import(r.dir.path() / "utf16.ini"), Json(staged(install).string()).dump());
    EXPECT_EQ(slurp(staged(install)), "[S]\nName=Caf\xC3\xA9\n");

    // E9 followed by a blank isn't valid UTF-8, so the bytes are read as Windows-1252. There 80 is
    // the euro sign, stored as E2 82 AC. The upper-case extension is accepted too.
    spit(r.dir.path() / "latin.INI", "[S]\nName=Caf\xE9 \x80\n");
    EXPECT_EQ(import(r.dir.path() / "latin.INI", "Game"), Json(staged(install, "Game.ini").string()).dump());
    EXPECT_EQ(slurp(staged(install, "Game.ini")), "[S]\nName=Caf\xC3\xA9 \xE2\x82\xAC\n");
}

TEST_F(ImportTest, AnEmptyFileImportsAsAnEmptyStagedFile) {
    // Earlier content makes sure that the empty import really replaces the file and isn't skipped
    // as having nothing to write.
    spit(staged(install), "[Old]\n");
    spit(r.dir.path() / "empty.ini", "");
    ASSERT_THAT(import(r.dir.path() / "empty.ini"), StartsWith("\""));
    EXPECT_TRUE(fs::exists(staged(install)));
    EXPECT_EQ(slurp(staged(install)), "");
    spit(r.dir.path() / "blank.ini", "\r\n");
    ASSERT_THAT(import(r.dir.path() / "blank.ini"), StartsWith("\""));
    // The line end stays as it was: importing changes the encoding, not carriage returns.
    EXPECT_EQ(slurp(staged(install)), "\r\n");
}

TEST(ImportedText, MarksAndMalformedBytes) {
    // In the third row E9 has no continuation bytes, so it is read as Windows-1252 and becomes C3
    // A9. In the last row the mark declares UTF-8, so FF becomes the replacement character EF BF
    // BD instead. That input is written as two literals because the hex escape would otherwise
    // swallow the following a.
    struct Case {
        std::string in, out;
        bool converted, malformed, stripped;
    } cases[] = {
        {"", "", false, false, false},
        {"\xEF\xBB\xBF\xEF\xBB\xBF[a]", "[a]", false, false, true},  // every leading mark goes
        {"a\xE9z", "a\xC3\xA9z", true, false, false},
        {"\xEF\xBB\xBF"
         "a\xFFz",
         "a\xEF\xBF\xBDz", true, true, false},  // marked UTF-8 with a bad byte
    };
    for (const auto& c : cases) {
        auto t = imported_ini_text(c.in);
        EXPECT_EQ(t.text, c.out);
        EXPECT_EQ(t.converted, c.converted);
        EXPECT_EQ(t.malformed, c.malformed);
        // The flag doesn't simply say that a mark was there: the last row loses its mark too, yet
        // reports false, with converted and malformed set.
        EXPECT_EQ(t.stripped_bom, c.stripped);
    }
}

TEST_F(ImportTest, RefusalsAndTheExtensionWarning) {
    spit(r.dir.path() / "settings.txt", "[S]\n");
    // File types are compared exactly, so the lower-case spelling is refused although the source
    // file exists.
    EXPECT_EQ(r.error_of("import_ini_file", {{"installPath", install.string()},
                                             {"fileType", "gameusersettings"},
                                             {"sourcePath", (r.dir.path() / "settings.txt").string()}}),
              "Invalid file type: gameusersettings");
    // A folder that exists and a file that doesn't give the same message.
    for (const fs::path& p : {r.dir.path(), r.dir.path() / "missing.ini"})
        EXPECT_EQ(
            r.error_of("import_ini_file",
                       {{"installPath", install.string()}, {"fileType", "Game"}, {"sourcePath", p.string()}}),
            "Selected file does not exist or is not a file");
    // All refusals so far must come before any folder of the installation is made.
    EXPECT_FALSE(fs::exists(install));

    LogCapture log("commands::file_import_commands");
    ASSERT_THAT(import(r.dir.path() / "settings.txt"), StartsWith("\""));
    // A leading dot belongs to the name: std::filesystem sees no extension here, so this file
    // causes no warning.
    spit(r.dir.path() / ".hidden", "[S]\n");
    ASSERT_THAT(import(r.dir.path() / ".hidden"), StartsWith("\""));
    int warnings = 0;
    // Adds 1 for each line that contains the text, since the comparison converts to 0 or 1.
    for (const auto& l : log.lines()) warnings += l.find("does not have .ini extension") != std::string::npos;
    EXPECT_EQ(warnings, 1);
}

TEST_F(ImportTest, AReadOnlyDestinationIsMadeWritableFirst) {
    spit(staged(install), "old");
    // Leaves no write permission at all, so the import has to change that before it can replace
    // the content.
    fs::permissions(staged(install), fs::perms::owner_read | fs::perms::group_read);
    spit(r.dir.path() / "new.ini", "[New]\n");
    ASSERT_THAT(import(r.dir.path() / "new.ini"), StartsWith("\""));
    EXPECT_EQ(slurp(staged(install)), "[New]\n");
    // Exactly one call is expected, with its arguments separated by a tab.
    EXPECT_THAT(lines_of(slurp(attrib_log)), ElementsAre("-R\t" + staged(install).string()));
}

TEST_F(ImportTest, TheImportWaitsForAnEditHoldingTheFileAndRefreshesTheReadCache) {
    fs::create_directories(install / "ShooterGame");  // an installation: a read makes only its default file
    ASSERT_TRUE(utils::read_ini_file(install.string(), false).ok());  // creates the file and caches it
    spit(r.dir.path() / "new.ini", "[Imported]\nKey=1\n");

    // Takes the lock on the very path the import will write; a lock on another path would hold
    // nothing up.
    auto lock = utils::acquire_file_lock(staged(install));
    ASSERT_TRUE(lock.ok());
    // Kept in an optional so that the lock can be released in the middle of the test, not only at
    // its end.
    std::optional<utils::FileLockGuard> held(std::move(lock).value());
    const std::string before = slurp(staged(install));
    std::thread importer([&] { EXPECT_THAT(import(r.dir.path() / "new.ini"), StartsWith("\"")); });
    // Gives the importer time to reach the lock. If the thread starts late, the check below still
    // passes, so a slow machine can't make it fail wrongly.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(slurp(staged(install)), before) << "written while another writer held the file";
    // Must come before the join: the importer is waiting for this lock, and joining first would
    // block forever.
    held.reset();
    importer.join();

    EXPECT_EQ(slurp(staged(install)), "[Imported]\nKey=1\n");
    // The first read put the default content in the cache. If the import didn't refresh it, this
    // read could still return that old content.
    auto reread = utils::read_ini_file(install.string(), false);
    ASSERT_TRUE(reread.ok()) << reread.error();
    EXPECT_THAT(json_write(to_json(*reread)), HasSubstr("Imported"));
}

// ---- Sync

struct SyncTest : ImportTest {
    fs::path source = r.dir.path() / "source";
    fs::path a = r.dir.path() / "a";
    fs::path b = r.dir.path() / "b";

    std::string sync(const std::vector<std::string>& targets, bool backup,
                     const char* type = "GameUserSettings") {
        return r.call("sync_ini_to_servers", {{"sourceInstallPath", source.string()},
                                              {"fileType", type},
                                              {"targetInstallPaths", targets},
                                              {"createBackup", backup}});
    }
};

TEST_F(SyncTest, CopiesTheTextUnchangedAndBacksUpWhatItReplaces) {
    // The mark is there on purpose: an import strips it, but a sync has to copy it along with the
    // rest.
    spit(staged(source), "\xEF\xBB\xBF[Shared]\nX=1\n");
    spit(staged(b), "[Old]\n");
    // Three kinds of target: a has no staged file yet, b has one to be replaced, and the last is
    // the source itself, which counts as a success and keeps its text.
    const Json res = Json::parse(sync({a.string(), b.string(), source.string()}, true));
    EXPECT_EQ(res["success_count"], 3);
    EXPECT_EQ(res["failure_count"], 0);
    // Backups were asked for, but a had no file to save, so the field is null while the target
    // still succeeds.
    EXPECT_EQ(res["results"][0].dump(), Json({{"install_path", a.string()},
                                              {"success", true},
                                              {"error", nullptr},
                                              {"backup_created", nullptr}})
                                            .dump());
    const std::string backup = res["results"][1]["backup_created"].get<std::string>();
    EXPECT_TRUE(std::regex_match(fs::path(backup).filename().string(),
                                 std::regex(R"(GameUserSettings\.\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.ini\.bak)")))
        << backup;
    EXPECT_EQ(fs::path(backup).parent_path(), staged(b).parent_path());
    EXPECT_EQ(slurp(backup), "[Old]\n");
    for (const auto& t : {a, b, source}) EXPECT_EQ(slurp(staged(t)), "\xEF\xBB\xBF[Shared]\nX=1\n");

    // A second backup within the same second keeps the first one.
    const Json again = Json::parse(sync({b.string()}, true));
    // The name carries the time only down to the second, so two quick syncs would arrive at the
    // same one unless the second picks another.
    EXPECT_NE(again["results"][0]["backup_created"], backup);
    EXPECT_EQ(slurp(backup), "[Old]\n");
}

TEST_F(SyncTest, WholeCommandAndPerTargetFailures) {
    // The source file is missing as well, so this also fixes the order: the type is checked first.
    EXPECT_EQ(r.error_of("sync_ini_to_servers", {{"sourceInstallPath", source.string()},
                                                 {"fileType", "ini"},
                                                 {"targetInstallPaths", Json::array()},
                                                 {"createBackup", false}}),
              "Invalid file type: ini");
    EXPECT_EQ(r.error_of("sync_ini_to_servers", {{"sourceInstallPath", source.string()},
                                                 {"fileType", "Game"},
                                                 {"targetInstallPaths", Json::array()},
                                                 {"createBackup", false}}),
              "Source file does not exist: " + staged(source, "Game.ini").string());

    spit(staged(source, "Game.ini"), "[G]\n");
    // No targets is a success with nothing done, not an error.
    EXPECT_EQ(sync({}, true, "Game"), R"({"success_count":0,"failure_count":0,"results":[]})");
    // A regular file where the installation folder should be, so no folder can be made below it.
    // It comes first in the list, which shows that a failed target doesn't stop the ones after it.
    spit(r.dir.path() / "blocker", "a file where a folder should be");
    const Json res = Json::parse(sync({(r.dir.path() / "blocker").string(), a.string()}, false, "Game"));
    EXPECT_EQ(res["success_count"], 1);
    EXPECT_EQ(res["failure_count"], 1);
    EXPECT_THAT(res["results"][0]["error"].get<std::string>(),
                StartsWith("Failed to create destination directory: "));
    EXPECT_EQ(res["results"][0]["backup_created"], nullptr);
    EXPECT_EQ(slurp(staged(a, "Game.ini")), "[G]\n");

    // An import would convert this byte; a sync refuses it. As the source is shared by all
    // targets, the whole command fails instead of reporting one failure per target.
    spit(staged(source), "bad \xE9 byte");
    EXPECT_EQ(r.error_of("sync_ini_to_servers", {{"sourceInstallPath", source.string()},
                                                 {"fileType", "GameUserSettings"},
                                                 {"targetInstallPaths", {a.string()}},
                                                 {"createBackup", false}}),
              "Failed to read source file: stream did not contain valid UTF-8");
}

TEST_F(SyncTest, ARefusedWriteAfterTheBackupPutsTheTargetsFileBack) {
    spit(staged(source), "[Shared]\nX=1\n");
    spit(staged(a), "[Old]\n");
    // Lists everything next to the staged file, so that a leftover backup or temporary file would
    // show up as an extra name.
    const auto files_beside = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(staged(a).parent_path()))
            names.push_back(e.path().filename().string());
        return names;
    };
    Json res;
    {
        // Makes just the writing of the temporary file fail; for other steps the empty optional
        // injects no fault. The block limits the hook to this one sync, so the later read runs
        // without it.
        utils::atomic_write_testing::ScopedHooks faults([](utils::atomic_write_testing::Step step) {
            using utils::atomic_write_testing::Fault;
            return step == utils::atomic_write_testing::Step::WriteTemp
                       ? std::optional<Fault>(Fault{"disk full"})
                       : std::nullopt;
        });
        res = Json::parse(sync({a.string()}, true));
    }
    EXPECT_EQ(res["failure_count"], 1);
    EXPECT_THAT(res["results"][0]["error"].get<std::string>(), StartsWith("Failed to write file: "));
    EXPECT_THAT(res["results"][0]["error"].get<std::string>(), HasSubstr("disk full"));
    // By now the backup has been put back as the target's file, so there is no path left to
    // report.
    EXPECT_EQ(res["results"][0]["backup_created"], nullptr);
    EXPECT_EQ(slurp(staged(a)), "[Old]\n");
    EXPECT_THAT(files_beside(), ElementsAre("GameUserSettings.ini"));
    // The read must give the old content too, so that cache and file agree after the failed write.
    auto reread = utils::read_ini_file(a.string(), false);
    ASSERT_TRUE(reread.ok()) << reread.error();
    EXPECT_THAT(json_write(to_json(*reread)), HasSubstr("Old"));
}

TEST_F(SyncTest, TheSyncWaitsForAnEditHoldingTheTarget) {
    spit(staged(source), "[New]\n");
    spit(staged(a), "[Mine]\n");
    auto lock = utils::acquire_file_lock(staged(a));
    ASSERT_TRUE(lock.ok());
    std::optional<utils::FileLockGuard> held(std::move(lock).value());
    std::thread syncer([&] { EXPECT_THAT(sync({a.string()}, true), HasSubstr("\"success_count\":1")); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // With a backup requested, this also shows that the file isn't moved away while the lock is
    // held: it is still in place under its own name.
    EXPECT_EQ(slurp(staged(a)), "[Mine]\n");
    held.reset();
    syncer.join();
    EXPECT_EQ(slurp(staged(a)), "[New]\n");
}

}  // namespace
}  // namespace vam::test
