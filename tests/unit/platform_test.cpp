#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "../support/temp_dir.hpp"
#include "platform/child_process.hpp"
#include "platform/process.hpp"
#include "platform/relaunch.hpp"
#include "platform/system_info.hpp"
#include "platform/thread.hpp"
#include "platform/utf8.hpp"

namespace vam::platform {
namespace {

using vam::testing::read_file;
using vam::testing::TempDir;
using vam::testing::write_file;

const std::string kFFFD = "\xEF\xBF\xBD";

TEST(Utf8Lossy, ReplacesEachBrokenSequenceOnce) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain text\r\n", "plain text\r\n"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"a\xFF"
         "b",
         "a" + kFFFD + "b"},
        {"\xE2\x82", kFFFD},  // truncated 3-byte sequence: one replacement
        {"\xE2\x82"
         "A",
         kFFFD + "A"},                                        // the byte that broke it starts again
        {"\xC0\xAF", kFFFD + kFFFD},                          // overlong lead bytes are never valid
        {"\xED\xA0\x80", kFFFD + kFFFD + kFFFD},              // surrogate: the second byte is out of range
        {"\xF4\x90\x80\x80", kFFFD + kFFFD + kFFFD + kFFFD},  // above U+10FFFF
        {"\x80\x80", kFFFD + kFFFD},
        {std::string("nul\0byte", 8), std::string("nul\0byte", 8)},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_utf8_lossy(c.in), c.out) << c.in;
}

TEST(ChildProcess, CapturesBothStreamsUntrimmedWithExitCode) {
    auto r = run_child({"/bin/sh", {"-c", "printf ' out \\n'; printf 'err\\n\\n' >&2; exit 3"}});
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->exit_code, 3);
    EXPECT_EQ(r->stdout_text, " out \n");
    EXPECT_EQ(r->stderr_text, "err\n\n");
    EXPECT_FALSE(r->success());
}

TEST(ChildProcess, ArgumentsReachTheProgramWithoutAShell) {
    auto r = run_child({"printf", {"[%s]", "a b", "$HOME", "*", "'q'"}});
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_TRUE(r->success());
    EXPECT_EQ(r->stdout_text, "[a b][$HOME][*]['q']");
}

TEST(ChildProcess, InvalidBytesBecomeReplacementCharacters) {
    auto r = run_child({"printf", {"ok\\377\\342\\202!"}});
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->stdout_text, "ok" + kFFFD + kFFFD + "!");
}

TEST(ChildProcess, ProgramsThatCannotStartFailLikeASpawn) {
    TempDir dir("child");
    write_file(dir / "not-executable", "#!/bin/sh\n");
    struct Case {
        std::string program;
        std::vector<std::pair<std::string, std::string>> env;
        std::string error;
    } cases[] = {
        {"vam-no-such-tool-here", {}, "No such file or directory (os error 2)"},
        {(dir / "missing").string(), {}, "No such file or directory (os error 2)"},
        {(dir / "not-executable").string(), {}, "Permission denied (os error 13)"},
        {"not-executable", {{"PATH", dir.path().string()}}, "Permission denied (os error 13)"},
        {"", {}, "No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        ChildCommand cmd{c.program, {}};
        cmd.env = c.env;
        auto r = run_child(cmd);
        ASSERT_FALSE(r.ok()) << c.program;
        EXPECT_EQ(r.error(), c.error) << c.program;
    }
}

TEST(ChildProcess, WorkingFolderEnvironmentAndPathLookup) {
    TempDir dir("child");
    write_file(dir / "bin" / "fake-tool", "#!/bin/sh\necho \"tool:$1:$VAM_TEST_VALUE:$(pwd)\"\n");
    std::filesystem::permissions(dir / "bin" / "fake-tool", std::filesystem::perms::owner_all);
    std::filesystem::create_directories(dir / "work");

    ChildCommand cmd{"fake-tool", {"x"}};
    cmd.working_dir = dir / "work";
    cmd.env = {{"PATH", (dir / "bin").string() + ":/usr/bin:/bin"}, {"VAM_TEST_VALUE", "v1"}};
    auto r = run_child(cmd);
    ASSERT_TRUE(r.ok()) << r.error();
    const auto work = std::filesystem::canonical(dir / "work").string();
    EXPECT_EQ(r->stdout_text, "tool:x:v1:" + work + "\n");

    ChildCommand bad{"/bin/true", {}};
    bad.working_dir = dir / "nowhere";
    auto b = run_child(bad);
    ASSERT_FALSE(b.ok());
    EXPECT_EQ(b.error(), "No such file or directory (os error 2)");
}

TEST(ChildProcess, LargeOutputOnBothStreamsDoesNotStall) {
    auto r = run_child(
        {"/bin/sh",
         {"-c", "head -c 300000 /dev/zero | tr '\\0' a; head -c 300000 /dev/zero | tr '\\0' b >&2"}});
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->stdout_text, std::string(300000, 'a'));
    EXPECT_EQ(r->stderr_text, std::string(300000, 'b'));
}

