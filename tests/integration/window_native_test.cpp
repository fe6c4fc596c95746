// The real window under a virtual X display: the page it shows, its close gate, the tray's exit
// driven over the session bus the way a desktop panel drives it, and the single-instance guard.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <set>

#include "../support/missing_tool.hpp"
#include "../support/running_app.hpp"
#include "../support/unprivileged.hpp"
#include "runtime/app_info.hpp"

namespace vam {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::eventually;
using testing::EventWatcher;
using testing::read_file;
using testing::RunningApp;
using testing::TempDir;

// A virtual X display (xvfb-run), a session bus and a home of the test's own. The toolkit, the web
// view and the services the bus starts (the accessibility bus among them) keep their caches, data
// and sockets in the account's home, which tests running side by side would otherwise share: under
// a fresh account they then failed or hung.
class Desktop {
  public:
    Desktop() {
        const auto home = dir / "home";
        for (const auto& [variable, folder] :
             {std::pair{"HOME", home}, std::pair{"XDG_CACHE_HOME", home / ".cache"},
              std::pair{"XDG_CONFIG_HOME", home / ".config"},
              std::pair{"XDG_DATA_HOME", home / ".local" / "share"},
              std::pair{"XDG_STATE_HOME", home / ".local" / "state"}}) {
            fs::create_directories(folder);
            home_env_.emplace_back(variable, folder.string());
        }
        const auto runtime = dir / "runtime";
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        const auto info = dir / "display.txt";
        // A random first display number, so tests that start together do not race for one.
        std::random_device rd;
        const std::string first_display = std::to_string(100 + rd() % 20000);
        platform::ChildCommand x{
            "xvfb-run",
            {"-a", "-n", first_display, "-s", "-screen 0 1920x1080x24 -nolisten tcp", "/bin/sh", "-c",
             "echo \"$DISPLAY $XAUTHORITY\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0\" && exec sleep 600",
             info.string()}};
        x.env = home_env_;
        auto started = platform::ChildProcess::start(x);
        if (!started.ok()) {
            why = "xvfb-run could not be started: " + started.error();
            return;
        }
        xvfb_.emplace(std::move(started).value());
        // xvfb-run without xauth, or an X server that cannot start, never runs the command.
        if (!eventually([&] { return fs::exists(info); }, 30s)) {
            why = "xvfb-run gave no display within 30 s (are xvfb and xauth installed?)";
            return;
        }
        std::istringstream fields(read_file(info));
        fields >> display >> xauthority;

        const std::string bus = (dir / "bus").string();
        // What the bus starts keeps its sockets in this runtime folder; the program, which has one of
        // its own, finds them through the bus.
        platform::ChildCommand bus_daemon{
            "dbus-daemon", {"--session", "--nofork", "--nopidfile", "--address=unix:path=" + bus}};
        bus_daemon.env = home_env_;
        bus_daemon.env.emplace_back("XDG_RUNTIME_DIR", runtime.string());
        auto daemon = platform::ChildProcess::start(bus_daemon);
        if (!daemon.ok()) {
            why = "dbus-daemon could not be started: " + daemon.error();
            return;
        }
        dbus_.emplace(std::move(daemon).value());
        if (!eventually([&] { return fs::exists(bus); }, 30s)) {
            why = "dbus-daemon opened no session bus within 30 s";
            return;
        }
        bus_address = "unix:path=" + bus;
    }
    bool ready() const { return !display.empty() && !bus_address.empty(); }
    std::vector<std::pair<std::string, std::string>> env() const {
        auto all = home_env_;
        all.insert(
            all.end(),
            {{"DISPLAY", display}, {"XAUTHORITY", xauthority}, {"DBUS_SESSION_BUS_ADDRESS", bus_address}});
        return all;
    }

    // Runs a program on this desktop; its standard output.
    std::string run(const std::string& program, std::vector<std::string> args) const {
        platform::ChildCommand cmd{program, std::move(args)};
        cmd.env = env();
        cmd.timeout = 30s;
        auto out = platform::run_child(cmd);
        return out.ok() ? out->stdout_text : "";
    }

    std::string display, xauthority, bus_address;
    std::string why;  // what is missing when not ready

