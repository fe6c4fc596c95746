// Crash safety of the file writer: a child process writes 1,000 versions of a 1 MB INI file
// through it and is killed with SIGKILL in the middle; the file (and its backup) must always hold
// one whole version, never a mix, a cut-off file or nothing.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <random>
#include <thread>

#include "../fakes/ini_writer/ini_payload.hpp"
#include "../support/config_test_support.hpp"
#include "platform/child_process.hpp"

namespace vam::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The version the file holds now; a failure when it is not one whole version.
std::optional<int> observed_version(const fs::path& p) {
    const auto text = slurp(p);
    auto v = fake::whole_payload_version(text);
    EXPECT_TRUE(v.has_value()) << p << " holds " << text.size() << " bytes that are no whole version";
    return v;
}

TEST(AtomicWriteCrash, KilledWriterLeavesOldOrNewContent) {
    constexpr int kWrites = 1000;
    std::mt19937 rng(std::random_device{}());
    // Several kills, each after a different number of completed writes and at a random moment
    // within the write that follows.
    for (int round = 0; round < 4; ++round) {
        TempDir t;
        const auto target = t / "GameUserSettings.ini";
        spit(target, fake::ini_payload(0));

        platform::ChildCommand cmd(std::string(VAM_FAKES_DIR) + "/ini_writer",
                                   {target.string(), std::to_string(kWrites), "1"});
        auto child = platform::ChildProcess::start(cmd);
        ASSERT_TRUE(child.ok()) << child.error();

        const int kill_after = 5 + round * 25;
        int last = 0;
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (last < kill_after && std::chrono::steady_clock::now() < deadline) {
            auto v = observed_version(target);
            if (!v) break;
            EXPECT_GE(*v, last) << "the file went back to an older version";
            last = *v;
        }
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(rng)));
        ASSERT_EQ(::kill(static_cast<pid_t>(child->pid()), SIGKILL), 0);
        auto out = child->wait(10s);
        ASSERT_TRUE(out.ok()) << out.error();
        EXPECT_FALSE(out->exit_code.has_value())
            << "the writer finished before it was killed: " << out->stderr_text;

        const auto final_version = observed_version(target);
        ASSERT_TRUE(final_version.has_value());
        EXPECT_GE(*final_version, last);
        EXPECT_LT(*final_version, kWrites + 1);
        // The backup is a whole version too: the one before the file's, or the file's own when the
        // kill fell between the backup and the replacement. (A replacement deletes the old backup
        // before it makes the new one, so a kill right then leaves none.)
        const auto bak = t / "GameUserSettings.ini.bak";
        if (fs::exists(bak)) {
            const auto backup = observed_version(bak);
            ASSERT_TRUE(backup.has_value());
            EXPECT_TRUE(*backup == *final_version - 1 || *backup == *final_version)
                << "backup " << *backup << ", file " << *final_version;
        }
    }
}

}  // namespace
}  // namespace vam::test
