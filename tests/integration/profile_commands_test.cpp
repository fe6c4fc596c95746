// The profile commands called by name through the router with the JSON a page sends, on a real
// database file and real folders, with the robocopy stand-in on PATH.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "../support/profile_test_support.hpp"
#include "utils/install_paths.hpp"
#include "utils/time.hpp"

// After the support header above, whose code names gtest's own namespace as plain `testing`.
#include "../support/time_zone.hpp"

namespace vam::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Both strings are well-formed uuids, as creation checks that form. The first names the profile
// under test, the second a source, a bystander or a profile that does not exist. They are plain
// character pointers, so one of them has to be wrapped in std::string before a literal can be
// joined to it with +.
const char* kProfileCommandsUuid = "11111111-2222-4333-8444-555555555555";
const char* kOther = "99999999-8888-4777-8666-555555555555";

// The folder, relative to an installation, where the tests expect GameUserSettings.ini and
// Game.ini after a create or a move. It sits beside run.cmd, so both helpers share the same parent
// path.
fs::path staging(const fs::path& install) {
    return install / "ShooterGame/Saved/Config/WindowsServer/staging_configs";
}
fs::path run_cmd(const fs::path& install) {
    return install / "ShooterGame/Saved/Config/WindowsServer/run.cmd";
}

// The last argument of run.cmd's start line.
std::string marker_of(const fs::path& install) {
    // The text after the last blank runs to the end of the file, so comparing it exactly with
    // "-as" plus an id also proves that nothing, not even a line feed, follows the marker. In a
    // text without blanks find_last_of gives npos, npos + 1 wraps to 0, and the whole text is
    // returned.
    const auto text = slurp(run_cmd(install));
    return text.substr(text.find_last_of(' ') + 1);
}

// A folder in which no new file can be made, even by the superuser (who ignores permission bits).
std::optional<fs::path> unwritable_folder(const fs::path& scratch) {
    // Permission bits are tried first, then tested with a real write, because for the superuser
    // the bits alone prove nothing. The caller must cope with nullopt, which means that no such
    // folder was found on this machine.
    const fs::path dir = scratch / "read-only";
    fs::create_directories(dir);
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    if (!std::ofstream(dir / "probe")) return dir;
    // Reached when the probe could be created, so the bits did not hold and the probe file has to
    // go again.
    fs::remove(dir / "probe");
    // Opening a file under /sys also fails where that folder does not exist, so the is_directory
    // test is what tells a refusing folder from an absent one.
    if (!std::ofstream("/sys/.vam-probe") && fs::is_directory("/sys")) return fs::path("/sys");
    return std::nullopt;
}

