// The rules that recognise a managed server's process, side by side over one table of processes.
#include <gtest/gtest.h>

#include "utils/process_match.hpp"

namespace vam::commands::server_management {
namespace {

// Both ids have the same length and neither contains the other, so the marker of one can never
// pass for the marker of the other.
const std::string kProcessMatchId = "0123456789abcdef0123456789abcdef";
const std::string kProcessMatchOther = "fedcba9876543210fedcba9876543210";

// Without the last argument the process has no executable path, so only its name and command line
// can make a rule match.
ProcessInfo proc(std::uint32_t pid, std::string name, std::vector<std::string> cmd,
                 std::optional<std::string> exe = std::nullopt) {
    ProcessInfo p;
    p.pid = pid;
    p.name = std::move(name);
    p.cmd = std::move(cmd);
    p.exe = std::move(exe);
    return p;
}

TEST(ServerProcessMatch, RulesOverOneTable) {
    // The path rows are measured against this folder. /SRV/Ark1/... lies inside it because letter
    // case is ignored, while /srv/ark10/... does not because folder names compare whole.
    const std::string install = "/srv/ark1";
    struct Case {
        const char* what;
        ProcessInfo p;
        // The first rule takes the server or the loader, if it carries the id's marker. The second
        // knows no id: "ark" in the name and "-as" in the command line are enough, which is why
        // sparkle.exe with -assets passes. The third wants the server's own name and the exact
        // marker. The fourth also accepts a process whose executable lies inside the installation,
        // whatever its command line says.
        bool server_of, listed, info, after_start;
    } cases[] = {
        {"the server",
         proc(1, "ArkAscendedServer.exe",
              {"ArkAscendedServer.exe", "TheIsland_WP?listen", "-as" + kProcessMatchId}),
         true, true, true, true},
        {"name in any letter case", proc(2, "ARKASCENDEDSERVER.EXE", {"x", "-as" + kProcessMatchId}), true,
         true, true, true},
        {"marker in upper case", proc(3, "ArkAscendedServer.exe", {"x", "-AS" + kProcessMatchId}), false,
         false, false, false},
        {"marker with more after it",
         proc(4, "ArkAscendedServer.exe", {"x", "-as" + kProcessMatchId + "xyz"}), false, true, false, false},
        {"marker inside a quoted argument",
         proc(5, "ArkAscendedServer.exe", {"x", "\"-as" + kProcessMatchId + "\""}), true, true, true, true},
        {"another profile's marker", proc(6, "ArkAscendedServer.exe", {"x", "-as" + kProcessMatchOther}),
         false, true, false, false},
        {"loader", proc(7, "AsaApiLoader.exe", {"AsaApiLoader.exe", "-as" + kProcessMatchId}), true, false,
         false, false},
        {"right marker, other program", proc(8, "bash", {"bash", "-c", "echo -as" + kProcessMatchId}), false,
         false, false, false},
        {"no marker at all", proc(9, "ArkAscendedServer.exe", {"x", "TheIsland_WP"}), false, false, false,
         false},
        {"ark in the name, -as in an option", proc(10, "sparkle.exe", {"sparkle.exe", "-assets"}), false,
         true, false, false},
        {"own executable inside the installation",
         proc(11, "ShooterGameServer", {"ShooterGameServer"}, "/SRV/Ark1/ShooterGame/Binaries/Win64/x"),
         false, false, false, true},
        {"executable in a folder that merely begins alike",
         proc(12, "ShooterGameServer", {"ShooterGameServer"}, "/srv/ark10/ShooterGame/Binaries/Win64/x"),
         false, false, false, false},
        {"no executable path", proc(13, "ShooterGameServer", {"ShooterGameServer"}), false, false, false,
         false},
    };
    // All four rules judge the same row, so a change to what they share shows up in each column it
    // affects.
    for (const auto& c : cases) {
        EXPECT_EQ(is_server_process_of(c.p, kProcessMatchId), c.server_of) << c.what;
        EXPECT_EQ(is_listed_server_process(c.p), c.listed) << c.what;
        EXPECT_EQ(is_process_info_match(c.p, kProcessMatchId), c.info) << c.what;
        EXPECT_EQ(is_after_start_candidate(c.p, kProcessMatchId, install), c.after_start) << c.what;
    }
    // Index 10 is the row with pid 11, which passed above by its path alone. A row inserted before
    // it shifts the index.
    EXPECT_FALSE(is_after_start_candidate(cases[10].p, "none", ""));  // an empty install path holds nothing
}

// The marker is one word of the command line: an id never finds the server of a longer id that
// begins or ends with it, and a blank id finds nothing.
TEST(ServerProcessMatch, TheMarkerIsAWholeWord) {
    const std::string id = "SRPROBE";
    struct Case {
        const char* what;
        // Blanks inside an argument separate words just as the gaps between arguments do, and
        // quotes around a word do not count as part of it.
        std::vector<std::string> cmd;
        std::string tracking_id;
        bool carries;
    } cases[] = {
        {"exact, last", {"x", "TheIsland_WP?listen", "-asSRPROBE"}, id, true},
        {"exact, first", {"-asSRPROBE", "-NoBattlEye"}, id, true},
        {"exact, in a word with blanks", {"x", "TheIsland_WP -asSRPROBE\t-log"}, id, true},
        {"id of which this is a prefix", {"x", "-asSRPROBEXYZ"}, id, false},
        {"id of which this is a suffix", {"x", "-asXYZSRPROBE"}, id, false},
        {"marker inside another word", {"x", "TheIsland_WP?Name=a-asSRPROBE"}, id, false},
        {"double-quoted", {"x", "\"-asSRPROBE\""}, id, true},
        {"single-quoted", {"x", "'-asSRPROBE'"}, id, true},
        {"quoted with more after it", {"x", "\"-asSRPROBE2\""}, id, false},
        {"other case", {"x", "-assrprobe"}, id, false},
        {"a later whole word after a longer one", {"x", "-asSRPROBEXYZ", "-asSRPROBE"}, id, true},
        {"empty id", {"x", "-as", "-asSRPROBE"}, "", false},
        {"blank id", {"x", "-as ", "-as\t"}, " \t", false},
        // The words are joined with blanks, so an id with a blank in it spans two of them.
        {"id with a blank, over two words", {"x", "-asSR", "PROBE"}, "SR PROBE", true},
        {"id with a blank, cut short", {"x", "-asSR", "PROBEX"}, "SR PROBE", false},
    };
    // One hit with the wrong neighbours must not end the search: with -asSRPROBEXYZ before
    // -asSRPROBE, the second one still has to be found.
    for (const auto& c : cases) {
        // The name is always the server's, so the marker alone decides and both rules below must
        // give the same answer.
        const auto p = proc(1, "ArkAscendedServer.exe", c.cmd);
        EXPECT_EQ(carries_tracking_marker(p, c.tracking_id), c.carries) << c.what;
        EXPECT_EQ(is_server_process_of(p, c.tracking_id), c.carries) << c.what;
    }
    // Without this rule an empty id would turn the marker into a bare -as, which the row "empty
    // id" does contain. Tabs and line breaks count as blank too.
    for (const char* blank : {"", " ", "\t \n"}) {
        EXPECT_TRUE(is_blank_tracking_id(blank));
        EXPECT_EQ(require_tracking_id(blank).error(), "Tracking ID must not be empty");
    }
    EXPECT_TRUE(require_tracking_id(kProcessMatchId).ok());
}

TEST(ServerProcessMatch, FindsTheFirstInSnapshotOrder) {
    ProcessSnapshot snap;
    EXPECT_EQ(find_server_pid(kProcessMatchId, snap), std::nullopt);
    // The pids descend on purpose: 20 is found before 10, so the order of the list decides and not
    // the lowest number. It also shows that a loader counts as the server's process.
    snap.processes = {proc(30, "ArkAscendedServer.exe", {"x", "-as" + kProcessMatchOther}),
                      proc(20, "AsaApiLoader.exe", {"x", "-as" + kProcessMatchId}),
                      proc(10, "ArkAscendedServer.exe", {"x", "-as" + kProcessMatchId})};
    EXPECT_EQ(find_server_pid(kProcessMatchId, snap), 20u);
    EXPECT_EQ(find_server_pid(kProcessMatchOther, snap), 30u);
}

TEST(ServerProcessMatch, PathsCompareByWholeComponents) {
    struct Case {
        // Slashes of either kind, letter case and a slash at the end make no difference, and a
        // folder lies within itself. The root holds /srv/x, but an empty folder name holds
        // nothing.
        const char* path;
        const char* folder;
        bool within;
    } cases[] = {
        {"/srv/ark1/ShooterGame/x", "/srv/ark1", true},
        {"/srv/ark10/ShooterGame/x", "/srv/ark1", false},
        {"/srv/ark1", "/srv/ark1/", true},
        {"C:\\Servers\\A\\ShooterGame\\x.exe", "c:/servers/a", true},
        {"C:\\Servers\\AB\\x.exe", "C:\\Servers\\A", false},
        {"/srv/ark1/x", "", false},
        {"/srv/x", "/", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(path_is_within(c.path, c.folder), c.within) << c.path << " in " << c.folder;
}

}  // namespace
}  // namespace vam::commands::server_management