  private:
    TempDir dir{"desktop"};
    std::vector<std::pair<std::string, std::string>> home_env_;
    std::optional<platform::ChildProcess> xvfb_;
    std::optional<platform::ChildProcess> dbus_;
};

std::string native_window_op(RunningApp& app, const std::string& op) {
    auto [status, body] = app.invoke("plugin:window|" + op, R"({"label":"main"})");
    return std::to_string(status) + " " + body;
}

constexpr const char* kTrayMenu = "/org/ayatana/NotificationItem/velkor_ark_manager/Menu";

// Chooses a tray menu item by its label, as a panel does: the bus name that exports the menu, the
// item's id from the menu's layout, then a "clicked" event for that id.
bool click_tray_item(const Desktop& desktop, const std::string& label) {
    const std::string names =
        desktop.run("gdbus", {"call", "--session", "--dest", "org.freedesktop.DBus", "--object-path", "/",
                              "--method", "org.freedesktop.DBus.ListNames"});
    const std::regex unique_name(R"('(:\d+\.\d+)')");
    for (std::sregex_iterator it(names.begin(), names.end(), unique_name), end; it != end; ++it) {
        const std::string name = (*it)[1];
        const std::string layout = desktop.run(
            "gdbus", {"call", "--session", "--dest", name, "--object-path", kTrayMenu, "--method",
                      "com.canonical.dbusmenu.GetLayout", "--timeout", "5", "--", "0", "-1", "[]"});
        std::smatch item;
        if (!std::regex_search(layout, item, std::regex(R"(\((\d+), \{[^}]*'label': <')" + label + "'>")))
            continue;
        desktop.run("gdbus", {"call", "--session", "--dest", name, "--object-path", kTrayMenu, "--method",
                              "com.canonical.dbusmenu.Event", "--timeout", "5", "--", item[1], "clicked",
                              "<int32 0>", "0"});
        return true;
    }
    return false;
}

// Distinct colours in the picture: a blank screen has one.
std::size_t colours_in(const fs::path& png) {
    GdkPixbuf* image = gdk_pixbuf_new_from_file(png.c_str(), nullptr);
    if (!image) return 0;
    std::set<std::uint32_t> seen;
    const int w = gdk_pixbuf_get_width(image), h = gdk_pixbuf_get_height(image);
    const int stride = gdk_pixbuf_get_rowstride(image), n = gdk_pixbuf_get_n_channels(image);
    const guchar* px = gdk_pixbuf_get_pixels(image);
    for (int y = 0; y < h; y += 4)
        for (int x = 0; x < w; x += 4) {
            const guchar* p = px + y * stride + x * n;
            seen.insert(p[0] << 16 | p[1] << 8 | p[2]);
        }
    g_object_unref(image);
    return seen.size();
}

class NativeWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!desktop.ready()) VAM_MISSING_TOOL() << desktop.why;
        app.env = desktop.env();
        app.start({"--port", "0"});
        ASSERT_FALSE(app.ui_url().empty()) << app.out() << app.err();
        // The window opens hidden; the page shows it once its scripts run.
        ASSERT_TRUE(eventually([&] { return native_window_op(app, "is_visible") == "200 true"; }, 90s))
            << app.err();
        // Under an account without the superuser's rights the pages ask, 2 s after they show,
        // whether to start again elevated, in a modal dialog that holds the window's input back (its
        // close among it) until it is answered: the operator declines. As root they never ask.
        if (!testing::running_as_root()) {
            const std::string close_window = std::string(VAM_FAKES_DIR) + "/close_window";
            ASSERT_TRUE(
                eventually([&] { return desktop.run(close_window, {kElevationTitle}) == "closed 1\n"; }, 90s))
                << "the elevation question never came";
            ASSERT_TRUE(eventually([&] {
                return desktop.run(close_window, {kElevationTitle}) == "closed 0\n";
            })) << "the elevation question stayed open";
        }
    }
    static constexpr const char* kElevationTitle = "Administrator Privileges Required";
    Desktop desktop;
    RunningApp app;
};

