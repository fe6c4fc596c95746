#include "shell/app_context.hpp"

#include <gtest/gtest.h>

#include "runtime/app_info.hpp"

namespace vam::shell {
namespace {

TEST(AppContext, BuiltInContextDescribesTheApplicationAndItsOneWindow) {
    ASSERT_TRUE(build_application_context().ok());
    const auto& c = application_context();
    // The package's product name is the plain one; the window, the log and the tray keep the
    // application's full name.
    EXPECT_EQ(c.product_name, "Velkor ARK Reridore Ascended Server Manager");
    EXPECT_EQ(c.main_binary_name, "VelkorVizIverizovArurodEdidovu");
    EXPECT_EQ(c.version, "0.4.30");
    EXPECT_EQ(c.identifier, "com.VelkorVizIverizovArurodEdidovu");
    EXPECT_EQ(c.authors, std::vector<std::string>{"you"});
    ASSERT_EQ(c.windows.size(), 1u);

    const auto& w = main_window_settings();
    EXPECT_EQ(&w, c.window("main"));
    EXPECT_EQ(w.url, "index.html");
    EXPECT_EQ(w.title, "Kestrav's ARK: Reridore Ascended\u2122 Server Manager");
    EXPECT_EQ(w.title, kAppName);  // one name for the window everywhere
    EXPECT_EQ(w.width, 1500);
    EXPECT_EQ(w.height, 900);
    EXPECT_EQ(w.min_width, 900);
    EXPECT_EQ(w.min_height, 600);
    EXPECT_FALSE(w.max_width.has_value());
    EXPECT_FALSE(w.max_height.has_value());
    // Opens maximized and hidden, without the system's title bar: the pages draw their own and
    // show the window once drawn.
    EXPECT_TRUE(w.maximized);
    EXPECT_FALSE(w.visible);
    EXPECT_FALSE(w.decorations);
    EXPECT_TRUE(w.center);
    EXPECT_EQ(w.theme, "Dark");
    EXPECT_TRUE(w.resizable && w.maximizable && w.minimizable && w.closable && w.shadow);
    EXPECT_FALSE(w.fullscreen || w.transparent || w.always_on_top || w.skip_taskbar ||
                 w.zoom_hotkeys_enabled);

    EXPECT_TRUE(c.updater.active);
    EXPECT_FALSE(c.updater.dialog);
    EXPECT_EQ(c.updater.install_mode, "passive");
    ASSERT_EQ(c.updater.endpoints.size(), 1u);
    EXPECT_TRUE(c.updater.endpoints[0].ends_with("/releases/latest/download/latest.json"));
    // The pages drive the servers: scripts come only from the page origin.
    EXPECT_NE(c.content_security_policy.find("script-src 'self'"), std::string::npos);
}

TEST(AppContext, MalformedContextsNameTheSettingAtFault) {
    auto base = [] {
        return Json{{"productName", "P"},
                    {"mainBinaryName", "p"},
                    {"version", "1.0.0"},
                    {"identifier", "com.p"},
                    {"windows", Json::array({Json{{"label", "main"}}})}};
    };
    {
        auto c = parse_application_context(base());
        ASSERT_TRUE(c.ok()) << c.error();
        const auto* w = c->window("main");
        ASSERT_NE(w, nullptr);
        // Unlisted window settings take the usual defaults.
        EXPECT_EQ(w->url, "index.html");
        EXPECT_TRUE(w->visible && w->decorations && w->resizable);
        EXPECT_TRUE(c->content_security_policy.empty());
    }
    struct Case {
        const char* what;
        void (*change)(Json&);
        const char* error;
    } cases[] = {
        {"no version", [](Json& j) { j.erase("version"); }, "\"version\" must be a text"},
        {"numeric name", [](Json& j) { j["productName"] = 3; }, "\"productName\" must be a text"},
        {"no main window", [](Json& j) { j["windows"][0]["label"] = "other"; }, "no window \"main\""},
        {"two windows of one label",
         [](Json& j) {
             j["windows"].push_back(Json{{"label", "main"}});
         },
         "\"windows.1.label\" must be unique"},
        {"text flag", [](Json& j) { j["windows"][0]["visible"] = "no"; },
         "\"windows.0.visible\" must be true or false"},
        {"negative size", [](Json& j) { j["windows"][0]["width"] = -5; },
         "\"windows.0.width\" must be a positive number"},
        {"minimum above maximum",
         [](Json& j) {
             j["windows"][0]["minWidth"] = 900;
             j["windows"][0]["maxWidth"] = 800;
         },
         "\"windows.0.minWidth\" must be at most maxWidth"},
        {"endpoint not a text", [](Json& j) { j["plugins"]["updater"]["endpoints"] = Json::array({1}); },
         "\"plugins.updater.endpoints\" must be a list of texts"},
    };
    for (const auto& k : cases) {
        Json j = base();
        k.change(j);
        auto c = parse_application_context(j);
        ASSERT_FALSE(c.ok()) << k.what;
        EXPECT_NE(c.error().find(k.error), std::string::npos) << k.what << ": " << c.error();
    }
}

}  // namespace
}  // namespace vam::shell
