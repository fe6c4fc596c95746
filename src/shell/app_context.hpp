#pragma once
// The application context: the fixed description of the application that the build stores beside
// the pages (names, version, the one window, the updater, the page policy). Parsed once from the
// built-in text; the window shell creates the window "main" from it and the page server takes its
// content security policy from it, so there is one place for each setting.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/json.hpp"
#include "runtime/result.hpp"

namespace vam::shell {

inline constexpr std::string_view kMainWindowLabel = "main";

// One window of the context. Sizes are logical pixels; an absent limit is "none".
struct WindowSettings {
    std::string label;
    std::string url;  // the page the window opens, inside the embedded pages
    std::string title;
    double width = 800;
    double height = 600;
    std::optional<double> min_width, min_height, max_width, max_height;
    bool center = false;
    bool maximized = false;
    bool visible = true;
    bool decorations = true;
    std::string theme;  // "Dark", "Light", or empty for the system's
    bool shadow = true;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool focus = true;
    bool focusable = true;
    bool drag_drop_enabled = true;
    bool use_https_scheme = false;
    bool fullscreen = false;
    bool transparent = false;
    bool always_on_top = false;
    bool always_on_bottom = false;
    bool visible_on_all_workspaces = false;
    bool content_protected = false;
    bool skip_taskbar = false;
    bool zoom_hotkeys_enabled = false;
    bool browser_extensions_enabled = false;
    bool incognito = false;
};

struct UpdaterSettings {
    bool active = false;
    bool dialog = false;
    std::vector<std::string> endpoints;
    std::string pubkey;
    std::string install_mode;  // "passive": the installer shows progress but asks nothing
};

struct ApplicationContext {
    std::string product_name;
    std::string main_binary_name;  // also the root of every log target
    std::string version;
    std::string identifier;
    std::string description;
    std::vector<std::string> authors;
    std::string content_security_policy;  // empty: no policy header
    std::vector<WindowSettings> windows;
    UpdaterSettings updater;
    std::string documentation_url;
    std::string eos_status_page_url;

    const WindowSettings* window(std::string_view label) const;
};

// Fails with the name of the first missing or mistyped setting.
Result<ApplicationContext> parse_application_context(const Json& json);

// The context of this build, as its JSON and as parsed. A context that does not parse is a broken
// build; start-up reports it through build_application_context().
const Json& application_context_json();
const ApplicationContext& application_context();
// The window "main" of this build's context.
const WindowSettings& main_window_settings();

// Parses the built-in context once (start-up runs this on its large-stack thread before the window
// exists); the error says which setting is wrong.
Status build_application_context();

}  // namespace vam::shell
