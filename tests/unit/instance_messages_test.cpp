// What the running instance answers a later start: whether it has a window to bring forward, or
// where its pages are when it has none.
#include "shell/instance_messages.hpp"

#include <gtest/gtest.h>

#include <future>

namespace vam::shell {
namespace {

using namespace std::chrono_literals;

TEST(InstanceMessages, AFocusIsAnsweredWithTheShellItFinds) {
    struct Case {
        const char* what;
        std::function<void(InstanceMessages&)> shell;
        std::string answer;
    };
    const std::vector<Case> cases = {
        {"window", [](InstanceMessages& m) { m.running_with_window(); }, "ok"},
        {"headless", [](InstanceMessages& m) { m.running_headless("http://127.0.0.1:4000/?token=t"); },
         "headless http://127.0.0.1:4000/?token=t"},
        {"not set up yet", [](InstanceMessages&) {}, "starting"},
    };
    for (const auto& c : cases) {
        int focused = 0;
        InstanceMessages messages([&] { ++focused; }, 0ms);
        c.shell(messages);
        EXPECT_EQ(messages.received(InstanceMessages::kFocus), c.answer) << c.what;
        EXPECT_EQ(focused, 1) << c.what;
    }
}

TEST(InstanceMessages, AFocusDuringStartUpWaitsForTheShell) {
    InstanceMessages messages({}, 60s);
    auto answer = std::async(std::launch::async, [&] { return messages.received(InstanceMessages::kFocus); });
    messages.running_headless("http://127.0.0.1:4001/?token=u");
    EXPECT_EQ(answer.get(), "headless http://127.0.0.1:4001/?token=u");
}

TEST(InstanceMessages, MakeWayIsNoFocus) {
    int focused = 0;
    InstanceMessages messages([&] { ++focused; }, 0ms);
    messages.expect_make_way();
    EXPECT_EQ(messages.received(InstanceMessages::kMakeWay), "ok");
    EXPECT_EQ(focused, 0);
    EXPECT_TRUE(messages.wait_for_make_way(0ms, {}));
}

}  // namespace
}  // namespace vam::shell
