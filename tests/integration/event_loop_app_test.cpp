// The end of the running application: however the exit is asked for (a restart, confirmed closes in
// a row or at once, stop signals), the process ends in order with exit code 0, and a call that comes
// while it exits is answered 503 or not at all.
#include <gtest/gtest.h>

#include <signal.h>

#include <thread>

#include "../support/running_app.hpp"

namespace vam {
namespace {

using namespace std::chrono_literals;
using testing::confirm_close;
using testing::eventually;
using testing::RunningApp;
using testing::ui_lines;

// A reply during the exit: the call's own result, 503, or none (0) when the connection closed first.
bool orderly(const std::pair<long, std::string>& reply) {
    return reply.first == 200 || reply.first == 0 ||
           (reply.first == 503 && reply.second == R"("The application is shutting down")");
}

std::string shown(const std::pair<long, std::string>& reply) {
    return std::to_string(reply.first) + " " + reply.second;
}

TEST(Exit, ARestartFollowedAtOnceByAConfirmedClose) {
    for (int round = 0; round < 3; ++round) {
        RunningApp app;
        app.start({"--no-window", "--port", "0"});
        ASSERT_FALSE(app.ui_url().empty()) << app.err();
        const auto restart = app.invoke("restart_application");
        const auto close = app.invoke("confirm_app_close");
        EXPECT_EQ(shown(restart), "200 null") << round;
        EXPECT_TRUE(orderly(close)) << round << ": " << shown(close);
        // The program runs again in the same process, writing to the same output; it is closed the
        // way the pages do.
        ASSERT_TRUE(eventually([&] { return ui_lines(app.out()).size() == 2; })) << app.out() << app.err();
        confirm_close(ui_lines(app.out())[1]);
        EXPECT_EQ(app.wait_exit(), 0) << round << ": " << app.err();
    }
}

TEST(Exit, ConfirmedClosesInARowAndAtOnce) {
    for (const int at_once : {1, 8}) {
        for (int round = 0; round < 2; ++round) {
            RunningApp app;
            app.start({"--no-window", "--port", "0"});
            ASSERT_FALSE(app.ui_url().empty()) << app.err();
            std::vector<std::pair<long, std::string>> replies(at_once + 1);
            if (at_once == 1) {
                replies[0] = app.invoke("confirm_app_close");
                replies[1] = app.invoke("confirm_app_close");
            } else {
                std::vector<std::thread> callers;
                for (int i = 0; i < at_once; ++i)
                    callers.emplace_back([&, i] { replies[i] = app.invoke("confirm_app_close"); });
                for (auto& t : callers) t.join();
                replies.pop_back();
            }
            std::size_t answered = 0;
            for (const auto& r : replies) {
                EXPECT_TRUE(orderly(r)) << at_once << "/" << round << ": " << shown(r);
                answered += shown(r) == "200 null";
            }
            EXPECT_GE(answered, 1u) << at_once << "/" << round;
            EXPECT_EQ(app.wait_exit(), 0) << at_once << "/" << round << ": " << app.err();
        }
    }
}

// A second stop signal soon after the first, or late in the exit, joins the exit under way instead
// of ending the process by the signal.
TEST(Exit, ASecondStopSignalJoinsTheExitUnderWay) {
    struct Case {
        int first, second;
        std::chrono::milliseconds gap;
    } cases[] = {
        {SIGTERM, SIGTERM, 5ms},   {SIGINT, SIGTERM, 50ms}, {SIGTERM, SIGINT, 150ms},
        {SIGTERM, SIGTERM, 300ms}, {SIGINT, SIGINT, 450ms},
    };
    for (const auto& c : cases) {
        RunningApp app;
        app.start({"--no-window", "--port", "0"});
        ASSERT_FALSE(app.ui_url().empty()) << app.err();
        const auto pid = static_cast<pid_t>(app.pid());
        ASSERT_EQ(::kill(pid, c.first), 0);
        std::this_thread::sleep_for(c.gap);
        (void)::kill(pid, c.second);  // the process may have ended already
        EXPECT_EQ(app.wait_exit(), 0)
            << c.first << " then " << c.second << " after " << c.gap.count() << " ms: " << app.err();
    }
}

}  // namespace
}  // namespace vam