// One profile is taken through its whole life, and each stage builds on the row and files the
// stage before it left. The replies are therefore checked with ASSERT: after a failed command the
// later checks would mean nothing.
TEST(ProfileCommands, CreateListUpdateMoveAndDeleteAProfile) {
    ProfileRouter r;
    const fs::path install = r.dir.path() / "Servers/Island One";  // missing, with a blank

    std::string body;
    // stdout_of hands back the printed text, so the reply of the command has to leave the lambda
    // through body, captured by reference. A command without a result value answers with the JSON
    // text null.
    const std::string created_out = stdout_of([&] {
        body = r.call("create_profile",
                      {{"profile", profile_json(kProfileCommandsUuid, "Island", install.string())}});
    });
    ASSERT_EQ(body, "null");

    // The row, with a tracking id made because the page sent none.
    const std::string tracking_id = r.sql("SELECT tracking_id FROM profiles");
    // regex_match has to cover the whole string, so this demands exactly 32 lower-case hex digits
    // with nothing around them.
    EXPECT_TRUE(std::regex_match(tracking_id, std::regex("[0-9a-f]{32}"))) << tracking_id;
    EXPECT_EQ(r.sql("SELECT uuid, name, install_path, cpu_affinity_cores, process_priority FROM profiles"),
              std::string(kProfileCommandsUuid) + "|Island|" + install.string() + "|NULL|NULL");
    // ElementsAre compares the full list of recorded calls, so a second registration would fail
    // here as much as a missing one.
    EXPECT_THAT(r.status->calls(), ElementsAre("register " + tracking_id + " Island " + install.string()));

    // Default staged files, the three empty lists and run.cmd with the process marker.
    const auto gus = slurp(staging(install) / "GameUserSettings.ini");
    // The admin password is random, so the file is matched as a pattern with 16 hex digits in its
    // place. The text is kept in gus because the move further down must carry over this very
    // password.
    EXPECT_TRUE(std::regex_match(gus, std::regex("\\[SessionSettings\\]\nSessionName=New ARK Server\n\n"
                                                 "\\[ServerSettings\\]\nServerAdminPassword=[0-9a-f]{16}\n"
                                                 "RCONEnabled=True\n\n\\[MessageOfTheDay\\]\nDuration=20\n"
                                                 "Message=Welcome to our ARK server!\n")))
        << gus;
    // The length in bytes stands in for the full default text. A change to the default Game.ini
    // has to be followed here and in the move test that expects defaults in an empty folder.
    EXPECT_EQ(slurp(staging(install) / "Game.ini").size(), 113u);
    for (const char* list : {"ShooterGame/Saved/AllowedCheaterAccountIDs.txt",
                             "ShooterGame/Binaries/Win64/PlayersJoinNoCheckList.txt",
                             "ShooterGame/Binaries/Win64/PlayersExclusiveJoinList.txt"}) {
        // file_size throws when the file is missing, so its presence is asserted first and a
        // missing list is reported under its own name.
        ASSERT_TRUE(fs::is_regular_file(install / list)) << list;
        EXPECT_EQ(fs::file_size(install / list), 0u) << list;
    }
    EXPECT_EQ(marker_of(install), "-as" + tracking_id);
    EXPECT_THAT(slurp(run_cmd(install)), HasSubstr("start \"Island\" /normal"));
    EXPECT_THAT(created_out, HasSubstr("Created default GameUserSettings.ini with secure admin password\n"));

    // The listing: exactly the four keys when no process options are stored.
    EXPECT_EQ(
        r.call("list_profiles", Json::object()),
        Json::array({profile_json(kProfileCommandsUuid, "Island", install.string(), tracking_id)}).dump());

    // A rename rewrites the row and run.cmd; the process options are never written by an update.
    Json renamed = profile_json(kProfileCommandsUuid, "Island Renamed", install.string(), tracking_id);
    // The option is sent on purpose: the NULL in the row afterwards shows that the update ignores
    // the value, not merely that none was given.
    renamed["process_priority"] = "high";
    ASSERT_EQ(r.call("update_profile", {{"profile", renamed}}), "null");
    EXPECT_EQ(r.sql("SELECT name, process_priority FROM profiles"), "Island Renamed|NULL");
    EXPECT_THAT(slurp(run_cmd(install)), HasSubstr("start \"Island Renamed\" /normal"));

    // Moving: a folder that cannot be written is refused before anything happens.
    Json move = {
        {"profileUuid", kProfileCommandsUuid}, {"newInstallPath", ""}, {"copyConfigs", true},
        {"copyEntireInstall", false},          {"copyPlugins", false}, {"shouldInstallArkapi", false}};
    if (auto locked = unwritable_folder(r.dir.path())) {
        move["newInstallPath"] = locked->string();
        EXPECT_THAT(r.error_of("change_install_path", move), StartsWith("Path is not writable: "));
        // The writability check must not leave its probe file behind when it refuses. The same is
        // asked again after the successful move below.
        EXPECT_FALSE(fs::exists(*locked / ".velkor_write_test"));
    }
    const fs::path moved = r.dir.path() / "Moved Here";
    fs::create_directories(moved);
    move["newInstallPath"] = moved.string();
    const std::string moved_out = stdout_of([&] { body = r.call("change_install_path", move); });
    ASSERT_EQ(body, "null");
    // A freshly generated file would have a new random password and could not equal gus, so
    // equality proves a copy.
    EXPECT_EQ(slurp(staging(moved) / "GameUserSettings.ini"), gus);  // copied, same password
    EXPECT_THAT(moved_out, HasSubstr("Copied GameUserSettings.ini from source profile staging configs\n"));
    EXPECT_EQ(r.sql("SELECT install_path, tracking_id FROM profiles"), moved.string() + "|" + tracking_id);
    EXPECT_EQ(marker_of(moved), "-as" + tracking_id);
    EXPECT_FALSE(fs::exists(moved / ".velkor_write_test"));
    EXPECT_TRUE(fs::exists(install / "ShooterGame"));  // the old folder is only read
    // The recorded calls pile up over the whole test, so the newest one is read with back(). It is
    // keyed by the tracking id, which the move leaves unchanged.
    EXPECT_EQ(r.status->calls().back(), "path " + tracking_id + " " + moved.string());

    // Deleting: the status entry and run.cmd go, the installation stays.
    EXPECT_EQ(stdout_of([&] {
                  body = r.call("delete_profile", {{"uuid", kProfileCommandsUuid}});
              }),
              "Cleaned up run.cmd file for deleted profile: Island Renamed\n");
    ASSERT_EQ(body, "null");
    EXPECT_EQ(r.sql("SELECT COUNT(*) FROM profiles"), "0");
    EXPECT_EQ(r.status->calls().back(), "unregister " + tracking_id);
    // One entry in the full list means that creating, updating and moving the profile made no
    // recorded firewall call; the single one comes from the deletion.
    EXPECT_THAT(r.firewall->calls(), ElementsAre(kProfileCommandsUuid));
    EXPECT_FALSE(fs::exists(run_cmd(moved)));
    EXPECT_TRUE(fs::exists(staging(moved) / "GameUserSettings.ini"));
    EXPECT_EQ(r.call("list_profiles", Json::object()), "[]");
}

TEST(ProfileCommands, ListingShowsStoredProcessOptionsInTheirPlace) {
    ProfileRouter r;
    // The first insert names no columns, so its six values follow the table's own column order and
    // a new or moved column breaks it. The second leaves both process options out, so they are
    // stored as NULL.
    r.run(
        "INSERT INTO profiles VALUES ('a', 'A', '/srv/a', 'aaaa', '0,1', 'high');"
        "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('b', 'B', '/srv/b', 'bbbb')");
    // The comparison is on text, so the order of the keys is part of what is checked. For 'b' the
    // two options must be absent altogether, not present with a null value.
    EXPECT_EQ(
        r.call("list_profiles", Json::object()),
        R"([{"uuid":"a","name":"A","install_path":"/srv/a","tracking_id":"aaaa","cpu_affinity_cores":"0,1",)"
        R"("process_priority":"high"},{"uuid":"b","name":"B","install_path":"/srv/b","tracking_id":"bbbb"}])");
}

