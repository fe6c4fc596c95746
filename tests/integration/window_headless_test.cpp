// The window, its close gate and the single-instance guard of the running application without a
// display: the window is its state, read back through the pages' own window operations.
#include <gtest/gtest.h>

#include "../support/running_app.hpp"
#include "platform/environment.hpp"
#include "runtime/app_info.hpp"

namespace vam {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::EventWatcher;
using testing::RunningApp;

// What an elevated start prints before it waits for the guard.
constexpr const char* kElevatedStartLine =
    "Starting elevated instance: waiting up to 5 s for the instance that asked for it to exit; "
    "refused if it does not\n";

std::string window_op(RunningApp& app, const std::string& op) {
    auto [status, body] = app.invoke("plugin:window|" + op, R"({"label":"main"})");
    return std::to_string(status) + " " + body;
}

TEST(HeadlessWindow, CloseIsHeldBackUntilQuittingIsConfirmed) {
    RunningApp app;
    app.start({"--no-window", "--port", "0"});
    ASSERT_FALSE(app.ui_url().empty()) << app.out() << app.err();
    EventWatcher events(app.port(), app.token());

    // Hidden until the pages show it, maximised from the start.
    EXPECT_EQ(window_op(app, "is_visible"), "200 false");
    EXPECT_EQ(window_op(app, "is_maximized"), "200 true");
    EXPECT_EQ(window_op(app, "show"), "200 null");
    EXPECT_EQ(window_op(app, "toggle_maximize"), "200 null");
    EXPECT_EQ(window_op(app, "is_maximized"), "200 false");
    // The title bar follows the size through this event.
    EXPECT_TRUE(eventually(
        [&] { return events.count(R"({"event":"window-resized","payload":{"label":"main"}})") == 1; }));
    EXPECT_EQ(app.invoke("plugin:window|show", R"({"label":"other"})").second,
              R"("Command plugin:window|show not allowed for window \"other\" by its permission set")");

    EXPECT_EQ(window_op(app, "close"), "200 null");
    ASSERT_TRUE(eventually([&] { return events.count(R"("event":"app-close-requested")") == 1; }));
    // Launch tasks may still be pushing their own events, so look for the frame, not the last one.
    EXPECT_EQ(events.count(R"({"event":"app-close-requested","payload":null})"), 1u);
    EXPECT_EQ(window_op(app, "is_visible"), "200 true");

    EXPECT_EQ(app.invoke("confirm_app_close").second, "null");
    EXPECT_EQ(app.wait_exit(), 0);
    // The confirmed close went through without asking the pages again.
    EXPECT_EQ(events.count("app-close-requested"), 1u);
}

TEST(HeadlessWindow, ASecondStartFocusesTheFirstAndRepeatsItsPageAddress) {
    RunningApp first;
    first.start({"--no-window", "--port", "0"});
    ASSERT_FALSE(first.ui_url().empty()) << first.out() << first.err();
    ASSERT_EQ(window_op(first, "show"), "200 null");
    ASSERT_EQ(window_op(first, "minimize"), "200 null");
    EXPECT_EQ(window_op(first, "is_focused"), "200 false");

    RunningApp second(first, "second");
    second.start({"--no-window", "--port", "0"});
    EXPECT_EQ(second.wait_exit(), 0) << second.err();
    // There is no window to bring forward: the second start says so and where the pages are, and
    // prints no "UI:" line of its own that a script could take for a new instance's.
    EXPECT_EQ(second.out().find("UI: "), std::string::npos) << second.out();
    EXPECT_EQ(second.out(), std::string(kAppName) +
                                " is already running headless, without a window; its pages are at " +
                                first.ui_url() + "\n");
    EXPECT_TRUE(eventually([&] { return window_op(first, "is_focused") == "200 true"; }));
    EXPECT_EQ(window_op(first, "is_minimized"), "200 false");

    // A window hidden to the tray is shown again: starting the program once more is how the
    // operator gets it back.
    ASSERT_EQ(window_op(first, "hide"), "200 null");
    RunningApp third(first, "third");
    third.start({"--no-window", "--port", "0"});
    EXPECT_EQ(third.wait_exit(), 0) << third.err();
    EXPECT_TRUE(eventually([&] { return window_op(first, "is_visible") == "200 true"; }));

    ASSERT_TRUE(first.terminate().ok());
    EXPECT_EQ(first.wait_exit(), 0);
}

TEST(HeadlessWindow, AStartWithoutADisplaySaysSoOnStandardError) {
    const std::string notice = "Running without a window: neither DISPLAY nor WAYLAND_DISPLAY is set\n";
    RunningApp app;
    app.env = {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
    app.start({"--port", "0"});
    ASSERT_FALSE(app.ui_url().empty()) << app.out() << app.err();
    EXPECT_NE(app.err().find(notice), std::string::npos) << app.err();
    ASSERT_TRUE(app.terminate().ok());
    EXPECT_EQ(app.wait_exit(), 0);

    // Asked for by --no-window, the headless start is no news.
    RunningApp asked;
    asked.env = app.env;
    asked.start({"--no-window", "--port", "0"});
    ASSERT_FALSE(asked.ui_url().empty()) << asked.err();
    EXPECT_EQ(asked.err().find("Running without a window"), std::string::npos) << asked.err();
    ASSERT_TRUE(asked.terminate().ok());
    EXPECT_EQ(asked.wait_exit(), 0);
}

TEST(HeadlessWindow, AnElevatedStartTakesOverOnlyFromAnInstanceThatEnds) {
    RunningApp first;
    first.start({"--no-window", "--port", "0"});
    ASSERT_FALSE(first.ui_url().empty()) << first.err();

    // The instance that asked for elevation does not end: the elevated one is refused.
    RunningApp refused(first, "refused");
    refused.start({"--no-window", "--elevated", "--port", "0"});
    EXPECT_EQ(refused.wait_exit(60s), 0);
    EXPECT_NE(refused.out().find(kElevatedStartLine), std::string::npos);
    EXPECT_EQ(refused.out().find("UI: "), std::string::npos) << refused.out();

    // It ends shortly after the elevated start: that one takes over.
    RunningApp elevated(first, "elevated");
    elevated.start({"--no-window", "--elevated", "--port", "0"});
    ASSERT_TRUE(elevated.wait_for_out("Starting elevated instance")) << elevated.err();
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(first.terminate().ok());
    EXPECT_EQ(first.wait_exit(), 0);
    ASSERT_FALSE(elevated.ui_url().empty()) << elevated.out() << elevated.err();

    // And it holds the guard like any first instance.
    RunningApp later(first, "later");
    later.start({"--no-window", "--port", "0"});
    EXPECT_EQ(later.wait_exit(), 0);
    ASSERT_TRUE(elevated.terminate().ok());
    EXPECT_EQ(elevated.wait_exit(), 0);
}

}  // namespace
}  // namespace vam

