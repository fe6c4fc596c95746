// run.cmd generation: the priority table, the affinity forms from stored profiles, the batch-file
// safety of titles and arguments, the fallback paths, and the commands that read the file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../support/config_test_support.hpp"
#include "../support/database_fixture.hpp"
#include "../support/small_fs.hpp"
#include "commands/run_cmd_commands.hpp"
#include "utils/install_paths.hpp"

namespace vam::test {
namespace {

namespace fs = std::filesystem;
using namespace vam::commands;

// Case is ignored and the blank inside "below normal" and "above normal" is optional, but the text
// is not trimmed. Whatever is not recognised becomes /normal, realtime included.
TEST(RunCmd, PrioritySwitch) {
    struct Case {
        std::optional<std::string> stored;
        const char* out;
    } cases[] = {
        {"low", "/low"},
        {"Below Normal", "/belownormal"},
        {"BELOWNORMAL", "/belownormal"},
        {"above normal", "/abovenormal"},
        {"AboveNormal", "/abovenormal"},
        {"HIGH", "/high"},
        {" high", "/normal"},
        {"realtime", "/normal"},
        {"normal", "/normal"},
        {std::nullopt, "/normal"},
    };
    for (const auto& c : cases) EXPECT_EQ(priority_switch(c.stored), c.out) << c.stored.value_or("none");
}

// The name is the last real folder of the path, with both kinds of separator understood and a
// trailing separator or single dot skipped. A drive root, an empty path or one that ends in two
// dots has no usable name and gets "ARK Server".
TEST(RunCmd, DisplayName) {
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {
        {"C:\\Servers\\Island\\", "Island"},
        {"C:\\Servers\\Island", "Island"},
        {"/srv/ark/one/./", "one"},
        {"C:\\", "ARK Server"},
        {"", "ARK Server"},
        {"/", "ARK Server"},
        {"/srv/..", "ARK Server"},
        {"relative", "relative"},
    };
    for (const auto& c : cases) EXPECT_EQ(server_display_name(c.path), c.name) << c.path;
}

// run.cmd is a batch file: nothing from a profile name or an argument may end the start line or
// add a command. Outside double quotes & | < > ^ are refused; a % is written as %%.
TEST(RunCmd, BatchSafety) {
    const char* exe = "C:\\A\\ArkAscendedServer.exe";
    // Quotes are followed from left to right: in "a" & calc & "b" each ampersand stands after a
    // closed pair and is refused, while the one inside "C:\a&b|c<d>e^f" is accepted. A title may
    // hold these characters because it is written between quotes, but for the same reason it must
    // not hold a quote itself.
    struct Case {
        const char* title;
        const char* args;
        const char* error;  // nullptr: accepted
    } cases[] = {
        {"Main", "M?listen -as1", nullptr},
        {"A & B | <C> ^D", "M -ClusterDirOverride=\"C:\\a&b|c<d>e^f\" -as1", nullptr},
        {"Evil\" & calc & \"", "M -as1",
         "Invalid run.cmd window title: line breaks and double quotes are not allowed"},
        {"Two\r\nlines", "M -as1",
         "Invalid run.cmd window title: line breaks and double quotes are not allowed"},
        {"Main", "M -as1\ncalc", "Invalid run.cmd arguments: line breaks are not allowed"},
        {"Main", "M -X=a&calc -as1", "Invalid run.cmd arguments: '&' is only allowed inside double quotes"},
        {"Main", "M -X=a|calc", "Invalid run.cmd arguments: '|' is only allowed inside double quotes"},
        {"Main", "M -X=>out", "Invalid run.cmd arguments: '>' is only allowed inside double quotes"},
        {"Main", "M -X=<in", "Invalid run.cmd arguments: '<' is only allowed inside double quotes"},
        {"Main", "M -X=^", "Invalid run.cmd arguments: '^' is only allowed inside double quotes"},
        {"Main", "M -ClusterDirOverride=\"a\" & calc & \"b\"",
         "Invalid run.cmd arguments: '&' is only allowed inside double quotes"},
        {"Main", "M -X=\"open", "Invalid run.cmd arguments: a double quote is not closed"},
    };
    for (const auto& c : cases) {
        auto text = run_cmd_text(c.title, "/normal", exe, c.args, {});
        if (c.error) {
            ASSERT_FALSE(text.ok()) << c.title << " " << c.args;
            EXPECT_EQ(text.error(), c.error);
        } else {
            EXPECT_TRUE(text.ok()) << text.error();
        }
    }
    // The path is written between double quotes, so a quote inside it would end the quoted part
    // early.
    auto exe_quote = run_cmd_text("Main", "/normal", "C:\\A\"B\\x.exe", "M", {});
    EXPECT_EQ(exe_quote.error(),
              "Invalid run.cmd executable path: line breaks and double quotes are not allowed");
    // Percent signs are doubled in the title, the path and the arguments alike, so the batch file
    // keeps %PATH% as text and does not replace it with the variable.
    EXPECT_EQ(run_cmd_text("100% Main", "/normal", "C:\\50%\\x.exe", "M?SessionName=%PATH% -as1", {}).value(),
              "@echo off\nstart \"100%% Main\" /normal /min \"C:\\50%%\\x.exe\" M?SessionName=%%PATH%% -as1");
}

// The mask sets bit n for core n and is printed in hexadecimal: cores 0 and 2 give 1 + 4 = 5, and
// core 63 gives 8 followed by fifteen zeros. Order and duplicates do not matter, since adding core
// 2 twice would give 9 and not the expected 5. Without cores the switch is left out.
TEST(RunCmd, AffinityMasks) {
    struct Case {
        std::vector<std::uint32_t> cores;
        const char* middle;
    } cases[] = {
        {{}, " /min \""},
        {{0, 2}, " /min /affinity 5 \""},
        {{2, 0, 2}, " /min /affinity 5 \""},
        {{63}, " /min /affinity 8000000000000000 \""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run_cmd_text("T", "/normal", "x.exe", "M", c.cores).value(),
                  std::string("@echo off\nstart \"T\" /normal") + c.middle + "x.exe\" M");
}

// Generation from a stored profile, on a real database and installation folder.
class RunCmdFiles : public ::testing::Test {
  protected:
    Db db;
    // The connection moves out of db into a shared DbConn, so db must be declared before conn and
    // its own connection is not used afterwards.
    std::shared_ptr<DbConn> conn = std::make_shared<DbConn>(std::move(db.conn));
    TempDir dir;
    std::string install = dir.str();
    fs::path run_cmd = dir / "ShooterGame/Saved/Config/WindowsServer/run.cmd";
    fs::path cmdline = dir / "ShooterGame/Saved/Config/CommandLineArgs.json";
    std::string exe = (dir / "ShooterGame/Binaries/Win64/ArkAscendedServer.exe").string();
    const std::string tid = "0123456789abcdef0123456789abcdef";

    // cores and priority are pasted into the SQL as they are, so callers pass a quoted literal
    // such as '0,1,2,3' or the word NULL.
    void add_profile(const std::string& cores, const std::string& priority) {
        auto g = conn->lock();
        exec(**g,
             "INSERT INTO profiles (uuid, name, install_path, tracking_id, cpu_affinity_cores, "
             "process_priority) "
             "VALUES ('u-1', 'Island', '" +
                 install + "', '" + tid + "', " + cores + ", " + priority + ")");
    }
    // Both parameters are raw JSON: args is the whole arguments value, custom_dash the inside of
    // the dash_commands array, quotes included. Left out, custom_dash gives an empty array.
    void cmdline_args(const std::string& args, const std::string& custom_dash = "") {
        spit(cmdline, R"({"map_argument":"TheIsland_WP","arguments":)" + args +
                          R"(,"custom_arguments":{"question_mark_commands":[],"dash_commands":[)" +
                          custom_dash + "]}}");
    }
    // options has to end with a blank, because the quoted path follows it directly.
    std::string start_line(const std::string& options, const std::string& args) const {
        return "start \"Island\" " + options + "\"" + exe + "\" " + args;
    }
};

TEST_F(RunCmdFiles, StoredPriorityAndAffinity) {
    add_profile("'0,1,2,3'", "'Below Normal'");
    cmdline_args(R"({"listen":true})");
    ASSERT_TRUE(rebuild_run_cmd_for_install_path(install, *conn).ok());
    // Cores 0 to 3 give 1 + 2 + 4 + 8 = 15, hence F. The tracking id stored in the profile closes
    // the line as the -as marker.
    EXPECT_EQ(slurp(run_cmd),
              "@echo off\n" + start_line("/belownormal /min /affinity F ", "TheIsland_WP?listen -as" + tid));

    {
        // The inner scope gives the lock back before the rebuild is handed the same connection.
        auto g = conn->lock();
        exec(**g, "UPDATE profiles SET cpu_affinity_cores = '1,64', process_priority = NULL");
    }
    // Core 64 does not fit a 64-bit mask, so the switch is dropped for the whole list, core 1
    // included, and the cores appear only in REM lines. The NULL priority becomes /normal.
    ASSERT_TRUE(rebuild_run_cmd_for_uuid("u-1", *conn).ok());
    EXPECT_EQ(slurp(run_cmd),
              "@echo off\nREM Processor group-aware CPU affinity for systems with >64 logical processors\n"
              "REM Selected cores: 1,64 (affinity applied by application after startup via "
              "SetThreadGroupAffinity)\n" +
                  start_line("/normal /min ", "TheIsland_WP?listen -as" + tid));

    // A stored list the parser refuses fails the generation and keeps the file.
    const auto before = slurp(run_cmd);
    {
        auto g = conn->lock();
        exec(**g, "UPDATE profiles SET cpu_affinity_cores = 'a'");
    }
    auto r = rebuild_run_cmd_for_uuid("u-1", *conn);
    ASSERT_FALSE(r.ok());
    EXPECT_THAT(r.error(), ::testing::StartsWith("Invalid core index 'a': "));
    EXPECT_EQ(slurp(run_cmd), before);
    // An unknown uuid is an error, whereas an installation path without a profile is served with a
    // fallback id, as the last test shows.
    EXPECT_EQ(rebuild_run_cmd_for_uuid("u-2", *conn).error(), "Profile with UUID u-2 not found");
}

TEST_F(RunCmdFiles, ArgumentFallbacksAndTheMarker) {
    add_profile("NULL", "NULL");
    // An existing marker is not repeated.
    cmdline_args(R"({"listen":true})", "\"as" + tid + "\"");
    // The custom argument is stored without its dash, and the finished line still holds one -as
    // marker, not two.
    ASSERT_TRUE(rebuild_run_cmd_for_install_path(install, *conn).ok());
    EXPECT_EQ(slurp(run_cmd), "@echo off\n" + start_line("/normal /min ", "TheIsland_WP?listen -as" + tid));

    cmdline_args("{}");
    // Neither a map nor listen is given, yet the expected line has both: generation fills in
    // TheIsland_WP and ?listen.
    spit(cmdline, R"({"arguments":{},"custom_arguments":{"question_mark_commands":[],"dash_commands":[]}})");
    ASSERT_TRUE(rebuild_run_cmd_for_install_path(install, *conn).ok());
    EXPECT_EQ(slurp(run_cmd), "@echo off\n" + start_line("/normal /min ", "TheIsland_WP?listen -as" + tid));

    spit(cmdline, "not json");
    ::testing::internal::CaptureStdout();
    // Arguments that cannot be parsed are not fatal: the rebuild succeeds with a warning on stdout
    // and a default line, recognisable by ?Port=7777.
    ASSERT_TRUE(rebuild_run_cmd_for_install_path(install, *conn).ok());
    EXPECT_THAT(::testing::internal::GetCapturedStdout(),
                ::testing::HasSubstr("Warning: Failed to build command line string, using defaults: "));
    EXPECT_EQ(slurp(run_cmd),
              "@echo off\n" + start_line("/normal /min ", "TheIsland_WP?listen?Port=7777 -as" + tid));

    // An argument that would add a command is refused, and the file stays.
    const auto before = slurp(run_cmd);
    // The inner quotes belong to the JSON string and not to the argument, so the ampersand arrives
    // unquoted.
    cmdline_args(R"({"listen":true})", R"("X=1&calc")");
    EXPECT_EQ(rebuild_run_cmd_for_install_path(install, *conn).error(),
              "Invalid run.cmd arguments: '&' is only allowed inside double quotes");
    EXPECT_EQ(slurp(run_cmd), before);
}

// A full disk fails the generation and keeps the old run.cmd whole, not an empty one.
TEST(RunCmdFullDisk, TheOldFileStays) {
    testing::SmallFs disk(128 * 1024);
    // Where the small disk cannot be mounted the test is skipped, since a missing mount says
    // nothing about run.cmd.
    if (!disk.mounted()) GTEST_SKIP() << testing::SmallFs::kUnavailable;
    const fs::path run_cmd = disk.path() / "ShooterGame/Saved/Config/WindowsServer/run.cmd";
    const std::string before = "@echo off\nstart \"Old\" old.exe\n";
    spit(run_cmd, before);
    spit(disk.path() / "ShooterGame/Saved/Config/CommandLineArgs.json",
         R"({"map_argument":"TheIsland_WP","arguments":{"listen":true},)"
         R"("custom_arguments":{"question_mark_commands":[],"dash_commands":[]}})");
    // Filling comes last, as the old run.cmd and the arguments file need room to be written first.
    disk.fill();
    // The call takes no database connection, so the small disk has to hold only files of the
    // installation.
    auto r = rebuild_run_cmd_with_fallback_id(disk.path().string(), "Island");
    ASSERT_FALSE(r.ok());
    EXPECT_THAT(r.error(), ::testing::StartsWith("Failed to write run.cmd file: "));
    EXPECT_THAT(r.error(), ::testing::HasSubstr("No space left on device"));
    EXPECT_EQ(slurp(run_cmd), before);
}

TEST_F(RunCmdFiles, InstallationWithoutProfileUsesTheFallbackId) {
    add_profile("'0'", "'high'");
    cmdline_args(R"({"listen":true})");
    // The folder has a profile with high priority and core 0, but this call is given no connection
    // to look it up: the line has /normal, no affinity and an id derived from the path.
    ASSERT_TRUE(rebuild_run_cmd_with_fallback_id(install, "Manual").ok());
    EXPECT_EQ(slurp(run_cmd), "@echo off\nstart \"Manual\" /normal /min \"" + exe +
                                  "\" TheIsland_WP?listen -as" + fallback_tracking_id(install));

    // A path written differently is another installation to the profile lookup.
    ASSERT_TRUE(rebuild_run_cmd_for_install_path(install + "/", *conn).ok());
    // With the slash added no profile matches, so the title falls back to the folder name, and the
    // id is computed from the path as given, slash included.
    EXPECT_EQ(slurp(run_cmd), "@echo off\nstart \"" + dir.path().filename().string() + "\" /normal /min \"" +
                                  exe + "\" TheIsland_WP?listen -as" + fallback_tracking_id(install + "/"));
}

}  // namespace
}  // namespace vam::test