TEST(ChildProcess, TimeOutKillsTheChildAndWhatItStarted) {
    ChildCommand cmd{"/bin/sh", {"-c", "echo started; sleep 30 & sleep 30; echo never"}};
    cmd.timeout = std::chrono::milliseconds(300);
    const auto t0 = std::chrono::steady_clock::now();
    auto r = run_child(cmd);
    const auto took = std::chrono::steady_clock::now() - t0;
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_TRUE(r->timed_out);
    EXPECT_FALSE(r->exit_code.has_value());
    EXPECT_FALSE(r->success());
    EXPECT_EQ(r->stdout_text, "started\n");
    EXPECT_LT(took, std::chrono::seconds(5));
}

TEST(ChildProcess, EndedBySignalHasNoExitCode) {
    auto child = ChildProcess::start({"/bin/sh", {"-c", "echo up; exec sleep 30"}});
    ASSERT_TRUE(child.ok()) << child.error();
    EXPECT_GT(child->pid(), 0);
    ASSERT_TRUE(child->terminate().ok());
    auto r = child->wait(std::chrono::seconds(10));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_FALSE(r->timed_out);
    EXPECT_FALSE(r->exit_code.has_value());
}

TEST(Process, ExecutablePathAndWorkingFolder) {
    auto exe = current_exe_path();
    ASSERT_TRUE(exe.ok()) << exe.error();
    EXPECT_TRUE(exe->is_absolute());
    EXPECT_TRUE(
        std::filesystem::equivalent(*exe, std::filesystem::path(VAM_BINARY_DIR) / "vam_test_program"));

    const auto before = std::filesystem::current_path();
    TempDir dir("cwd");
    ASSERT_TRUE(set_current_dir(dir.path()).ok());
    EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::current_path(), dir.path()));
    auto missing = set_current_dir(dir / "missing");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
    ASSERT_TRUE(set_current_dir(before).ok());
}

// What the kernel says of running `file`: 0 when it ran, else the exec's error.
int exec_error_of(const std::filesystem::path& file) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        char* argv[] = {const_cast<char*>(file.c_str()), nullptr};
        ::execv(file.c_str(), argv);
        const int e = errno;
        (void)!::write(report[1], &e, sizeof e);
        ::_exit(127);
    }
    ::close(report[1]);
    int e = 0;
    // Closed unwritten when the exec succeeded.
    const bool failed = ::read(report[0], &e, sizeof e) == static_cast<ssize_t>(sizeof e);
    ::close(report[0]);
    ::waitpid(child, nullptr, 0);
    return failed ? e : 0;
}

// Whether the kernel was told of other formats (an emulator for another processor), which would
// let it run a program built for one.
bool other_formats_registered() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/sys/fs/binfmt_misc", ec)) {
        const auto name = entry.path().filename();
        if (name != "status" && name != "register") return true;
    }
    return false;
}

