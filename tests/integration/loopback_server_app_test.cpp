// The page server of the running application under large calls: the memory they took goes back to
// the system once they are done.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "../support/running_app.hpp"
#include "model/json.hpp"

namespace vam {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::RunningApp;

// The process's resident memory in bytes; 0 when it cannot be read.
std::size_t resident_bytes(std::int64_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) {
            std::istringstream fields(line.substr(6));
            std::size_t kib = 0;
            fields >> kib;
            return kib * 1024;
        }
    return 0;
}

TEST(PageServerMemory, FiftyLargeCallsGiveTheirMemoryBack) {
    constexpr std::size_t kMiB = 1024 * 1024;
    RunningApp app;
    // The sanitizer's quarantine would hold every freed block back on its own.
    app.env = {{"ASAN_OPTIONS", "quarantine_size_mb=0:detect_leaks=0"}};
    app.start({"--no-window", "--port", "0"});
    ASSERT_FALSE(app.ui_url().empty()) << app.err();
    const std::size_t idle = resident_bytes(app.pid());
    ASSERT_GT(idle, 0u);

    // Arguments just under the body limit, four callers at once.
    const std::string body = Json{{"installPath", std::string(15 * kMiB, 'p')}}.dump();
    constexpr int kCallers = 4, kCalls = 50;
    std::atomic<int> next{0}, answered{0};
    std::atomic<std::size_t> peak{0};
    std::vector<std::thread> callers;
    for (int c = 0; c < kCallers; ++c)
        callers.emplace_back([&] {
            while (next++ < kCalls) {
                if (app.invoke("check_server_executable_exists", body, std::chrono::seconds(120)).second ==
                    "false")
                    ++answered;
                peak = std::max(peak.load(), resident_bytes(app.pid()));
            }
        });
    for (auto& t : callers) t.join();
    // On a loaded machine a call may still outlast the client's time limit; it was sent and read
    // whole, and the memory it took is what this test is about.
    EXPECT_GT(answered.load(), kCalls / 2);

    // Under 100 MB, or, in an instrumented build whose idle process alone is near that, within
    // 40 MB of where it was idle.
    const std::size_t limit = std::max<std::size_t>(100 * kMiB, idle + 40 * kMiB);
    EXPECT_TRUE(eventually([&] { return resident_bytes(app.pid()) < limit; }, 10s))
        << "idle " << idle / kMiB << " MiB, peak " << peak / kMiB << " MiB, now "
        << resident_bytes(app.pid()) / kMiB << " MiB";
    ASSERT_TRUE(app.terminate().ok());
    EXPECT_EQ(app.wait_exit(), 0);
}

}  // namespace
}  // namespace vam