TEST(ProfileCommands, UpdateOfAnUnknownUuidFailsAndWritesNothing) {
    ProfileRouter r;
    const fs::path install = r.dir.path() / "nobody";
    EXPECT_EQ(
        r.error_of("update_profile", {{"profile", profile_json(kOther, "Ghost", install.string(), "ab")}}),
        std::string("Profile with UUID '") + kOther + "' not found");
    // The lookup has to come before any file work: an update of an unknown profile may neither
    // create the install folder nor insert a row in place of the missing one.
    EXPECT_FALSE(fs::exists(install));
    EXPECT_EQ(r.sql("SELECT COUNT(*) FROM profiles"), "0");
}

TEST(ProfileCommands, RegenerateRunCmdMatchesTheInstallPathExactly) {
    ProfileRouter r;
    const std::string first = (r.dir.path() / "Shared").string();
    // Two profiles share one install path, so the marker in run.cmd later tells which of them was
    // picked: "-asaaaa" for First, "-asbbbb" for Second.
    r.run("INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('a', 'First', '" + first +
          "', 'aaaa'), ('b', 'Second', '" + first + "', 'bbbb')");
    // Both near misses could mean the same folder on some systems, one by a trailing slash and one
    // by letter case. They must still fail, which shows that the stored text is compared and not
    // the folder it leads to.
    for (const std::string& other : {first + "/", (r.dir.path() / "shared").string()})
        EXPECT_EQ(r.error_of("regenerate_run_cmd", {{"installPath", other}}),
                  "Profile with install path '" + other + "' not found");
    EXPECT_EQ(r.call("regenerate_run_cmd", {{"installPath", first}}), "null");
    EXPECT_EQ(marker_of(first), "-asaaaa");  // the first profile in load order
}

TEST(ProfileCommands, RegenerateAllGoesOnPastAFailureAndListsIt) {
    ProfileRouter r;
    const fs::path base = r.dir.path();
    // A double quote in the window title cannot be written into run.cmd.
    r.run(
        "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES "
        "('a', 'One', '" +
        (base / "one").string() +
        "', 'a1'), "
        "('b', 'Bad \"Two\"', '" +
        (base / "two").string() +
        "', 'b2'), "
        "('c', 'Three', '" +
        (base / "three").string() + "', 'c3')");
    const std::string error = r.error_of("regenerate_all_run_cmds", Json::object());
    EXPECT_THAT(error,
                StartsWith("Some run.cmd files failed to regenerate:\nFailed to regenerate run.cmd for "
                           "'Bad \"Two\"': "));
    // The heading is 40 characters long, so its line feed is at index 40 and a search from 45
    // starts behind it. Any line feed found from there on would mean a second failure or a
    // trailing line break.
    EXPECT_EQ(error.find('\n', 45), std::string::npos) << "one failure line, no line feed after it";
    EXPECT_TRUE(fs::exists(run_cmd(base / "one")));
    EXPECT_FALSE(fs::exists(run_cmd(base / "two")));
    EXPECT_TRUE(fs::exists(run_cmd(base / "three")));

    // With no profiles there is nothing to fail, so the command answers with success and not with
    // an error about an empty list.
    r.run("DELETE FROM profiles");
    EXPECT_EQ(r.call("regenerate_all_run_cmds", Json::object()), "null");
}

TEST(ProfileCommands, CreationFailuresAndOptionalSteps) {
    ProfileRouter r;
    const fs::path install = r.dir.path() / "srv";
    // A tracking id is sent this time. It must be stored as given, where the first test saw one
    // being made for a profile without any.
    Json p =
        profile_json(kProfileCommandsUuid, "Given", install.string(), "0123456789abcdef0123456789abcdef");
    p["install_ark_api"] = true;
    p["copy_plugins"] = true;  // without the copy branch: nothing is copied
    // The framework install is made to fail, yet creation still has to answer null and keep the
    // row. The recorded call below shows that the install was really attempted, not skipped.
    r.arkapi->failure = "Failed to download ArkAPI: offline";
    ASSERT_EQ(r.call("create_profile", {{"profile", p}}), "null");
    EXPECT_EQ(r.sql("SELECT tracking_id FROM profiles"), "0123456789abcdef0123456789abcdef");
    EXPECT_THAT(r.arkapi->calls(), ElementsAre(install.string() + " preserve=0 update=false"));

    // The same uuid again: refused in words, and nothing else happens.
    const fs::path second = r.dir.path() / "srv2";
    // The second request uses another name and another folder, so the uuid is all that collides.
    // The untouched srv2 folder shows that the duplicate is noticed before any file is made.
    EXPECT_EQ(r.error_of("create_profile",
                         {{"profile", profile_json(kProfileCommandsUuid, "Again", second.string())}}),
              "A profile with this UUID already exists");
    // The one call left is the registration made by the first, successful creation.
    EXPECT_EQ(r.status->calls().size(), 1u);
    EXPECT_FALSE(fs::exists(second));
}