TEST(Process, ARestartRunsOnlyAFileTheKernelRunsAndSaysWhyNot) {
    namespace fs = std::filesystem;
    TempDir dir("runnable");
    const std::string program = read_file("/bin/true");
    ASSERT_GT(program.size(), 4096u);
    auto elf_with = [&](std::size_t at, char byte) {
        std::string copy = program;
        copy[at] = byte;
        return copy;
    };
    const std::string text = "just text\n";
    const std::string long_name = "#!/" + std::string(300, 'a') + "\n";
    const auto all = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                     fs::perms::others_read | fs::perms::others_exec;
    const auto rw = fs::perms::owner_read | fs::perms::owner_write;
    const std::string no_format = ": Exec format error (os error 8)";
    const std::string dir_text = dir.str();
    struct Case {
        std::string name, content;
        fs::perms mode;
        std::string refusal;  // empty: it runs
        bool foreign = false;
    } cases[] = {
        {"program", program, all, ""},
        {"script", "#!/bin/sh\nexit 0\n", all, ""},
        {"spaced script", "#! \t/bin/sh -e \nexit 0\n", all, ""},
        {"script without a line end", "#!/bin/sh", all, ""},
        {"script of a script", "#!" + dir_text + "/script\n", all, ""},
        {"notes", text, rw, "Permission denied (os error 13)"},
        {"text", text, all,
         "it is neither a program for this system nor a script with a #! line" + no_format},
        {"empty", "", all, "it is empty" + no_format},
        {"no interpreter", "#!  \nexit 0\n", all, "its #! line names no interpreter" + no_format},
        {"long line", long_name, all,
         "its #! line is longer than the 256 characters the system reads" + no_format},
        {"missing interpreter", "#!" + dir_text + "/gone\n", all,
         "its interpreter " + dir_text + "/gone cannot be run: No such file or directory (os error 2)"},
        {"text interpreter", "#!" + dir_text + "/notes -x\n", all,
         "its interpreter " + dir_text + "/notes cannot be run: Permission denied (os error 13)"},
        {"folder interpreter", "#!" + dir_text + "\n", all,
         "its interpreter " + dir_text + " cannot be run: it is not a regular file"},
        {"formatless interpreter", "#!" + dir_text + "/text\n", all,
         "its interpreter " + dir_text +
             "/text cannot be run: it is neither a program for this system nor a script with a #! line" +
             no_format},
        {"loop", "#!" + dir_text + "/loop\n", all,
         "its #! lines lead through more than 5 scripts: Too many levels of symbolic links (os error 40)"},
        {"other processor's program",
         elf_with(offsetof(Elf64_Ehdr, e_machine), static_cast<char>(EM_AARCH64)), all,
         "it is a program for another kind of system or processor" + no_format, true},
        {"object file", elf_with(offsetof(Elf64_Ehdr, e_type), ET_REL), all,
         "it is an object file or a core dump, not a program" + no_format},
        {"cut program", program.substr(0, 100), all, "it is a program cut short" + no_format},
    };
    for (const auto& c : cases) {
        write_file(dir / c.name, c.content);
        fs::permissions(dir / c.name, c.mode);
    }
    const bool foreign_formats = other_formats_registered();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto verdict = runnable_program(dir / c.name);
        EXPECT_EQ(verdict.ok() ? "" : verdict.error(), c.refusal);
        // The check answers as the exec does.
        if (!c.foreign || !foreign_formats) EXPECT_EQ(exec_error_of(dir / c.name) == 0, c.refusal.empty());
    }
    EXPECT_EQ(runnable_program(dir / "missing").error(), "No such file or directory (os error 2)");
    EXPECT_EQ(runnable_program(dir.path()).error(), "it is not a regular file");
    EXPECT_NE(exec_error_of(dir.path()), 0);
}

TEST(StackThread, RunsWithALargeStackAndHandsBackFailures) {
    bool ran = false;
    auto t = StackThread::start(kLargeStackBytes, [&] {
        // Far more than the 1 MiB that threads get by default on some systems.
        volatile char big[6 * 1024 * 1024];
        big[0] = 1;
        big[sizeof big - 1] = 1;
        ran = big[0] + big[sizeof big - 1] == 2;
    });
    ASSERT_TRUE(t.ok()) << t.error();
    t->join();
    EXPECT_TRUE(ran);

    auto failing = StackThread::start(kLargeStackBytes, [] { throw std::runtime_error("context failed"); });
    ASSERT_TRUE(failing.ok());
    EXPECT_THROW(failing->join(), std::runtime_error);
}

TEST(UsableProcessorCount, FollowsTheAffinityOfTheCallingThread) {
    EXPECT_GE(usable_processor_count(), 1u);
    unsigned pinned = 0;
    // On a thread of its own, so the test's other threads keep every processor.
    std::thread([&] {
        cpu_set_t set;
        ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
        int first = 0;
        while (!CPU_ISSET(first, &set)) ++first;
        CPU_ZERO(&set);
        CPU_SET(first, &set);
        ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
        pinned = usable_processor_count();
    }).join();
    EXPECT_EQ(pinned, 1u);
}

}  // namespace
}  // namespace vam::platform