namespace vam {
namespace {

using testing::confirm_close;
using testing::ui_lines;

TEST(Elevation, TheElevatedInstanceTakesOverOrTheRefusalIsAnswered) {
    RunningApp app;
    // A stand-in for the elevation tool: it refuses while "decline" exists, else runs the command.
    const auto tools = app.home / "tools";
    testing::write_file(tools / "pkexec",
                        "#!/bin/sh\n[ -e \"$(dirname \"$0\")/decline\" ] && exit 126\nexec \"$@\"\n");
    std::filesystem::permissions(tools / "pkexec", std::filesystem::perms::owner_all);
    testing::write_file(tools / "decline", "");
    app.env = {{"PATH", tools.string() + ":" + platform::get_env("PATH").value_or("/usr/bin:/bin")}};
    app.start({"--no-window", "--port", "0"});
    ASSERT_FALSE(app.ui_url().empty()) << app.err();

    EXPECT_EQ(
        app.invoke("request_admin_elevation").second,
        R"({"success":false,"error_message":"Access denied - User cancelled UAC prompt or insufficient privileges"})");
    EXPECT_EQ(app.invoke("is_elevated_instance").second, "false");

    std::filesystem::remove(tools / "decline");
    EXPECT_EQ(app.invoke("request_admin_elevation").second, R"({"success":true,"error_message":null})");
    EXPECT_EQ(app.wait_exit(), 0);
    // The elevated instance writes to the same output once it holds the guard.
    ASSERT_TRUE(eventually([&] { return ui_lines(app.out()).size() == 2; })) << app.out();
    EXPECT_NE(app.out().find(kElevatedStartLine), std::string::npos);
    const std::string elevated = ui_lines(app.out())[1];
    confirm_close(elevated);
    // Its guard is free again once it has ended.
    RunningApp after(app, "after");
    after.start({"--no-window", "--port", "0"});
    ASSERT_FALSE(after.ui_url().empty()) << after.err();
    ASSERT_TRUE(after.terminate().ok());
    EXPECT_EQ(after.wait_exit(), 0);
}

}  // namespace
}  // namespace vam
