// Launching run.cmd without a command interpreter: the start line as the generator writes it is read
// back, and the program runs detached with the priority and cores the line asks for. The forced kill
// answers like taskkill.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "../support/eventually.hpp"
#include "../support/temp_dir.hpp"
#include "commands/cpu_affinity_commands/engine.hpp"
#include "commands/run_cmd_commands.hpp"
#include "platform/child_process.hpp"
#include "platform/server_process.hpp"

namespace vam::platform {
namespace {

using vam::testing::eventually;

using vam::testing::TempDir;

// An id that is no longer in use fails at the open. The peek is needed for the zombie, whose file
// opens but ends before the first byte.
bool alive(std::uint32_t pid) {
    // A zombie has no command line; it counts as gone.
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
    return in && in.peek() != std::ifstream::traits_type::eof();
}

TEST(LaunchLine, ReadsWhatTheGeneratorWrites) {
    struct Case {
        std::string priority;
        std::vector<std::uint32_t> cores;
        std::string args;
        PriorityClass want_priority;
        // Bit n stands for core n: cores 0, 2 and 3 give 1 + 4 + 8 = 13, which is 0xD. No value
        // means that the start line carries no mask, as with cores 1 and 70, where the whole mask
        // is dropped although core 1 alone would fit.
        std::optional<std::uint64_t> want_mask;
        // The arguments as the program would receive them: the quotes around My Server are gone
        // but its space stays inside one argument, and the percent sign in the password comes back
        // single.
        std::vector<std::string> want_args;
    } cases[] = {
        {"/normal",
         {},
         "TheIsland_WP?listen -as0a",
         PriorityClass::Normal,
         std::nullopt,
         {"TheIsland_WP?listen", "-as0a"}},
        {"/belownormal",
         {0, 2, 3},
         "M?SessionName=\"My Server\" -as1",
         PriorityClass::BelowNormal,
         0xD,
         {"M?SessionName=My Server", "-as1"}},
        {"/high",
         {1},
         "M?ServerPassword=50%off -as2",
         PriorityClass::High,
         0x2,
         {"M?ServerPassword=50%off", "-as2"}},
        // Cores past 63 leave the mask to the after-start task (REM lines before the start line).
        {"/low", {1, 70}, "M -as3", PriorityClass::Idle, std::nullopt, {"M", "-as3"}},
    };
    for (const auto& c : cases) {
        // Both the title and the program path contain a space, so the round trip also covers their
        // quoting.
        auto text = commands::run_cmd_text("Main Server", c.priority,
                                           "/srv/ark one/Win64/ArkAscendedServer.exe", c.args, c.cores);
        ASSERT_TRUE(text.ok()) << text.error();
        auto line = read_launch_line(*text);
        ASSERT_TRUE(line.ok()) << line.error() << "\n" << *text;
        EXPECT_EQ(line->title, "Main Server");
        EXPECT_EQ(line->priority, c.want_priority) << c.priority;
        EXPECT_EQ(line->affinity_mask, c.want_mask) << *text;
        EXPECT_EQ(line->program, "/srv/ark one/Win64/ArkAscendedServer.exe");
        EXPECT_EQ(line->args, c.want_args) << *text;
    }
}

// The refused texts are a script with no start line, an empty one, a start line with a title but
// no program, and a mask that is not a hexadecimal number.
TEST(LaunchLine, RefusesScriptsWithoutAProgram) {
    for (const char* text :
         {"@echo off\r\necho hi\r\n", "", "start \"title\" /min", "start \"t\" /affinity XYZ \"a\""})
        EXPECT_FALSE(read_launch_line(text).ok()) << text;
    // The word start is found in capitals and after leading spaces. With no quoted text after it
    // the title is empty, and the first word that is not a switch of start is the program.
    auto bare = read_launch_line("@echo off\r\n  START /B server.exe -x\r\n");
    ASSERT_TRUE(bare.ok()) << bare.error();
    EXPECT_EQ(bare->title, "");
    EXPECT_EQ(bare->program, "server.exe");
    EXPECT_EQ(bare->args, std::vector<std::string>{"-x"});
}

// Blanks and tabs in a row count as one separator. Quotes may open in the middle of a word, so
// x="1 2"y is one argument, x=1 2y. Backslashes stay as they are unless a quote follows: a\\b
// keeps both, while \"q\" yields a literal quote on either side. An empty pair of quotes is one
// empty argument, but empty input gives none.
TEST(LaunchLine, SplitsLikeAWindowsProgram) {
    struct Case {
        const char* in;
        std::vector<std::string> out;
    } cases[] = {
        {"  a  b\t c ", {"a", "b", "c"}},
        {"\"a b\" c", {"a b", "c"}},
        {"x=\"1 2\"y", {"x=1 2y"}},
        {"a\\\\b \\\"q\\\"", {"a\\\\b", "\"q\""}},
        {"\"\"", {""}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(split_command_line(c.in), c.out) << c.in;
}

TEST(LaunchRunCmd, StartsTheProgramDetachedWithPriorityAndCores) {
    TempDir dir("launch");
    // The sleep outlasts the checks, and ends by itself if a failed assertion leaves the test
    // before the kill.
    auto text = commands::run_cmd_text("t", "/belownormal", "/bin/sh", "-c \"sleep 30\"", {0});
    ASSERT_TRUE(text.ok());
    vam::testing::write_file(dir / "run.cmd", *text);

    auto pid = launch_run_cmd(dir / "run.cmd", dir.path());
    ASSERT_TRUE(pid.ok()) << pid.error();
    ASSERT_TRUE(eventually([&] { return alive(*pid); }));

    errno = 0;
    // Below normal becomes nice value 10 on Linux, and idle becomes 19 further down. The change
    // goes in that direction because a user without extra rights may raise a nice value but not
    // lower it.
    EXPECT_EQ(::getpriority(PRIO_PROCESS, *pid), 10);
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(::sched_getaffinity(static_cast<pid_t>(*pid), sizeof set, &set), 0);
    // Count and membership together pin the set to exactly core 0.
    EXPECT_EQ(CPU_COUNT(&set), 1);
    EXPECT_TRUE(CPU_ISSET(0, &set));
    EXPECT_EQ(::getsid(static_cast<pid_t>(*pid)), static_cast<pid_t>(*pid));  // a session of its own
    // The link in /proc shows the resolved directory, so the expected path has to be resolved too
    // in case the temporary folder is reached through a symbolic link.
    EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(*pid) + "/cwd"),
              std::filesystem::canonical(dir.path()));
    int status = 0;
    // waitpid answers -1 for a process that is not the caller's child. WNOHANG keeps the test from
    // blocking until the sleep ends if it were one.
    EXPECT_EQ(::waitpid(static_cast<pid_t>(*pid), &status, WNOHANG), -1);  // not a child of ours

    // Priority and cores can be changed again while it runs.
    ASSERT_TRUE(set_process_priority(*pid, PriorityClass::Idle).ok());
    EXPECT_EQ(::getpriority(PRIO_PROCESS, *pid), 19);
    auto groups = commands::cpu_affinity_commands::apply_cpu_affinity(*pid, {1});
    ASSERT_TRUE(groups.ok()) << groups.error();
    EXPECT_EQ(*groups, 1u);
    ASSERT_EQ(::sched_getaffinity(static_cast<pid_t>(*pid), sizeof set, &set), 0);
    // The new list replaces the old set instead of adding to it. The machine needs a core 1 that
    // this process may use.
    EXPECT_TRUE(CPU_ISSET(1, &set) && !CPU_ISSET(0, &set));
    // An empty list succeeds with zero groups. An error would turn into 9, so it cannot pass for
    // that zero.
    EXPECT_EQ(commands::cpu_affinity_commands::apply_cpu_affinity(*pid, {}).value_or(9u), 0u);

    EXPECT_EQ(force_kill_process(*pid), 0);
    // The kill only sends the signal, so the end is awaited. The process is not a child of the
    // test, which cannot reap it, but alive already counts a zombie as gone.
    EXPECT_TRUE(eventually([&] { return !alive(*pid); }));
}

TEST(LaunchRunCmd, ReportsTheSystemErrorOfAMissingProgramOrScript) {
    TempDir dir("launch");
    vam::testing::write_file(
        dir / "run.cmd", "@echo off\nstart \"t\" /normal /min \"" + (dir / "none.exe").string() + "\" -as1");
    auto missing = launch_run_cmd(dir / "run.cmd", dir.path());
    ASSERT_FALSE(missing.ok());
    // The program is detached, yet the failure to start it must still reach the caller, as the
    // system's own text with its error number.
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
    EXPECT_FALSE(launch_run_cmd(dir / "absent.cmd", dir.path()).ok());
}

TEST(LaunchRunCmd, NamesAProgramThatCannotRunHere) {
    TempDir dir("launch");
    // The length is given because the text holds a zero byte: without it the string would stop
    // after three of its five bytes.
    const std::string windows_program("MZ\x90\0\x03", 5);  // a Windows program's start
    const std::string windows_text =
        " is a Windows program, and this system cannot run it: a compatibility layer registered for "
        "Windows programs is needed";
    // With no execute right the system refuses the file with error 13 before it looks at the
    // content. With owner_all it gets as far as the format and refuses with error 8.
    const auto rw = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
    const struct {
        const char* file;
        std::string content;
        std::filesystem::perms perms;
        // The text expected after the program's full path. The one-byte file holds just the first
        // letter of the Windows mark, so it must be treated like any other unknown format.
        std::string said;
    } cases[] = {
        // Windows programs, whether the system refuses them for their rights or their format.
        {"plain.exe", windows_program, rw, windows_text},
        {"foreign.exe", windows_program, std::filesystem::perms::owner_all, windows_text},
        // Anything else keeps the system's text.
        {"notes.exe", "just text\n", rw, " cannot be run here: Permission denied (os error 13)"},
        {"junk.exe", "just text\n", std::filesystem::perms::owner_all,
         " cannot be run here: Exec format error (os error 8)"},
        {"short.exe", "M", std::filesystem::perms::owner_all,
         " cannot be run here: Exec format error (os error 8)"},
    };
    for (const auto& c : cases) {
        const auto program = dir / c.file;
        vam::testing::write_file(program, c.content);
        std::filesystem::permissions(program, c.perms);
        // The script is written anew in each round, so it names the program of the current case.
        vam::testing::write_file(dir / "run.cmd",
                                 "@echo off\nstart \"t\" /normal /min \"" + program.string() + "\" -as1");
        auto launched = launch_run_cmd(dir / "run.cmd", dir.path());
        ASSERT_FALSE(launched.ok()) << c.file;
        EXPECT_EQ(launched.error(), program.string() + c.said) << c.file;
    }
}

// The answers are numbers in the manner of exit codes: 128 when there is no such process, 1 for id
// 0, and 0 for a kill that worked, as the launch test above expects.
TEST(ForceKill, AnswersLikeTaskkill) {
    // A process that has ended and been reaped leaves its id unused.
    auto gone = ChildProcess::start({"/bin/true"});
    ASSERT_TRUE(gone.ok());
    const auto pid = static_cast<std::uint32_t>(gone->pid());
    ASSERT_TRUE(gone->wait().ok());
    EXPECT_EQ(force_kill_process(pid), 128);
    // Passed on to kill, 0 would mean the caller's whole process group, this test included, so it
    // has to be answered without sending a signal.
    EXPECT_EQ(force_kill_process(0), 1);
    // As a signed process id this value is -1, which kill takes as all processes the caller may
    // signal. It must come back as not found instead.
    EXPECT_EQ(force_kill_process(0xFFFFFFFFu), 128);
}

// Case and the space between the words make no difference. Text outside the table falls back to
// Normal, and so do the empty text and realtime.
TEST(PriorityClassText, TableOfNames) {
    struct Case {
        const char* text;
        PriorityClass c;
    } cases[] = {{"low", PriorityClass::Idle},
                 {"Below Normal", PriorityClass::BelowNormal},
                 {"BELOWNORMAL", PriorityClass::BelowNormal},
                 {"above normal", PriorityClass::AboveNormal},
                 {"High", PriorityClass::High},
                 {"", PriorityClass::Normal},
                 {"realtime", PriorityClass::Normal},
                 {"normal", PriorityClass::Normal}};
    for (const auto& c : cases) EXPECT_EQ(priority_class_from_text(c.text), c.c) << c.text;
}

}  // namespace
}  // namespace vam::platform
