#include <gtest/gtest.h>
#include <sched.h>

#include <chrono>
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

TEST(Process, ARestartRunsOnlyARegularFileItMayExecute) {
    namespace fs = std::filesystem;
    TempDir dir("runnable");
    write_file(dir / "tool", "#!/bin/sh\n");
    fs::permissions(dir / "tool", fs::perms::owner_all);
    write_file(dir / "notes", "text\n");
    fs::permissions(dir / "notes", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(runnable_program(dir / "tool").ok());
    EXPECT_EQ(runnable_program(dir / "notes").error(), "Permission denied (os error 13)");
    EXPECT_EQ(runnable_program(dir / "missing").error(), "No such file or directory (os error 2)");
    EXPECT_EQ(runnable_program(dir.path()).error(), "it is not a regular file");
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