TEST(ProfileCommands, CreationRefusesABadUuidAnEmptyNameAndARelativePath) {
    ProfileRouter r;
    const std::string good = (r.dir.path() / "srv").string();
    // Each row has a single bad field, so the expected message does not depend on which check runs
    // first. Two uuids are near misses: one ends in g, which is no hex digit, and one has a
    // surplus hyphen after 36 good characters. A name of blanks and a tab counts as empty.
    const struct {
        std::string uuid, name, path, error;
    } cases[] = {
        {"not-a-uuid", "Island", good, "Invalid profile UUID: not-a-uuid"},
        {"", "Island", good, "Invalid profile UUID: "},
        {"11111111-2222-4333-8444-55555555555g", "Island", good,
         "Invalid profile UUID: 11111111-2222-4333-8444-55555555555g"},
        {"11111111-2222-4333-8444-555555555555-", "Island", good,
         "Invalid profile UUID: 11111111-2222-4333-8444-555555555555-"},
        {kProfileCommandsUuid, "", good, "Profile name cannot be empty"},
        {kProfileCommandsUuid, "  \t", good, "Profile name cannot be empty"},
        {kProfileCommandsUuid, "Island", "run1/relative/path",
         "Install path must be absolute: run1/relative/path"},
        {kProfileCommandsUuid, "Island", "", "Install path must be absolute: "},
    };
    for (const auto& c : cases) {
        // Puts the values of the current row into the failure message, since all rows run through
        // the same check.
        SCOPED_TRACE(c.uuid + " | " + c.name + " | " + c.path);
        EXPECT_EQ(r.error_of("create_profile", {{"profile", profile_json(c.uuid, c.name, c.path)}}), c.error);
    }
    EXPECT_EQ(r.sql("SELECT COUNT(*) FROM profiles"), "0");
    EXPECT_TRUE(r.status->calls().empty());
    EXPECT_FALSE(fs::exists(good));
    // A relative path resolves against the working directory of the test, so a folder made too
    // early would show up there as run1 and not under the scratch folder.
    EXPECT_FALSE(fs::exists("run1"));
}

TEST(ProfileCommands, CreationWithoutTheOtherSubsystemsSkipsTheirSteps) {
    ProfileRouter r(/*with_services=*/false);
    const fs::path install = r.dir.path() / "alone";
    Json p = profile_json(kProfileCommandsUuid, "Alone", install.string());
    // The framework install is requested although its service is absent, so creation must leave
    // the step out and not fail on it. Deletion is held to the same rule with its own service
    // calls.
    p["install_ark_api"] = true;
    ASSERT_EQ(r.call("create_profile", {{"profile", p}}), "null");
    EXPECT_TRUE(fs::exists(run_cmd(install)));
    EXPECT_EQ(r.call("delete_profile", {{"uuid", kProfileCommandsUuid}}), "null");
    EXPECT_EQ(r.sql("SELECT COUNT(*) FROM profiles"), "0");
}

