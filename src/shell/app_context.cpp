#include "shell/app_context.hpp"

#include "shell/embedded_pages.hpp"

namespace vam::shell {

namespace {

Err setting_error(std::string_view path, std::string_view wanted) {
    return err("Invalid application context: \"" + std::string(path) + "\" must be " + std::string(wanted));
}

// `obj[key]` as a text; absent gives `fallback` when there is one, else an error.
Result<std::string> text(const Json& obj, std::string_view path, const char* key,
                         std::optional<std::string> fallback = std::nullopt) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) {
        if (fallback) return *fallback;
        return setting_error(path, "a text");
    }
    if (!it->is_string()) return setting_error(path, "a text");
    return it->get<std::string>();
}

Result<bool> flag(const Json& obj, std::string_view path, const char* key, bool fallback) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return fallback;
    if (!it->is_boolean()) return setting_error(path, "true or false");
    return it->get<bool>();
}

Result<std::optional<double>> size(const Json& obj, std::string_view path, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return std::optional<double>{};
    if (!it->is_number() || it->get<double>() <= 0) return setting_error(path, "a positive number");
    return std::optional<double>{it->get<double>()};
}

Result<std::vector<std::string>> texts(const Json& obj, std::string_view path, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return std::vector<std::string>{};
    if (!it->is_array()) return setting_error(path, "a list of texts");
    std::vector<std::string> out;
    for (const auto& v : *it) {
        if (!v.is_string()) return setting_error(path, "a list of texts");
        out.push_back(v.get<std::string>());
    }
    return out;
}

const Json& member(const Json& obj, const char* key) {
    static const Json empty = Json::object();
    auto it = obj.find(key);
    return it != obj.end() && it->is_object() ? *it : empty;
}

Result<WindowSettings> parse_window(const Json& w, const std::string& at) {
    if (!w.is_object()) return setting_error(at, "an object");
    WindowSettings s;
    auto p = [&](const char* key) { return at + "." + key; };
    VAM_TRY(s.label, text(w, p("label"), "label"));
    if (s.label.empty()) return setting_error(p("label"), "a non-empty text");
    VAM_TRY(s.url, text(w, p("url"), "url", std::string("index.html")));
    VAM_TRY(s.title, text(w, p("title"), "title", std::string()));
    VAM_TRY(auto width, size(w, p("width"), "width"));
    VAM_TRY(auto height, size(w, p("height"), "height"));
    if (width) s.width = *width;
    if (height) s.height = *height;
    VAM_TRY(s.min_width, size(w, p("minWidth"), "minWidth"));
    VAM_TRY(s.min_height, size(w, p("minHeight"), "minHeight"));
    VAM_TRY(s.max_width, size(w, p("maxWidth"), "maxWidth"));
    VAM_TRY(s.max_height, size(w, p("maxHeight"), "maxHeight"));
    VAM_TRY(s.theme, text(w, p("theme"), "theme", std::string()));
    struct Flag {
        const char* key;
        bool WindowSettings::*field;
    };
    static constexpr Flag kFlags[] = {
        {"center", &WindowSettings::center},
        {"maximized", &WindowSettings::maximized},
        {"visible", &WindowSettings::visible},
        {"decorations", &WindowSettings::decorations},
        {"shadow", &WindowSettings::shadow},
        {"resizable", &WindowSettings::resizable},
        {"maximizable", &WindowSettings::maximizable},
        {"minimizable", &WindowSettings::minimizable},
        {"closable", &WindowSettings::closable},
        {"focus", &WindowSettings::focus},
        {"focusable", &WindowSettings::focusable},
        {"dragDropEnabled", &WindowSettings::drag_drop_enabled},
        {"useHttpsScheme", &WindowSettings::use_https_scheme},
        {"fullscreen", &WindowSettings::fullscreen},
        {"transparent", &WindowSettings::transparent},
        {"alwaysOnTop", &WindowSettings::always_on_top},
        {"alwaysOnBottom", &WindowSettings::always_on_bottom},
        {"visibleOnAllWorkspaces", &WindowSettings::visible_on_all_workspaces},
        {"contentProtected", &WindowSettings::content_protected},
        {"skipTaskbar", &WindowSettings::skip_taskbar},
        {"zoomHotkeysEnabled", &WindowSettings::zoom_hotkeys_enabled},
        {"browserExtensionsEnabled", &WindowSettings::browser_extensions_enabled},
        {"incognito", &WindowSettings::incognito},
    };
    for (const auto& f : kFlags) {
        VAM_TRY(bool value, flag(w, p(f.key), f.key, s.*f.field));
        s.*f.field = value;
    }
    // A window that can be made smaller than its own minimum would be shown cut off.
    if (s.min_width && s.max_width && *s.min_width > *s.max_width)
        return setting_error(p("minWidth"), "at most maxWidth");
    if (s.min_height && s.max_height && *s.min_height > *s.max_height)
        return setting_error(p("minHeight"), "at most maxHeight");
    return s;
}

}  // namespace

