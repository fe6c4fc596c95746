/*
 * Checks how process records are read from a proc-style table and how two snapshots compare. A
 * temporary folder plays the table: the fixture fills it with stat, cmdline and exe entries, and a
 * reader is opened on it with 100 ticks per second and 4096-byte pages, so expected times and
 * sizes can be worked out by hand. The same reader is driven through full snapshots, a name filter
 * and reads by id, into new and reused records. Two tests do without that folder: one compares
 * hand-made snapshots, the other finds a real child in the machine's own table.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <set>
#include <thread>

#include "../support/eventually.hpp"
#include "../support/temp_dir.hpp"
#include "platform/child_process.hpp"
#include "platform/process.hpp"
#include "platform/process_snapshot.hpp"

namespace vam::platform {
namespace {

using vam::testing::TempDir;
using vam::testing::write_file;
namespace fs = std::filesystem;
using namespace std::string_literals;

// A stat line with the fields the reader uses: utime, stime, starttime (ticks) and rss (pages).
std::string stat_line(const std::string& pid, const std::string& comm, char state, int utime, int stime,
                      int start, int rss, const std::string& flags = "4194304") {
    // Position is all that identifies a field here. Counting the pid as 1, the times are fields 14
    // and 15, the start is 22 and the resident size is 24, so no filler may be added or dropped.
    return pid + " (" + comm + ") " + state + " 1 1 1 0 -1 " + flags + " 10 0 0 0 " + std::to_string(utime) +
           " " + std::to_string(stime) + " 0 0 20 0 4 0 " + std::to_string(start) + " 1000000 " +
           std::to_string(rss) + " 18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 3 0 0 0 0 0\n";
}

class ProcFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        // btime is the boot time in seconds since the epoch. Start times in the stat lines count
        // ticks from it, so every expected start time below is this number plus something.
        write_file(dir_ / "stat", "cpu  1 2 3 4\ncpu0 1 2 3 4\nbtime 1700000000\nprocesses 9\n");
        // A server with a name longer than the kernel's task name, under a parent that itself
        // contains "ShooterGame".
        add("100", "ArkAscendedServe", 'S', 250, 50, 12345, 1000,
            "ArkAscendedServer.exe\0TheIsland_WP?listen\0-as0123abcd\0"s,
            "/srv/ShooterGame-Servers/A/ShooterGame/Binaries/Win64/ArkAscendedServer.exe");
        // Another user's process: no readable executable, the name comes from the command line.
        add("200", "python3", 'R', 1, 1, 500, 10, "/usr/bin/python3\0job.py\0"s, "");
        // A kernel thread: neither executable nor command line; its task name holds parentheses.
        add("300", "kworker/0:1 (x)", 'I', 0, 0, 5, 0, "", "");
        // A kernel thread marked as such in its flags, whose command line is not read at all.
        write_file(dir_ / "301" / "stat", stat_line("301", "ksoftirqd/0", 'S', 0, 0, 5, 0, "69238848"));
        // An executable replaced on disk while it runs.
        add("400", "AsaApiLoader", 'Z', 0, 0, 700, 0, "AsaApiLoader.exe\0"s,
            "/srv/a/AsaApiLoader.exe (deleted)");
        fs::create_directories(dir_ / "500");   // ended between listing and reading
        fs::create_directories(dir_ / "self");  // not a process id
        write_file(dir_ / "uptime", "1.0 1.0\n");
    }

    // Callers pass command lines with the s suffix, because a plain literal would end at its first
    // NUL and lose the remaining arguments.
    void add(const std::string& pid, const std::string& comm, char state, int ut, int st, int start, int rss,
             const std::string& cmdline, const std::string& exe) {
        write_file(dir_ / pid / "stat", stat_line(pid, comm, state, ut, st, start, rss));
        write_file(dir_ / pid / "cmdline", cmdline);
        // The link's target does not exist and need not: the reader wants the text of the link.
        // With an empty path no link is made, and the record must then have no executable.
        if (!exe.empty()) fs::create_symlink(exe, dir_ / pid / "exe");
    }

    std::shared_ptr<const ProcessSource> source() const {
        return proc_table_processes({dir_.path(), 100, 4096});
    }

    TempDir dir_{"proc"};
};

TEST_F(ProcFixture, ReadsEveryProcessWithItsDetails) {
    auto snap = source()->snapshot();
    ASSERT_TRUE(snap.ok()) << snap.error();
    std::set<std::uint32_t> pids;
    for (const auto& p : snap->processes) pids.insert(p.pid);
    // 301 is listed although it has no cmdline file, while 500, which has no stat file, is left
    // out without an error.
    EXPECT_EQ(pids, (std::set<std::uint32_t>{100, 200, 300, 301, 400}));

    const ProcessInfo* server = snap->find(100);
    ASSERT_NE(server, nullptr);
    // The task name in the stat line lacks the end of the file name, so the full name cannot come
    // from there.
    EXPECT_EQ(server->name, "ArkAscendedServer.exe");
    EXPECT_EQ(server->exe, "/srv/ShooterGame-Servers/A/ShooterGame/Binaries/Win64/ArkAscendedServer.exe");
    // NULs separate the arguments, and the one after the last argument must not produce an empty
    // fourth.
    EXPECT_EQ(server->cmd,
              (std::vector<std::string>{"ArkAscendedServer.exe", "TheIsland_WP?listen", "-as0123abcd"}));
    // 12345 ticks at 100 per second are 123.45 seconds after boot, and the fraction is dropped.
    EXPECT_EQ(server->start_time, 1700000000u + 123u);
    // User and system time are added: 250 + 50 ticks of 10 ms each.
    EXPECT_EQ(server->cpu_time_ms, 3000u);
    EXPECT_EQ(server->memory_bytes, 1000u * 4096u);
    EXPECT_EQ(server->state, "sleeping");

    const ProcessInfo* other = snap->find(200);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->name, "python3");
    EXPECT_FALSE(other->exe.has_value());
    EXPECT_EQ(other->cmd, (std::vector<std::string>{"/usr/bin/python3", "job.py"}));

    const ProcessInfo* kernel = snap->find(300);
    ASSERT_NE(kernel, nullptr);
    // With no path to take a name from, the task name is used as it stands. Its slash does not cut
    // it, and its inner parentheses stay.
    EXPECT_EQ(kernel->name, "kworker/0:1 (x)");
    EXPECT_TRUE(kernel->cmd.empty());
    EXPECT_EQ(kernel->state, "idle");
    const ProcessInfo* flagged = snap->find(301);
    ASSERT_NE(flagged, nullptr);
    EXPECT_EQ(flagged->name, "ksoftirqd/0");
    EXPECT_TRUE(flagged->cmd.empty());

    const ProcessInfo* loader = snap->find(400);
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(loader->name, "AsaApiLoader.exe");
    // The kernel adds " (deleted)" to the link once the file is gone. It has to come off, or
    // neither the path nor the name taken from it would match anything.
    EXPECT_EQ(loader->exe, "/srv/a/AsaApiLoader.exe");
    EXPECT_EQ(loader->state, "zombie");
}

TEST_F(ProcFixture, NameFilterLeavesOutRejectedProcesses) {
    std::vector<std::string> seen;
    // The filter is given the finished name, not the shortened task name, so a test for the whole
    // file name works here.
    auto snap = source()->snapshot([&](std::string_view name) {
        seen.emplace_back(name);
        return name.find("Ark") != std::string_view::npos;
    });
    ASSERT_TRUE(snap.ok());
    ASSERT_EQ(snap->processes.size(), 1u);
    EXPECT_EQ(snap->processes[0].pid, 100u);
    // Each of the five readable processes is put to the filter once, including those it rejects.
    EXPECT_EQ(seen.size(), 5u);
}

TEST_F(ProcFixture, ProcessesReadByTheirIdsComeInFullInTheOrderAsked) {
    // 500 has a folder but no stat file and 999 has no folder at all. Both are skipped, and the
    // others keep the order of the request rather than that of their ids.
    auto read = source()->read({400, 500, 999, 100});
    ASSERT_TRUE(read.ok()) << read.error();
    ASSERT_EQ(read->processes.size(), 2u);
    EXPECT_EQ(read->processes[0].name, "AsaApiLoader.exe");
    const ProcessInfo& server = read->processes[1];
    EXPECT_EQ(server.pid, 100u);
    EXPECT_EQ(server.cmd,
              (std::vector<std::string>{"ArkAscendedServer.exe", "TheIsland_WP?listen", "-as0123abcd"}));
    EXPECT_EQ(server.start_time, 1700000000u + 123u);
    EXPECT_EQ(server.memory_bytes, 1000u * 4096u);
    // A process that is gone is no failure, but a table that is gone is one.
    EXPECT_FALSE(proc_table_processes({dir_ / "nowhere", 100, 4096})->read({100}).ok());
}

// A snapshot read into again and again: each read holds exactly what a fresh one does, whatever the
// processes read before it left in its records (an executable, a longer command line, a stat line).
TEST_F(ProcFixture, ReadsIntoAKeptSnapshotMatchFreshReads) {
    // Each round puts a different process into a record used before: 200, which has no executable,
    // lands where 100 had one. The empty round must leave no records, and the round after it must
    // grow the list again.
    const std::vector<std::uint32_t> rounds[] = {
        {100, 400}, {200, 301, 999}, {300, 100}, {}, {400, 100, 200}};
    ProcessSnapshot kept;
    for (const auto& pids : rounds) {
        SCOPED_TRACE(::testing::PrintToString(pids));
        // A new reader is opened for every read, so only the kept snapshot can carry anything
        // over.
        ASSERT_TRUE(source()->read_into(pids, kept).ok());
        auto fresh = source()->read(pids);
        ASSERT_TRUE(fresh.ok()) << fresh.error();
        // The sizes must agree before the loop uses one index for both lists.
        ASSERT_EQ(kept.processes.size(), fresh->processes.size());
        for (std::size_t i = 0; i < kept.processes.size(); ++i) {
            const ProcessInfo& a = kept.processes[i];
            const ProcessInfo& b = fresh->processes[i];
            EXPECT_EQ(a.pid, b.pid);
            EXPECT_EQ(a.name, b.name);
            EXPECT_EQ(a.cmd, b.cmd);
            EXPECT_EQ(a.exe, b.exe);
            EXPECT_EQ(a.start_time, b.start_time);
            EXPECT_EQ(a.memory_bytes, b.memory_bytes);
            EXPECT_EQ(a.cpu_time_ms, b.cpu_time_ms);
            EXPECT_EQ(a.state, b.state);
        }
    }
    EXPECT_FALSE(proc_table_processes({dir_ / "nowhere", 100, 4096})->read_into({100}, kept).ok());
}

TEST_F(ProcFixture, LongCommandLinesAndExecutablePathsAreReadWhole) {
    // Sizes around and past the reader's buffers, whichever order the table lists them in.
    const std::string long_arg(10000, 'x');
    const std::string folder = "/srv/" + std::string(600, 'd');
    // The last NUL is added as a character, since appending the literal "\0" to a string would add
    // nothing.
    add("600", "ArkAscendedServe", 'S', 0, 0, 1, 1, "ArkAscendedServer.exe\0-as600\0"s + long_arg + '\0',
        folder + "/ArkAscendedServer.exe");
    // The name takes 21 bytes and the two NULs 2, so 4073 more make exactly 4096. A read that
    // fills its buffer to the last byte does not tell by its count whether more follows.
    const std::string exact = "ArkAscendedServer.exe\0"s + std::string(4096 - 23, 'y') + '\0';
    ASSERT_EQ(exact.size(), 4096u);
    add("601", "ArkAscendedServe", 'S', 0, 0, 1, 1, exact, "/srv/b/ArkAscendedServer.exe");
    // A short command line and no executable, beside two large neighbours: leftovers from their
    // buffers would show up in this record.
    add("602", "ArkAscendedServe", 'S', 0, 0, 1, 1, "ArkAscendedServer.exe\0-as602\0"s, "");
    // rfind with position 0 tests for a beginning only, so the filter keeps names that start with
    // Ark, among them process 100 of the fixture.
    auto snap = source()->snapshot([](std::string_view name) { return name.rfind("Ark", 0) == 0; });
    ASSERT_TRUE(snap.ok()) << snap.error();
    const ProcessInfo* first = snap->find(600);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->exe, folder + "/ArkAscendedServer.exe");
    EXPECT_EQ(first->cmd, (std::vector<std::string>{"ArkAscendedServer.exe", "-as600", long_arg}));
    const ProcessInfo* exact_fit = snap->find(601);
    ASSERT_NE(exact_fit, nullptr);
    EXPECT_EQ(exact_fit->exe, "/srv/b/ArkAscendedServer.exe");
    ASSERT_EQ(exact_fit->cmd.size(), 2u);
    EXPECT_EQ(exact_fit->cmd[1], std::string(4096 - 23, 'y'));
    const ProcessInfo* no_exe = snap->find(602);
    ASSERT_NE(no_exe, nullptr);
    EXPECT_EQ(no_exe->name, "ArkAscendedServer.exe");
    EXPECT_FALSE(no_exe->exe.has_value());
    EXPECT_EQ(no_exe->cmd, (std::vector<std::string>{"ArkAscendedServer.exe", "-as602"}));
}

// Counted from the first parenthesis, the task name "a) Z 9 9 9 (b" would give the state Z and
// wrong numbers. Counted from the last one, the state is S and the times are 70 and 30.
TEST_F(ProcFixture, StatFieldsAreCountedFromTheLastParenthesis) {
    // Task names that look like fields of their own, and a line cut short before the resident size.
    add("700", "a) Z 9 9 9 (b", 'S', 70, 30, 200, 3, "prog\0"s, "/srv/a/ArkAscendedServer.exe");
    add("701", ") (", 'R', 1, 1, 300, 4, "prog\0"s, "/srv/b/ArkAscendedServer.exe");
    const std::string full = stat_line("702", "cut", 'S', 1, 1, 1, 1);
    // The cut falls before the field that precedes the resident size. State, times and start are
    // still in the line, but the end is missing.
    write_file(dir_ / "702" / "stat", full.substr(0, full.find(" 1000000 ")));
    write_file(dir_ / "702" / "cmdline", "/srv/c/ArkAscendedServer.exe\0-as702\0"s);
    auto read = source()->read({700, 701, 702});
    ASSERT_TRUE(read.ok()) << read.error();
    ASSERT_EQ(read->processes.size(), 3u);
    struct Want {
        std::string state;
        std::uint64_t cpu_ms, start, memory;
    };
    // For 700, 70 + 30 ticks are 1000 ms and 200 ticks are 2 seconds after boot. The cut line of
    // 702 yields nothing at all, not even the state it still holds: it is used whole or not at
    // all.
    const Want wants[] = {{"sleeping", 1000, 1700000002, 3 * 4096},
                          {"running", 20, 1700000003, 4 * 4096},
                          {"unknown", 0, 0, 0}};
    for (std::size_t i = 0; i < 3; ++i) {
        const ProcessInfo& p = read->processes[i];
        SCOPED_TRACE(p.pid);
        // The executable's name wins over the first argument, which is "prog" for 700 and 701. 702
        // has no link, so its name is the last part of its first argument.
        EXPECT_EQ(p.name, "ArkAscendedServer.exe");
        EXPECT_EQ(p.state, wants[i].state);
        EXPECT_EQ(p.cpu_time_ms, wants[i].cpu_ms);
        EXPECT_EQ(p.start_time, wants[i].start);
        EXPECT_EQ(p.memory_bytes, wants[i].memory);
    }
    EXPECT_EQ(read->processes[2].cmd, (std::vector<std::string>{"/srv/c/ArkAscendedServer.exe", "-as702"}));
}

TEST_F(ProcFixture, MissingTableIsAnError) {
    auto snap = proc_table_processes({dir_ / "nowhere", 100, 4096})->snapshot();
    ASSERT_FALSE(snap.ok());
    // Only the beginning is compared, because the rest of the message may differ between systems.
    EXPECT_EQ(snap.error().rfind("Failed to list processes: ", 0), 0u) << snap.error();
}

TEST(ProcessSnapshotCpu, PercentBetweenTwoSnapshotsOfTheSameProcess) {
    // The values stand in the order of the record's fields: 50 is the start time and 1000 the
    // processor time in ms. The 10000 after the list is the moment of the snapshot, also in ms.
    ProcessSnapshot before{
        {{7, "a", {}, {}, 50, 0, 1000, "running"}, {8, "b", {}, {}, 60, 0, 500, "running"}}, 10000};
    ProcessSnapshot after{{{7, "a", {}, {}, 50, 0, 3500, "running"},  // 2.5 s of 5 s
                           {8, "b", {}, {}, 61, 0, 900, "running"},   // id reused by a new process
                           {9, "c", {}, {}, 70, 0, 100, "running"}},  // not seen before
                          15000};
    EXPECT_DOUBLE_EQ(after.cpu_percent(before, after.processes[0]), 50.0);
    // Pid 8 has a start time of 61 instead of 60, so it is another process. Comparing by pid alone
    // would give (900 - 500) / 5000, or 8 percent.
    EXPECT_DOUBLE_EQ(after.cpu_percent(before, after.processes[1]), 0.0);
    EXPECT_DOUBLE_EQ(after.cpu_percent(before, after.processes[2]), 0.0);
    // A snapshot compared with itself spans no time, and the result must be 0 rather than a
    // division by zero.
    EXPECT_DOUBLE_EQ(before.cpu_percent(before, before.processes[0]), 0.0);
}

// The machine's own table: a real child whose executable name is longer than the task name.
TEST(SystemProcesses, SeesARealChildByItsExecutableName) {
    TempDir dir("procsnap");
    const fs::path exe = dir / "ArkAscendedServer.exe";
    // A copy of the shell under the server's file name gives a real process with that name,
    // without needing the server.
    fs::copy_file("/bin/sh", exe);
    ChildCommand cmd;
    cmd.program = exe.string();
    // Arguments after the script are only parameters to the shell, so the marker appears in the
    // command line without changing what runs. The loop keeps the shell itself alive; a lone sleep
    // could take its place and with it the executable's name.
    cmd.args = {"-c", "while :; do sleep 1; done", "-asfeedfeedfeedfeedfeedfeedfeedfeed"};
    auto child = ChildProcess::start(cmd);
    ASSERT_TRUE(child.ok()) << child.error();
    const auto pid = static_cast<std::uint32_t>(child->pid());

    const ProcessInfo* found = nullptr;
    Result<ProcessSnapshot> snap = err("not taken");
    // The child may still be between fork and exec for a moment, and a process caught in the
    // instant after its exec, before it first ran, has no resident pages yet.
    vam::testing::eventually(
        [&] {
            snap =
                system_processes()->snapshot([](std::string_view n) { return n == "ArkAscendedServer.exe"; });
            // The pointer leads into the snapshot just taken, so it has to be looked up again
            // after every new attempt.
            found = snap.ok() ? snap->find(pid) : nullptr;
            // A failed snapshot ends the wait at once, and the assertion below then reports its
            // error instead of a missing process.
            return !snap.ok() || (found && found->memory_bytes > 0);
        },
        std::chrono::seconds(10));
    ASSERT_TRUE(snap.ok()) << snap.error();
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->exe, exe.string());
    EXPECT_EQ(found->cmd, (std::vector<std::string>{exe.string(), "-c", "while :; do sleep 1; done",
                                                    "-asfeedfeedfeedfeedfeedfeedfeedfeed"}));
    const auto now = static_cast<std::uint64_t>(std::time(nullptr));
    // The start time is built from a boot time in whole seconds, so it may lie slightly ahead of
    // the clock. The lower bound leaves room for a slow machine.
    EXPECT_LE(found->start_time, now + 2);
    EXPECT_GE(found->start_time + 120, now);
    EXPECT_GT(found->memory_bytes, 0u);
    for (const auto& p : snap->processes) EXPECT_EQ(p.name, "ArkAscendedServer.exe");

    auto all = system_processes()->snapshot();
    ASSERT_TRUE(all.ok());
    // The test program is the one process certain to be running, so an unfiltered snapshot must
    // contain its path.
    auto self = current_exe_path();
    ASSERT_TRUE(self.ok());
    bool self_seen = false;
    for (const auto& p : all->processes)
        if (p.exe == self->string()) self_seen = true;
    EXPECT_TRUE(self_seen);
    EXPECT_GE(logical_processor_count(), 1u);
}

}  // namespace
}  // namespace vam::platform