TEST(ProfileCommands, ACopiedProfileCarriesConfigurationRestartsAndPlugins) {
    vam::testing::InZone zone(vam::testing::berlin_zone());  // so a local stamp would differ from UTC
    ProfileRouter r;
    const fs::path source = r.dir.path() / "source";
    ASSERT_EQ(r.call("create_profile", {{"profile", profile_json(kOther, "Source", source.string())}}),
              "null");
    // These files get content that differs from the defaults, so that a copied file can be told
    // from a freshly generated one. GameUserSettings.ini needs no such change, as its random
    // password already makes it unique.
    spit(source / "ShooterGame/Saved/Config/CommandLineArgs.json", R"({"map":"Ragnarok_WP"})");
    spit(staging(source) / "Game.ini", "[ServerSettings]\nXP=2\n");
    spit(source / "ShooterGame/Saved/AllowedCheaterAccountIDs.txt", "0002\n");
    spit(source / "ShooterGame/Binaries/Win64/ArkApi/Plugins/Shop/config.json", "{}");
    const std::string source_gus = slurp(staging(source) / "GameUserSettings.ini");
    // Tuesday is left out so that a day which is not set can be checked in the copy as well. The
    // stamps hold the word old, which a copy taken over unchanged would still carry.
    r.run(
        "INSERT INTO automated_restarts (profile_uuid, enabled, schedule_type, schedule_value, restart_time, "
        "monday, friday, reason, skip_if_offline, update_before_start, created_at, updated_at) VALUES ('" +
        std::string(kOther) + "', 1, 'daily', '{\"h\":4}', '04:00', 1, 1, 'nightly', 1, 1, 'old', 'old')");

    const fs::path copy = r.dir.path() / "copy";
    Json p = profile_json(kProfileCommandsUuid, "Copy", copy.string());
    p["copy_from_existing"] = true;
    // The path says where the files are read from and the uuid says whose restart settings are
    // copied. The next test relies on this split: its source uuid has no profile row at all, but
    // the copy still goes through.
    p["source_profile_path"] = source.string();
    p["source_profile_uuid"] = kOther;
    p["copy_plugins"] = true;
    p["install_ark_api"] = true;
    std::string body;
    const std::string out = stdout_of([&] { body = r.call("create_profile", {{"profile", p}}); });
    ASSERT_EQ(body, "null");

    EXPECT_EQ(slurp(copy / "ShooterGame/Saved/Config/CommandLineArgs.json"), R"({"map":"Ragnarok_WP"})");
    EXPECT_EQ(slurp(staging(copy) / "Game.ini"), "[ServerSettings]\nXP=2\n");
    EXPECT_EQ(slurp(staging(copy) / "GameUserSettings.ini"), source_gus);
    EXPECT_EQ(slurp(copy / "ShooterGame/Saved/AllowedCheaterAccountIDs.txt"), "0002\n");
    EXPECT_EQ(slurp(copy / "ShooterGame/Binaries/Win64/ArkApi/Plugins/Shop/config.json"), "{}");
    // The framework was installed first, the source's plugin folder copied over it.
    EXPECT_TRUE(fs::exists(copy / "ShooterGame/Binaries/Win64/ArkApi/Plugins/Framework/info.txt"));
    EXPECT_EQ(fs::file_size(copy / "ShooterGame/Binaries/Win64/PlayersJoinNoCheckList.txt"), 0u);

    EXPECT_EQ(
        r.sql("SELECT enabled, schedule_type, schedule_value, restart_time, monday, tuesday, friday, reason, "
              "skip_if_offline, update_before_start FROM automated_restarts WHERE profile_uuid = '" +
              std::string(kProfileCommandsUuid) + "'"),
        "1|daily|{\"h\":4}|04:00|1|0|1|nightly|1|1");
    // The copy is stamped now, in UTC.
    const auto stamp =
        parse_utc_datetime(r.sql("SELECT created_at FROM automated_restarts WHERE profile_uuid = '" +
                                 std::string(kProfileCommandsUuid) + "'"));
    // The optional has to hold a value before the next line reads it; a stamp that cannot be
    // parsed stops the test here.
    ASSERT_TRUE(stamp.has_value());
    // Berlin is one or two hours ahead of UTC, so a local time stored by mistake would be off by
    // 3600 or 7200 seconds, far beyond the 60 allowed for a slow run.
    EXPECT_LE(std::llabs(*stamp - unix_seconds_now()), 60);
    EXPECT_THAT(out, HasSubstr("Copied CommandLineArgs.json from source profile\n"));
    EXPECT_THAT(out, HasSubstr("Copied automated restart settings from source profile to 'Copy'\n"));
    EXPECT_THAT(out, HasSubstr("Successfully copied ArkAPI plugins\n"));
}

TEST(ProfileCommands, CopyFromAProfileWithoutRestartSettingsNotesIt) {
    ProfileRouter r;
    const fs::path source = r.dir.path() / "source";
    // The source is an empty folder without a database row, so there is neither a file nor a
    // restart setting to copy. Both gaps must be tolerated, the second with a note on standard
    // output.
    fs::create_directories(source);
    Json p = profile_json(kProfileCommandsUuid, "Copy", (r.dir.path() / "copy").string());
    p["copy_from_existing"] = true;
    p["source_profile_path"] = source.string();
    p["source_profile_uuid"] = kOther;
    std::string body;
    EXPECT_THAT(stdout_of([&] {
                    body = r.call("create_profile", {{"profile", p}});
                }),
                HasSubstr("No automated restart settings found in source profile to copy\n"));
    ASSERT_EQ(body, "null");
    EXPECT_EQ(r.sql("SELECT COUNT(*) FROM automated_restarts"), "0");
    EXPECT_TRUE(fs::exists(staging(r.dir.path() / "copy") / "Game.ini"));  // defaults, nothing to copy
}

// ---- The install-path change

struct MoveFixture : ::testing::Test {
    // Members are initialised in the order they are declared, and both paths below read r.dir, so
    // r has to stay first.
    ProfileRouter r;
    fs::path old_path = r.dir.path() / "old";
    fs::path new_path = r.dir.path() / "new";
    // A fixed id lets the tests set the server status and predict the run.cmd marker without
    // asking the database.
    std::string tracking_id = "00112233445566778899aabbccddeeff";

    // The profile is made through the real command, so the old folder holds the same files as in
    // use. The plugin is added by hand for the copy tests, and the new folder exists but is empty.
    // gtest skips the test body if the assertion here fails.
    void SetUp() override {
        ASSERT_EQ(r.call("create_profile", {{"profile", profile_json(kProfileCommandsUuid, "Mover",
                                                                     old_path.string(), tracking_id)}}),
                  "null");
        spit(old_path / "ShooterGame/Binaries/Win64/ArkApi/Plugins/Shop/config.json", "{\"shop\":1}");
        fs::create_directories(new_path);
    }
    // Builds a complete request to move to new_path, with the flags in the order configs, entire
    // install, plugins, framework. Tests that need another target overwrite newInstallPath in the
    // result.
    Json move(bool configs, bool entire, bool plugins, bool arkapi) {
        return {{"profileUuid", kProfileCommandsUuid},
                {"newInstallPath", new_path.string()},
                {"copyConfigs", configs},
                {"copyEntireInstall", entire},
                {"copyPlugins", plugins},
                {"shouldInstallArkapi", arkapi}};
    }
};

