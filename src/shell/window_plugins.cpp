/*
 * Registers the window and tray commands that the pages can invoke and turns them into calls on
 * the shared WindowShell. A window command goes through add_op, which moves it to the blocking
 * pool, settles the window label, runs the operation and replies with its JSON result or its
 * error. The handlers hold the shell by shared pointer, so it lives as long as they do. The tray
 * lookup is registered directly and takes no window label.
 */
#include "shell/window_plugins.hpp"

#include "model/json.hpp"
#include "runtime/runtime.hpp"

namespace vam::shell {

namespace {

using Op = std::function<Result<Json>(WindowShell&, const std::string& label, const Json& args)>;

// The operations touch the toolkit on the main thread and wait for it, so they run on the blocking
// pool rather than on the page server's thread.
void add_op(ShellPlugins& plugins, const std::shared_ptr<WindowShell>& shell, const std::string& name,
            Op op) {
    plugins.add("plugin:window|" + name, [shell, op](ipc::Invocation inv, ipc::ReplyHandle reply) {
        Runtime::get().blocking_pool().post([shell, op, inv = std::move(inv), reply = std::move(reply)] {
            const Json* args = std::get_if<Json>(&inv.payload);
            std::string label = kMainWindow;
            if (args && args->is_object() && args->contains("label")) {
                // A label that is not a string becomes empty, which the check below refuses; a
                // missing label means the main window.
                const Json& l = (*args)["label"];
                label = l.is_string() ? l.get<std::string>() : std::string();
            }
            if (label != kMainWindow) {
                reply(ipc::reply_error(plugin_not_allowed(inv.command, label)));
                return;
            }
            // A payload that is not JSON reaches the operation as null, so an operation must not
            // assume an object.
            auto r = op(*shell, label, args ? *args : Json());
            reply(r.ok() ? ipc::Reply{true, json_write(*r)} : ipc::reply_error(r.error()));
        });
    });
}

Result<Json> done(Status s) {
    if (!s) return err(s.error());
    return Json(nullptr);
}

// Builds an operation that answers one field of a fresh WindowState, picked by member pointer, as
// a JSON boolean.
template <class Field>
Op read_state(Field field) {
    return [field](WindowShell& shell, const std::string& label, const Json&) -> Result<Json> {
        VAM_TRY(auto s, shell.state(label));
        return Json(s.*field);
    };
}

}  // namespace

void add_window_plugins(ShellPlugins& plugins, std::shared_ptr<WindowShell> shell) {
    using S = WindowShell;
    auto simple = [&](const char* name, Status (S::*fn)(const std::string&)) {
        add_op(plugins, shell, name,
               [fn](S& s, const std::string& label, const Json&) { return done((s.*fn)(label)); });
    };
    simple("show", &S::show);
    simple("hide", &S::hide);
    simple("minimize", &S::minimize);
    simple("unminimize", &S::unminimize);
    simple("maximize", &S::maximize);
    simple("unmaximize", &S::unmaximize);
    simple("set_focus", &S::set_focus);
    simple("start_dragging", &S::start_dragging);
    simple("close", &S::close);
    add_op(plugins, shell, "toggle_maximize",
           [](S& s, const std::string& label, const Json&) -> Result<Json> {
               // The current state picks the direction, so a failing state call ends the operation
               // before the window is changed.
               VAM_TRY(auto st, s.state(label));
               return done(st.maximized ? s.unmaximize(label) : s.maximize(label));
           });
    add_op(plugins, shell, "is_visible", read_state(&WindowState::visible));
    add_op(plugins, shell, "is_minimized", read_state(&WindowState::minimized));
    add_op(plugins, shell, "is_maximized", read_state(&WindowState::maximized));
    add_op(plugins, shell, "is_focused", read_state(&WindowState::focused));
    // The tray icon by id: its id while a tray host shows it, null otherwise, so that the pages
    // never hide the window to a tray nobody can see.
    plugins.add("plugin:tray|get_by_id", [shell](ipc::Invocation inv, ipc::ReplyHandle reply) {
        Runtime::get().blocking_pool().post([shell, inv = std::move(inv), reply = std::move(reply)] {
            const Json* args = std::get_if<Json>(&inv.payload);
            // The id is echoed, not looked up: {"id":"a"} gives "a" while a tray is available, and
            // a missing or numeric id gives null.
            Json id = args && args->is_object() ? args->value("id", Json()) : Json();
            reply(
                ipc::Reply{true, json_write(shell->tray_available() && id.is_string() ? id : Json(nullptr))});
        });
    });
}

}  // namespace vam::shell
