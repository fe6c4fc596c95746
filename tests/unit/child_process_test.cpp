// The child processes' output read while they run: lines through one channel, the exit asked about
// without waiting, and the whole process group killed at a limit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <optional>

#include "../support/eventually.hpp"
#include "../support/temp_dir.hpp"
#include "platform/child_process.hpp"

namespace vam::platform {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using Kind = ReaderMessage::Kind;

ChildCommand sh(const std::string& script) {
    return ChildCommand{"/bin/sh", {"-c", script}};
}

struct Lines {
    std::vector<std::string> out, err;
    void operator()(const ReaderMessage& m) { (m.kind == Kind::StdoutLine ? out : err).push_back(m.line); }
};

TEST(ChildProcessStreaming, SplitsLinesDecodesBadBytesAndReadsOn) {
    Lines lines;
    auto run =
        run_streamed(sh(R"(printf 'one\r\ntwo\n\nbad \377 byte\nlast'; printf 'e1\ne2\n' >&2; exit 3)"), {},
                     std::ref(lines));
    ASSERT_TRUE(run.ok()) << run.error();
    EXPECT_EQ(run->end, StreamedRun::End::Exited);
    EXPECT_EQ(run->exit_code, 3);
    EXPECT_THAT(lines.out, ElementsAre("one", "two", "", "bad \xEF\xBF\xBD byte", "last"));
    EXPECT_THAT(lines.err, ElementsAre("e1", "e2"));
}

TEST(ChildProcessStreaming, MuchOnOneStreamNeverStallsTheOther) {
    // 4 MiB on standard error before the only standard-output line: a reader that left stderr
    // unread would leave the child blocked on a full pipe.
    Lines lines;
    auto run = run_streamed(sh("head -c 4194304 /dev/zero | tr '\\0' 'x' | fold -w 1023 >&2; echo done"), {},
                            std::ref(lines));
    ASSERT_TRUE(run.ok()) << run.error();
    EXPECT_EQ(run->end, StreamedRun::End::Exited);
    EXPECT_THAT(lines.out, ElementsAre("done"));
    EXPECT_EQ(lines.err.size(), 4194304u / 1023u + 1);
}

TEST(ChildProcessStreaming, EachReaderFinishesOnceAndTheExitIsPolledWithoutWaiting) {
    // The pipes close long before the child ends.
    auto child = ChildProcess::start(sh("echo a; exec >&- 2>&-; sleep 30"));
    ASSERT_TRUE(child.ok());
    auto output = child->stream_output();
    ASSERT_TRUE(output.ok());
    EXPECT_EQ(output->readers_started(), 2);
    int finished = 0;
    std::vector<std::string> got;
    for (;;) {
        ReaderMessage m;
        const auto w = output->receive(m, 5s);
        if (w == OutputReceiver::Wait::Closed) break;
        ASSERT_EQ(w, OutputReceiver::Wait::Message);
        if (m.kind == Kind::ReaderFinished)
            ++finished;
        else
            got.push_back(m.line);
    }
    EXPECT_EQ(finished, 2);
    EXPECT_THAT(got, ElementsAre("a"));
    auto running = child->try_wait();
    ASSERT_TRUE(running.ok());
    EXPECT_FALSE(*running);
    EXPECT_TRUE(child->kill_group().ok());
    EXPECT_TRUE(child->try_wait().value_or(false));
    EXPECT_EQ(child->exit_code(), std::nullopt);
}

TEST(ChildProcessStreaming, LimitsKillTheWholeGroup) {
    testing::TempDir dir("streaming");
    const std::string pid_file = dir.file("grandchild.pid");
    struct Case {
        StreamLimits limits;
        StreamedRun::End end;
        const char* script;
    };
    const Case cases[] = {
        // Silent for longer than the silence limit.
        {{std::nullopt, 200ms, 20ms}, StreamedRun::End::SilenceLimit, "sleep 60 & echo $! > '%s'; wait"},
        // Talking all along, but past the whole limit.
        {{300ms, 10s, 20ms},
         StreamedRun::End::TotalLimit,
         "sleep 60 & echo $! > '%s'; while true; do echo tick; sleep 0.05; done"},
    };
    for (const auto& c : cases) {
        char script[512];
        std::snprintf(script, sizeof script, c.script, pid_file.c_str());
        auto run = run_streamed(sh(script), c.limits, [](const ReaderMessage&) {});
        ASSERT_TRUE(run.ok()) << run.error();
        EXPECT_EQ(run->end, c.end);
        long pid = 0;
        std::ifstream(pid_file) >> pid;
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(testing::eventually([&] { return ::kill(static_cast<pid_t>(pid), 0) != 0; }))
            << "the grandchild outlived the kill";
    }
}

// The state letter of a process from /proc; none once it is gone. A zombie ('Z') has ended and
// only waits for its new parent to reap it.
std::optional<char> process_state(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) return std::nullopt;
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return std::nullopt;
    return stat[close + 2];
}

bool has_ended(long pid) {
    const auto state = process_state(pid);
    return !state || *state == 'Z' || *state == 'X';
}

// A small manager of its own (the test peer child_host), which starts one child through this layer
// and prints the child's pid.
struct Host {
    ChildProcess process;
    long child = 0;

    static Host start(std::vector<std::string> args) {
        auto p =
            ChildProcess::start(ChildCommand{std::string(VAM_FAKES_DIR) + "/child_host", std::move(args)});
        EXPECT_TRUE(p.ok()) << p.error();
        Host h{std::move(p).value()};
        auto out = h.process.stream_output();
        EXPECT_TRUE(out.ok());
        ReaderMessage m;
        while (out->receive(m, 30s) == OutputReceiver::Wait::Message)
            if (m.kind == Kind::StdoutLine) {
                h.child = std::stol(m.line);
                break;
            }
        return h;
    }
};

TEST(ChildProcessLifetime, AChildDiesWithinASecondOfItsManagerKilledOutright) {
    Host host = Host::start({"wait", "sleep 60"});
    ASSERT_GT(host.child, 0);
    ASSERT_FALSE(has_ended(host.child));
    ASSERT_EQ(::kill(static_cast<pid_t>(host.process.pid()), SIGKILL), 0);
    const auto killed = std::chrono::steady_clock::now();
    ASSERT_TRUE(testing::eventually([&] { return has_ended(host.child); }, 10s))
        << "the child outlived its manager";
    EXPECT_LT(std::chrono::steady_clock::now() - killed, 1s);
    EXPECT_TRUE(host.process.kill_group().ok());
}

TEST(ChildProcessLifetime, AManagerThatExitsEndsWhatItsChildrenStartedInTheirGroup) {
    testing::TempDir dir("child-lifetime");
    const std::string pid_file = dir.file("grandchild.pid");
    // The child's own child shares its process group; the parent-death signal alone would miss it.
    Host host = Host::start({"exit", "sleep 60 & echo $! > '" + pid_file + "'; wait", pid_file});
    ASSERT_GT(host.child, 0);
    auto exited = host.process.wait(30s);
    ASSERT_TRUE(exited.ok());
    EXPECT_EQ(exited->exit_code, 0);
    long grandchild = 0;
    std::ifstream(pid_file) >> grandchild;
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(testing::eventually([&] { return has_ended(grandchild) && has_ended(host.child); }, 10s))
        << "a process of the child's group outlived the manager's exit";
}

TEST(ChildProcessStreaming, AStartFailureIsTheError) {
    auto run = run_streamed(ChildCommand{"/nonexistent/program"}, {}, [](const ReaderMessage&) {});
    EXPECT_FALSE(run.ok());
}

}  // namespace
}  // namespace vam::platform