TEST_F(MoveFixture, RefusesAMissingPathAFileARunningServerAndAnUnknownProfile) {
    Json m = move(false, false, false, false);
    m["newInstallPath"] = "relative/new";
    EXPECT_EQ(r.error_of("change_install_path", m), "Install path must be absolute: relative/new");
    EXPECT_FALSE(fs::exists("relative"));

    // A plain file exists but can hold no files of its own, so it must end in the same error as a
    // folder without write permission.
    spit(r.dir.path() / "plain-file", "x");
    m["newInstallPath"] = (r.dir.path() / "plain-file").string();
    EXPECT_THAT(r.error_of("change_install_path", m), StartsWith("Path is not writable: "));

    // Six states count as running here, among them the updating, checking and verifying ones in
    // which files may be in use. The target is valid in this loop, so the status alone causes the
    // refusal.
    for (ServerStatus s : {ServerStatus::Starting, ServerStatus::Online, ServerStatus::Stopping,
                           ServerStatus::Updating, ServerStatus::CheckingUpdates, ServerStatus::Verifying}) {
        r.status->set_status(tracking_id, s);
        EXPECT_EQ(r.error_of("change_install_path", move(true, false, false, false)),
                  "Cannot change installation path while server is running. Please stop the server first.");
    }
    EXPECT_FALSE(fs::exists(new_path / "ShooterGame"));

    Json unknown = move(false, false, false, false);
    unknown["profileUuid"] = kOther;
    EXPECT_EQ(r.error_of("change_install_path", unknown),
              std::string("Profile with UUID '") + kOther + "' not found");
    // After all the refusals above, the row must still show the path from the setup.
    EXPECT_EQ(r.sql("SELECT install_path FROM profiles"), old_path.string());

    // A folder that does not exist yet is made, as the dialog's note promises.
    r.status->set_status(tracking_id, ServerStatus::Offline);
    // Two levels are missing, so the parent folder has to be made too.
    const fs::path missing = r.dir.path() / "missing/deeper";
    m["newInstallPath"] = missing.string();
    EXPECT_EQ(r.call("change_install_path", m), "null");
    EXPECT_TRUE(fs::is_directory(missing));
    EXPECT_EQ(r.sql("SELECT install_path FROM profiles"), missing.string());
}

TEST_F(MoveFixture, EntireInstallCopiesEverythingOnceAndRefusesAnOccupiedTarget) {
    // A saved world lies outside configuration and plugins, so its arrival shows that the whole
    // installation was copied.
    spit(old_path / "ShooterGame/Saved/SavedArks/World.ark", "save");
    const ScopedEnv log("VAM_FAKE_ROBOCOPY_LOG", (r.dir.path() / "robocopy.log").string());
    ASSERT_EQ(r.call("change_install_path", move(false, true, true, false)), "null");
    EXPECT_EQ(slurp(new_path / "ShooterGame/Saved/SavedArks/World.ark"), "save");
    EXPECT_EQ(slurp(new_path / "ShooterGame/Binaries/Win64/ArkApi/Plugins/Shop/config.json"), "{\"shop\":1}");
    // One whole-folder copy; the plugin copy is not run on top of it.
    EXPECT_THAT(lines_of(slurp(r.dir.path() / "robocopy.log")),
                ElementsAre(old_path.string() + "\t" + new_path.string() +
                            "\t/E\t/MT:8\t/R:3\t/W:1\t/NP\t/NDL\t/NFL\t/NJH\t/NJS"));
    EXPECT_EQ(marker_of(new_path), "-as" + tracking_id);

    // Moving back into a folder that holds a ShooterGame folder (any letter case) is refused.
    r.run("UPDATE profiles SET install_path = '" + old_path.string() + "'");
    fs::remove_all(new_path);
    // On a file system that respects letter case, a plain lookup of ShooterGame would miss this
    // folder, so the lower-case name proves that the check ignores case.
    fs::create_directories(new_path / "shootergame");
    EXPECT_EQ(r.error_of("change_install_path", move(false, true, false, false)),
              "ShooterGame folder already exists at new location. When copying entire installation, please "
              "choose an "
              "empty directory to avoid overwriting existing files.");
    // This folder is never made, so it has no ShooterGame folder to copy. The occupied target is
    // cleared next, as its own refusal would otherwise hide the error wanted here.
    r.run("UPDATE profiles SET install_path = '" + (r.dir.path() / "empty-old").string() + "'");
    fs::remove_all(new_path / "shootergame");
    EXPECT_EQ(r.error_of("change_install_path", move(false, true, false, false)),
              "ShooterGame folder not found at old installation path. Cannot copy entire installation.");
}

