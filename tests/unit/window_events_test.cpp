// The tray's menu and icon handlers against the window's state, and its quit item.
#include <gtest/gtest.h>

#include "ipc/events.hpp"
#include "main/window_events.hpp"
#include "markers/server_state.hpp"
#include "shell/app_context.hpp"
#include "shell/window_shell.hpp"

namespace vam::test {
namespace {

using shell::TrayIconEvent;

// Drives the tray and close handlers through a headless window shell, with no real desktop
// involved. The fixture wires the shell's callbacks to the handlers, so an action on the shell
// travels through a callback into a handler, which then acts on the window registered in the app
// state. Tests trigger tray actions and read the result from the window's state, the recorded exit
// codes, the count of close requests and the events sent to the pages.
class TrayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        app = ipc::make_app_handle(std::make_shared<AppState>());
        app.state->manage(std::make_shared<MarkerManager>());
        shell::ShellCallbacks cb;
        cb.close_requested = [this](const std::string& label) {
            // Counted before the handler runs, so a request is seen whether it is granted or held
            // back.
            ++close_requests;
            return handle_close_request(app, label);
        };
        cb.tray_icon_event = [this](TrayIconEvent e) { handle_tray_icon_event(app, e); };
        cb.tray_menu_event = [this](const std::string& id) { handle_tray_menu_event(app, id); };
        // The exit code is only recorded, so the test goes on after a quit and can still look at
        // the window.
        cb.exit = [this](int code) { exits.push_back(code); };
        window = shell::make_headless_shell(cb);
        // The handlers are given only the app handle, so the shell has to be registered in its
        // state before a tray action is triggered.
        app.state->manage<shell::WindowShell>(window);
        ASSERT_TRUE(shell::build_application_context().ok());
        ASSERT_TRUE(window->open_main_window(shell::main_window_settings(), "http://127.0.0.1:1/").ok());
        auto menu = window->build_tray();
        ASSERT_TRUE(menu.ok());
        // Tests take the ids from the built menu instead of repeating them. A failed ASSERT in
        // SetUp skips the test body, so items is filled whenever a test runs.
        items = *menu;
    }
    shell::WindowState state() { return window->state(shell::kMainWindow).value(); }

    ipc::AppHandle app;
    std::shared_ptr<shell::WindowShell> window;
    std::vector<shell::TrayMenuItem> items;
    int close_requests = 0;
    std::vector<int> exits;
};

TEST_F(TrayTest, MenuIsShowHideSeparatorAndTheQuitItem) {
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].label, "Show");
    EXPECT_EQ(items[1].label, "Hide");
    // An empty id is what marks the separator.
    EXPECT_TRUE(items[2].id.empty());
    EXPECT_EQ(items[3].label, "&Exit");
    EXPECT_TRUE(items[3].is_quit);
    EXPECT_FALSE(items[0].is_quit || items[1].is_quit);
}

TEST_F(TrayTest, ShowAndHideActOnTheMainWindow) {
    window->tray_menu_action(items[0].id);
    EXPECT_TRUE(state().visible);
    EXPECT_TRUE(state().focused);
    window->tray_menu_action(items[1].id);
    EXPECT_FALSE(state().visible);
    // Hiding a window that is already hidden must change nothing.
    window->tray_menu_action(items[1].id);
    EXPECT_FALSE(state().visible);
    // An unknown id is ignored: it neither shows the window nor ends the program.
    window->tray_menu_action("no such item");
    EXPECT_FALSE(state().visible);
    EXPECT_TRUE(exits.empty());
}

TEST_F(TrayTest, OnlyALeftReleaseOrDoubleClickShowsTheWindow) {
    const struct {
        TrayIconEvent event;
        bool shows;
    } cases[] = {{TrayIconEvent::LeftPress, false},
                 {TrayIconEvent::Other, false},
                 {TrayIconEvent::LeftRelease, true},
                 {TrayIconEvent::LeftDoubleClick, true}};
    for (const auto& c : cases) {
        // Hidden again before each event, otherwise the window shown by LeftRelease would make the
        // double click pass without doing anything.
        ASSERT_TRUE(window->hide(shell::kMainWindow).ok());
        window->tray_icon_action(c.event);
        EXPECT_EQ(state().visible, c.shows) << static_cast<int>(c.event);
    }
}

TEST_F(TrayTest, ExitEndsAtOnceWithoutAskingThePages) {
    std::vector<std::string> seen;
    // The listener is in place before the quit, so an event sent on the way out would be caught.
    app.events->listen("app-close-requested", [&](const std::string& p) { seen.push_back(p); });
    window->tray_menu_action(items[3].id);
    EXPECT_EQ(exits, std::vector<int>{0});
    // Quitting from the tray goes straight to the exit callback with code 0 and does not pass
    // through the close handler.
    EXPECT_EQ(close_requests, 0);
    EXPECT_TRUE(seen.empty());

    // The window's own close is held back while quitting is not confirmed.
    ASSERT_TRUE(window->close(shell::kMainWindow).ok());
    // The close call itself reports success although the window stays, so its result does not tell
    // whether the window is gone.
    EXPECT_TRUE(window->has_window(shell::kMainWindow));
    // One event in total, so it came from this close and not from the quit before it. Its payload
    // is the JSON text null.
    EXPECT_EQ(seen, std::vector<std::string>{"null"});
}

}  // namespace
}  // namespace vam::test