const WindowSettings* ApplicationContext::window(std::string_view label) const {
    for (const auto& w : windows)
        if (w.label == label) return &w;
    return nullptr;
}

Result<ApplicationContext> parse_application_context(const Json& json) {
    if (!json.is_object()) return err("Invalid application context: not an object");
    ApplicationContext c;
    VAM_TRY(c.product_name, text(json, "productName", "productName"));
    VAM_TRY(c.main_binary_name, text(json, "mainBinaryName", "mainBinaryName"));
    VAM_TRY(c.version, text(json, "version", "version"));
    VAM_TRY(c.identifier, text(json, "identifier", "identifier"));
    VAM_TRY(c.description, text(json, "description", "description", std::string()));
    VAM_TRY(c.authors, texts(json, "authors", "authors"));
    VAM_TRY(c.content_security_policy, text(member(json, "security"), "security.csp", "csp", std::string()));

    auto windows = json.find("windows");
    if (windows == json.end() || !windows->is_array()) return setting_error("windows", "a list of windows");
    for (std::size_t i = 0; i < windows->size(); ++i) {
        VAM_TRY(auto w, parse_window((*windows)[i], "windows." + std::to_string(i)));
        if (c.window(w.label)) return setting_error("windows." + std::to_string(i) + ".label", "unique");
        c.windows.push_back(std::move(w));
    }
    if (!c.window(kMainWindowLabel)) return err("Invalid application context: no window \"main\"");

    const Json& updater = member(member(json, "plugins"), "updater");
    VAM_TRY(c.updater.active, flag(updater, "plugins.updater.active", "active", false));
    VAM_TRY(c.updater.dialog, flag(updater, "plugins.updater.dialog", "dialog", false));
    VAM_TRY(c.updater.endpoints, texts(updater, "plugins.updater.endpoints", "endpoints"));
    VAM_TRY(c.updater.pubkey, text(updater, "plugins.updater.pubkey", "pubkey", std::string()));
    VAM_TRY(c.updater.install_mode, text(member(updater, "windows"), "plugins.updater.windows.installMode",
                                         "installMode", std::string()));

    const Json& links = member(json, "links");
    VAM_TRY(c.documentation_url, text(links, "links.documentation", "documentation", std::string()));
    VAM_TRY(c.eos_status_page_url, text(links, "links.eosStatusPage", "eosStatusPage", std::string()));
    return c;
}

namespace {

struct BuiltIn {
    Json json;
    Result<ApplicationContext> parsed;
};

const BuiltIn& built_in() {
    static const BuiltIn b = [] {
        auto json = json_parse_value(generated::kApplicationContext);
        if (!json.ok()) return BuiltIn{Json::object(), err("Invalid application context: " + json.error())};
        auto parsed = parse_application_context(json.value());
        return BuiltIn{std::move(json).value(), std::move(parsed)};
    }();
    return b;
}

}  // namespace

const Json& application_context_json() {
    return built_in().json;
}

const ApplicationContext& application_context() {
    static const ApplicationContext fallback;
    const auto& b = built_in();
    return b.parsed.ok() ? b.parsed.value() : fallback;
}

const WindowSettings& main_window_settings() {
    static const WindowSettings fallback{.label = std::string(kMainWindowLabel), .url = "index.html"};
    const WindowSettings* w = application_context().window(kMainWindowLabel);
    return w ? *w : fallback;
}

Status build_application_context() {
    const auto& b = built_in();
    if (!b.parsed.ok()) return err(b.parsed.error());
    return {};
}

}  // namespace vam::shell