TEST_F(MoveFixture, WithoutCopyingExistingConfigurationIsKeptAndAnEmptyFolderGetsDefaults) {
    spit(staging(new_path) / "Game.ini", "[Mine]\n");
    std::string body;
    EXPECT_THAT(stdout_of([&] { body = r.call("change_install_path", move(false, false, false, false)); }),
                HasSubstr("Configuration files already exist at new location - preserving existing files\n"));
    ASSERT_EQ(body, "null");
    EXPECT_EQ(slurp(staging(new_path) / "Game.ini"), "[Mine]\n");
    // One existing configuration file is enough to hold back the defaults: Game.ini was there, so
    // GameUserSettings.ini is not filled in beside it. The list file checked next is created all
    // the same.
    EXPECT_FALSE(fs::exists(staging(new_path) / "GameUserSettings.ini"));
    EXPECT_EQ(fs::file_size(new_path / "ShooterGame/Saved/AllowedCheaterAccountIDs.txt"), 0u);

    const fs::path empty = r.dir.path() / "empty";
    fs::create_directories(empty);
    Json m = move(false, false, false, false);
    m["newInstallPath"] = empty.string();
    ASSERT_EQ(r.call("change_install_path", m), "null");
    // With no configuration at the target, the defaults are written although copying was off; 113
    // bytes is the length of the default Game.ini in the first test.
    EXPECT_EQ(slurp(staging(empty) / "Game.ini").size(), 113u);
    EXPECT_TRUE(fs::exists(staging(empty) / "GameUserSettings.ini"));
}

TEST_F(MoveFixture, FrameworkInstallComesBeforeThePluginCopyAndAFailedCopyStopsTheChange) {
    ASSERT_EQ(r.call("change_install_path", move(false, false, true, true)), "null");
    EXPECT_THAT(r.arkapi->calls(), ElementsAre(new_path.string() + " preserve=0 update=false"));
    // The framework's file and the copied plugin must both be present in the one Plugins folder,
    // so neither step may clear away what the other put there.
    EXPECT_TRUE(fs::exists(new_path / "ShooterGame/Binaries/Win64/ArkApi/Plugins/Framework/info.txt"));
    EXPECT_EQ(slurp(new_path / "ShooterGame/Binaries/Win64/ArkApi/Plugins/Shop/config.json"), "{\"shop\":1}");

    // Back to the old folder with a failing copy: the profile keeps pointing where it was.
    const ScopedEnv code("VAM_FAKE_ROBOCOPY_EXIT", "16");
    const fs::path third = r.dir.path() / "third";
    fs::create_directories(third);
    Json m = move(false, false, true, false);
    m["newInstallPath"] = third.string();
    EXPECT_EQ(r.error_of("change_install_path", m),
              "Failed to copy ArkAPI plugins: Robocopy failed with exit code 16. This may indicate file "
              "access issues "
              "or insufficient permissions.");
    // The path is still the one from the successful move, so the row may not be changed until the
    // copying has worked.
    EXPECT_EQ(r.sql("SELECT install_path FROM profiles"), new_path.string());
}

// ---- Deletion removes every reference