TEST_F(NativeWindow, ShowsThePageAndHoldsTheCloseBackUntilTheTrayExits) {
    const fs::path shots = fs::path(VAM_BINARY_DIR) / "test-output";
    fs::create_directories(shots);
    const fs::path shot = shots / "native-window.png";
    fs::remove(shot);
    // Drawing follows showing; a page that drew nothing leaves the screen one colour.
    ASSERT_TRUE(eventually(
        [&] {
            desktop.run(std::string(VAM_FAKES_DIR) + "/screenshot", {shot.string()});
            return colours_in(shot) > 8;
        },
        60s))
        << "screenshot: " << shot;

    EventWatcher events(app.port(), app.token());
    EXPECT_EQ(native_window_op(app, "close"), "200 null");
    ASSERT_TRUE(eventually([&] { return events.count(R"("event":"app-close-requested")") == 1; }));
    EXPECT_EQ(native_window_op(app, "is_visible"), "200 true");

    // The tray registers on the bus in its own time.
    ASSERT_TRUE(eventually([&] { return click_tray_item(desktop, "_Exit"); }))
        << "no tray menu on the session bus";
    EXPECT_EQ(app.wait_exit(60s), 0) << app.err();
    // The tray showed the shipped icon, not the fallback pixel.
    EXPECT_EQ(app.err().find("Failed to load tray icon"), std::string::npos) << app.err();
    EXPECT_EQ(events.count("app-close-requested"), 1u);
}

TEST_F(NativeWindow, ASecondStartFocusesTheFirstAndConfirmingEndsIt) {
    ASSERT_TRUE(eventually([&] { return click_tray_item(desktop, "Hide"); }));
    ASSERT_TRUE(eventually([&] { return native_window_op(app, "is_visible") == "200 false"; }));
    ASSERT_TRUE(click_tray_item(desktop, "Show"));
    ASSERT_TRUE(eventually([&] { return native_window_op(app, "is_visible") == "200 true"; }));
    ASSERT_EQ(native_window_op(app, "minimize"), "200 null");

    RunningApp second(app, "second");
    second.env = desktop.env();
    second.start({"--port", "0"});
    EXPECT_EQ(second.wait_exit(60s), 0) << second.err();
    EXPECT_EQ(second.out().find("UI: "), std::string::npos);
    EXPECT_NE(
        second.out().find(std::string(kAppName) + " is already running; its window was brought forward.\n"),
        std::string::npos)
        << second.out();
    EXPECT_TRUE(eventually([&] { return native_window_op(app, "is_minimized") == "200 false"; }));

    EXPECT_EQ(app.invoke("confirm_app_close").second, "null");
    EXPECT_EQ(app.wait_exit(60s), 0) << app.err();
}

// "IsViewable" or "IsUnMapped", as xwininfo reports the main window (found by its title).
std::string map_state(const Desktop& desktop) {
    const std::string tree = desktop.run("xwininfo", {"-root", "-tree"});
    std::smatch window;
    if (!std::regex_search(tree, window, std::regex(R"((0x[0-9a-f]+) "[^"]*Server Manager")"))) return "";
    const std::string info = desktop.run("xwininfo", {"-id", window[1]});
    std::smatch state;
    return std::regex_search(info, state, std::regex(R"(Map State: (\w+))")) ? std::string(state[1]) : "";
}

// This desktop has a session bus but no status-notifier watcher, so no tray host shows the icon:
// the pages are told so, and a second launch brings back a window that was hidden all the same.
TEST_F(NativeWindow, WithoutATrayHostTheTrayIsAbsentAndASecondLaunchShowsAHiddenWindow) {
    EXPECT_EQ(app.invoke("plugin:tray|get_by_id", R"({"id":"main"})").second, "null");
    ASSERT_EQ(native_window_op(app, "minimize"), "200 null");
    EXPECT_TRUE(eventually([&] { return map_state(desktop) == "IsViewable"; })) << map_state(desktop);

    ASSERT_EQ(native_window_op(app, "hide"), "200 null");
    ASSERT_TRUE(eventually([&] { return map_state(desktop) == "IsUnMapped"; })) << map_state(desktop);
    RunningApp second(app, "second");
    second.env = desktop.env();
    second.start({"--port", "0"});
    EXPECT_EQ(second.wait_exit(60s), 0) << second.err();
    EXPECT_TRUE(eventually([&] { return native_window_op(app, "is_visible") == "200 true"; }));
    EXPECT_TRUE(eventually([&] { return map_state(desktop) == "IsViewable"; })) << map_state(desktop);
    EXPECT_EQ(app.err().find("Failed to load tray icon"), std::string::npos) << app.err();

    EXPECT_EQ(app.invoke("confirm_app_close").second, "null");
    EXPECT_EQ(app.wait_exit(60s), 0) << app.err();
}

}  // namespace
}  // namespace vam

namespace vam {
namespace {

TEST_F(NativeWindow, EndsOnSigtermLikeTheHeadlessLoop) {
    ASSERT_TRUE(app.terminate().ok());
    EXPECT_EQ(app.wait_exit(60s), 0) << app.err();
}

}  // namespace
}  // namespace vam
