// The native window is a module loaded only when a display is configured: a process without one
// never maps the toolkit, and a module that cannot be loaded or a display that cannot be opened
// leaves the application running without a window.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <string>

#include "../support/running_app.hpp"

namespace vam {
namespace {

using namespace std::chrono_literals;
using testing::RunningApp;

#if defined(__has_feature) && __has_feature(address_sanitizer)
constexpr bool kInstrumented = true;
#else
constexpr bool kInstrumented = false;
#endif

struct ModuleCase {
    const char* name;
    const char* display;
    bool no_window_option;
    bool module_present;
    bool module_loaded;
    bool says_why;
};

TEST(WindowModule, IsLoadedOnlyWithADisplayAndItsAbsenceOrFailureLeavesTheAppHeadless) {
    // No X server listens on this display, so opening it fails at once.
    const std::string unreachable = ":65531";
    const std::array<ModuleCase, 4> cases{{
        {"no display", "", false, true, false, false},
        {"--no-window", unreachable.c_str(), true, true, false, false},
        {"a display that cannot be opened", unreachable.c_str(), false, true, true, false},
        {"no module beside the program", unreachable.c_str(), false, false, false, true},
    }};
    std::array<RunningApp, 4> apps;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const ModuleCase& c = cases[i];
        if (!c.module_present) std::filesystem::remove(apps[i].home / RunningApp::window_module);
        apps[i].env = {{"DISPLAY", c.display}, {"WAYLAND_DISPLAY", ""}};
        std::vector<std::string> args{"--port", "0"};
        if (c.no_window_option) args.push_back("--no-window");
        apps[i].start(args);
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const ModuleCase& c = cases[i];
        RunningApp& app = apps[i];
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(app.ui_url().empty()) << app.out() << app.err();
        EXPECT_EQ(app.invoke("plugin:window|is_visible", R"({"label":"main"})").first, 200);
        const std::string maps = testing::read_file("/proc/" + std::to_string(app.pid()) + "/maps");
        EXPECT_EQ(maps.find(RunningApp::window_module) != std::string::npos, c.module_loaded);
        // (The instrumented program links the toolkit from the start.)
        if (!c.module_loaded && !kInstrumented) EXPECT_EQ(maps.find("libwebkit2gtk"), std::string::npos);
        const bool said = app.err().find("Running without a window: Cannot load ") != std::string::npos;
        EXPECT_EQ(said, c.says_why) << app.err();
        ASSERT_TRUE(app.terminate().ok());
        EXPECT_EQ(app.wait_exit(60s), 0) << app.err();
    }
}

}  // namespace
}  // namespace vam