TEST(ProfileCommands, DeletionRemovesTheProfileFromEveryOtherTable) {
    ProfileRouter r;
    const std::string u = kProfileCommandsUuid, o = kOther;
    // Nearly every table below gets data for both profiles, so the checks show not just that the
    // deleted one is gone but also that the other keeps its entries.
    r.run("INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('" + u +
          "', 'Gone', '/srv/gone', "
          "'t1'), ('" +
          o + "', 'Stays', '/srv/stays', 't2')");
    // The deleted uuid stands first in one list, last in another and alone in a third, so removal
    // cannot depend on its position. The two settings tables are updated, not filled, so they must
    // already hold their row.
    r.run("UPDATE backup_settings SET excluded_profile_uuids = '[\"" + u + "\",\"" + o +
          "\"]', "
          "player_profile_excluded_profile_uuids = '[\"" +
          u +
          "\"]' WHERE id = 1;"
          "UPDATE auto_update_settings SET excluded_profile_uuids = '[\"" +
          o + "\",\"" + u +
          "\"]';"
          "INSERT INTO firewall_settings (profile_uuid, enabled, profile_name, protocol, rule_name, "
          "created_at, "
          "updated_at) VALUES ('" +
          u + "', 1, 'Gone', 'Both', 'r1', 'x', 'x'), ('" + o +
          "', 1, 'Stays', 'Both', "
          "'r2', 'x', 'x');"
          "INSERT INTO startup_settings (profile_uuid, created_at, updated_at) VALUES ('" +
          u + "', 'x', 'x'), ('" + o +
          "', 'x', 'x');"
          "INSERT INTO ban_queue (eosid, server_uuid, command_type, queued_at) VALUES ('e1', '" +
          u +
          "', 'ban', 1), "
          "('e2', '" +
          o +
          "', 'ban', 1);"
          "INSERT INTO banned_players (eosid, player_name, banned_at, server_uuids) VALUES "
          "('p1', 'only', 1, '[\"" +
          u + "\",\"" + u + "\"]'), ('p2', 'both', 1, '[\"" + u + "\",\"" + o +
          "\"]'), "
          "('p3', 'all', 1, 'all');"
          "INSERT INTO rcon_server_groups (name, created_at) VALUES ('g', 1);"
          "INSERT INTO rcon_scheduled_commands (id, profile_uuids, server_group_id, command, schedule_type, "
          "schedule_value, created_at, startup_tracking) VALUES "
          "(1, '[\"" +
          u +
          "\"]', NULL, 'a', 'x', 'x', 1, NULL), "
          "(2, '[\"" +
          u + "\"]', 1, 'b', 'x', 'x', 1, '{\"" + u +
          "\":5}'), "
          "(3, '[\"" +
          o + "\",\"" + u + "\"]', NULL, 'c', 'x', 'x', 1, '{\"" + o + "\":1,\"" + u +
          "\":2}');"
          "INSERT INTO config_scheduled_changes (id, name, profile_uuids, config_type, key, value, "
          "schedule_type, "
          "schedule_value, created_at, updated_at, original_values) VALUES "
          "(1, 'n', '[\"" +
          u +
          "\"]', 'Game', 'k', 'v', 'x', 'x', 1, 1, NULL), "
          "(2, 'n', '[\"" +
          o + "\",\"" + u + "\"]', 'Game', 'k', 'v', 'x', 'x', 1, 1, '{\"" + u + "\":\"1\",\"" + o +
          "\":\"2\"}');"
          "INSERT INTO config_scheduler_history (scheduled_change_id, scheduled_change_name, profile_uuid, "
          "action, "
          "config_type, key, timestamp) VALUES (2, 'n', '" +
          u +
          "', 'apply', 'Game', 'k', 1), "
          "(2, 'n', '" +
          o +
          "', 'apply', 'Game', 'k', 1);"
          "INSERT INTO rcon_command_history (profile_uuid, command, timestamp) VALUES ('" +
          u + "', 'x', 1), ('" + o + "', 'y', 1)");

    ASSERT_EQ(r.call("delete_profile", {{"uuid", u}}), "null");

    EXPECT_EQ(r.sql("SELECT uuid FROM profiles"), o);
    // Taking the sole uuid out of an exclusion list leaves an empty JSON list, not NULL; an empty
    // list simply excludes no profile.
    EXPECT_EQ(
        r.sql("SELECT excluded_profile_uuids, player_profile_excluded_profile_uuids FROM backup_settings"),
        "[\"" + o + "\"]|[]");
    EXPECT_EQ(r.sql("SELECT excluded_profile_uuids FROM auto_update_settings"), "[\"" + o + "\"]");
    EXPECT_EQ(r.sql("SELECT profile_uuid FROM firewall_settings"), o);
    EXPECT_EQ(r.sql("SELECT profile_uuid FROM startup_settings"), o);
    EXPECT_EQ(r.sql("SELECT server_uuid FROM ban_queue"), o);
    // p1 named the deleted profile twice and nobody else, so both entries go and the row with
    // them. p2 keeps the other uuid. p3 holds the plain word all in place of a list and must pass
    // through untouched.
    EXPECT_EQ(r.sql("SELECT eosid, server_uuids FROM banned_players ORDER BY eosid"),
              "p2|[\"" + o + "\"]\np3|all");
    // Command 1 had no other target and is deleted. Command 2 loses its list too but still aims at
    // a server group, so it stays, with NULL for the emptied list and the emptied tracking object.
    // Command 3 keeps the other uuid and its count of 1.
    EXPECT_EQ(
        r.sql("SELECT id, profile_uuids, server_group_id, startup_tracking FROM rcon_scheduled_commands"),
        "2|NULL|1|NULL\n3|[\"" + o + "\"]|NULL|{\"" + o + "\":1}");
    // Change 1 had no profile left and is gone. Change 2 stays, and the deleted uuid has to leave
    // both its target list and the object of original values, or the two would no longer agree.
    EXPECT_EQ(r.sql("SELECT id, profile_uuids, original_values FROM config_scheduled_changes"),
              "2|[\"" + o + "\"]|{\"" + o + "\":\"2\"}");
    // Both history rows belong to change 2, which survives, so the deleted one must have been
    // picked by its profile uuid and not by its change.
    EXPECT_EQ(r.sql("SELECT profile_uuid FROM config_scheduler_history"), o);
    EXPECT_EQ(r.sql("SELECT profile_uuid FROM rcon_command_history"), o);  // by the foreign key
    EXPECT_THAT(r.firewall->calls(), ElementsAre(u));
}

TEST(ProfileCommands, DeletingAnUnknownUuidStillCleansUpAndAFailingFirewallOnlyWarns) {
    ProfileRouter r;
    r.firewall->failure = "netsh failed";
    // A leftover row for a profile that has no entry of its own. The name is not even a
    // well-formed uuid, so deletion must not apply the format check that creation does.
    r.run("INSERT INTO startup_settings (profile_uuid, created_at, updated_at) VALUES ('ghost', 'x', 'x')");
    std::string body;
    // Standard output stays empty: there is no run.cmd whose removal could be announced, and the
    // firewall failure does not show up there.
    EXPECT_EQ(stdout_of([&] { body = r.call("delete_profile", {{"uuid", "ghost"}}); }), "");
    EXPECT_EQ(body, "null");
    // The status service is addressed by tracking id, and without a profile row there is none to
    // unregister. The firewall goes by uuid, so it is still called, and its failure must not keep
    // the tables from being cleaned.
    EXPECT_TRUE(r.status->calls().empty());
    EXPECT_THAT(r.firewall->calls(), ElementsAre("ghost"));
    EXPECT_EQ(r.sql("SELECT COUNT(*) FROM startup_settings"), "0");
}

}  // namespace
}  // namespace vam::test
