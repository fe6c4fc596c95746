// Process entry; the start-up sequence lives in main/startup.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "database/closing.hpp"
#include "ipc/event_list.hpp"
#include "ipc/events.hpp"
#include "main/command_table.hpp"
#include "main/startup.hpp"
#include "main/window_events.hpp"
#include "platform/child_process.hpp"
#include "platform/environment.hpp"
#include "platform/relaunch.hpp"
#include "platform/system_info.hpp"
#include "runtime/runtime.hpp"
#include "shell/app_context.hpp"
#include "shell/app_plugins.hpp"
#include "shell/dialog_plugins.hpp"
#include "shell/instance_messages.hpp"
#include "shell/loopback_server.hpp"
#include "shell/native_shell_module.hpp"
#include "shell/page_origin.hpp"
#include "shell/restart_in_place.hpp"
#include "shell/shell_plugins.hpp"
#include "shell/window_plugins.hpp"
#include "shell/window_shell.hpp"
#include "utils/console.hpp"

namespace {
// How long the exit lets the calls in progress finish before it ends the tools that long work
// waits on, and how long it then waits for the work so ended to answer.
constexpr std::chrono::milliseconds kShortCallWait{1000};
constexpr std::chrono::milliseconds kEndedWorkWait{5000};
// How long the end waits for a blocking job that still holds a database connection.
constexpr std::chrono::milliseconds kConnectionLockWait{2000};

// The start options of a restart in place, on the port the pages know.
std::vector<std::string> options_on_port(const std::vector<std::string>& options, std::uint16_t port) {
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (options[i] == "--port") {
            ++i;
        } else if (!options[i].starts_with("--port=")) {
            kept.push_back(options[i]);
        }
    }
    kept.push_back("--port");
    kept.push_back(std::to_string(port));
    return kept;
}

// Runs the program again in this process, with the token on a descriptor only it can read and the
// page server's listener still listening; when the program asked for cannot be run after all, the
// one that ran until now runs again. Returns the exit code when neither can.
int run_again_in_place(const vam::shell::InPlaceRestart& again, const vam::shell::LoopbackServer& server,
                       int running_image) {
    std::vector<int> kept;
    if (auto secret = vam::platform::inheritable_secret(server.token())) {
        kept.push_back(*secret);
        (void)vam::platform::set_env(vam::shell::kSessionTokenVariable, std::to_string(*secret));
    } else {
        vam::print_line_err("The restarted program makes a new session token: " + secret.error());
    }
    if (const int listener = server.handed_listener(); listener >= 0) {
        kept.push_back(listener);
        (void)vam::platform::set_env(vam::shell::kListenerVariable, std::to_string(listener));
    }
    const auto args = options_on_port(again.args, server.port());
    std::fflush(nullptr);
    auto failed = vam::platform::exec_in_place(again.exe, args, kept);
    vam::print_line_err("Failed to restart " + again.exe.string() + ": " + failed.error() +
                        "; running the program that ran until now again");
    std::fflush(nullptr);
    failed = vam::platform::exec_image_in_place(running_image, again.exe, args, kept);
    vam::print_line_err("Failed to run the program again: " + failed.error());
    return 1;
}

// Every database connection is closed before the process ends or runs itself again, so that the last
// close moves the write-ahead log into the database file: the file alone then holds everything.
void close_database_connections(bool nothing_else_runs) {
    const auto closed = vam::database::close_every_connection(nothing_else_runs, kConnectionLockWait);
    if (closed.left > 0)
        vam::print_line_err(std::to_string(closed.left) +
                            " database connection(s) still in use were left open at exit; the latest "
                            "changes may be in the database's -wal file only");
}

// What the window and the tray report to the back end.
vam::shell::ShellCallbacks shell_callbacks(vam::StartupContext& ctx) {
    vam::ipc::AppHandle app = ctx.app;
    vam::shell::ShellCallbacks callbacks;
    callbacks.close_requested = [app](const std::string& label) {
        return vam::handle_close_request(app, label);
    };
    callbacks.tray_icon_event = [app](vam::shell::TrayIconEvent e) { vam::handle_tray_icon_event(app, e); };
    callbacks.tray_menu_event = [app](const std::string& id) { vam::handle_tray_menu_event(app, id); };
    // Commands still running while the process exits may ask for the exit again.
    callbacks.exit = ctx.loop.exit_requester();
    callbacks.window_resized = [app](const std::string& label) {
        (void)vam::ipc::emit::window_resized(app, {label});
    };
    return callbacks;
}

// The native window when one is wanted and can be shown, else the headless shell. Without a display
// the window and the tray are their state alone, and the window module is not even loaded.
std::shared_ptr<vam::shell::WindowShell> window_shell_for(bool no_window,
                                                          const vam::shell::ShellCallbacks& callbacks) {
    if (!no_window && !vam::shell::display_configured()) {
        vam::print_line_err("Running without a window: neither DISPLAY nor WAYLAND_DISPLAY is set");
    } else if (!no_window) {
        auto native = vam::shell::load_native_shell(vam::shell::window_module_path(), callbacks);
        if (!native.ok()) {
            vam::print_line_err("Running without a window: " + native.error());
        } else if (native.value()) {
            return native.value();
        }
        // A module that could not open its display gave no shell: the program runs headless.
    }
    return vam::shell::make_headless_shell(callbacks);
}

}  // namespace

int main(int argc, char** argv) {
    // Taken first, so that no child started from here on inherits it.
    const auto kept_token = vam::platform::take_inherited_secret(vam::shell::kSessionTokenVariable);
    const auto kept_listener = vam::platform::take_inherited_listener(vam::shell::kListenerVariable);
    // What a restart runs when the program it asked for cannot be run at the last moment.
    const int running_image = vam::platform::hold_running_image();
    auto restart = std::make_shared<vam::shell::RestartInPlace>();
    // Task workers for the processors this process may use, not for every processor of the machine.
    vam::Runtime::set_worker_count(vam::platform::usable_processor_count());
    // The page server lives as long as the event loop: every page and script reaches the back end
    // through it.
    std::unique_ptr<vam::shell::LoopbackServer> server;
    std::shared_ptr<vam::shell::WindowShell> window_shell;
    vam::StartupHooks hooks;
    hooks.build_app_context = [](vam::StartupContext&) { return vam::shell::build_application_context(); };
    hooks.before_loop.emplace_back("the page server", [&](vam::StartupContext& ctx) -> vam::Status {
        window_shell = window_shell_for(ctx.options.no_window, shell_callbacks(ctx));
        ctx.state->manage<vam::shell::WindowShell>(window_shell);

        ctx.state->manage(restart);
        server = std::make_unique<vam::shell::LoopbackServer>(ctx.app, vam::command_table());
        if (kept_token) server->keep_token(*kept_token);
        if (kept_listener) server->adopt_listener(*kept_listener);
        server->hold_commands();
        vam::shell::add_app_operations(server->plugins(), vam::shell::application_context());
        vam::shell::add_event_operations(server->plugins());
        vam::shell::add_window_plugins(server->plugins(), window_shell);
        vam::shell::add_shell_plugins(server->plugins());
        vam::shell::add_dialog_plugins(server->plugins(), window_shell);
        auto port = vam::shell::start_page_server(*server, ctx.options.port);
        if (!port) return vam::err(port.error());
        // A later start tells its user where the pages are when there is no window to bring forward.
        if (auto messages = ctx.state->try_get<vam::shell::InstanceMessages>()) {
            if (window_shell->is_native())
                messages->running_with_window();
            else
                messages->running_headless(server->ui_url());
        }
        return {};
    });
    hooks.before_loop.emplace_back("the window shell", [&](vam::StartupContext& ctx) -> vam::Status {
        if (window_shell->is_native()) {
            auto shell = window_shell;
            ctx.loop.set_driver({[shell](std::function<void()> poll) { shell->run(std::move(poll)); },
                                 [shell] { shell->wake(); }, [shell] { shell->quit(); }});
        }
        return window_shell->open_main_window(vam::shell::main_window_settings(), server->ui_url());
    });
    // Announced once the window exists and every service is set up, so whatever follows the address
    // finds them.
    hooks.after_setup = [&](vam::StartupContext&) { server->announce(); };
    hooks.on_exit = [&](vam::StartupContext&) {
        if (!server) return;
        // The calls made during a restart wait in the listener's queue for the program run again.
        if (restart->asked()) server->hand_listener_over();
        server->begin_exit();
    };
    // Every call read before the exit is answered before its connection closes (that of
    // confirm_app_close among them): one the pages would send again by themselves would otherwise
    // run twice, here and in the program run next. The start-up sequence ends the tools long work
    // waits on between the two waits.
    hooks.settle_calls = [&](vam::StartupContext&) {
        if (server) (void)server->wait_for_answers(kShortCallWait);
    };
    hooks.answer_calls = [&](vam::StartupContext&) {
        if (server) (void)server->wait_for_answers(kEndedWorkWait);
    };
    hooks.after_loop = [&](vam::StartupContext&) {
        if (server) server->stop();
    };
    hooks.build_tray = [&window_shell](vam::StartupContext&) -> vam::Status {
        auto built = window_shell->build_tray();
        if (!built) return vam::err(built.error());
        return {};
    };
    const int code = vam::run_application(argc, argv, std::move(hooks));
    // A task waiting on a tool (a copy may take hours) ends with the tool, so the stop below does
    // not wait for it.
    vam::platform::end_child_processes();
    // No task may run on while the program's static objects are destroyed. A blocking job that
    // outlasts the stop's wait would touch them as they go, so then they stay: the process ends
    // without their destructors, its streams written out first.
    const bool stopped = vam::Runtime::get().stop();
    close_database_connections(stopped);
    // What a restart leaves still running ends with the program's image, as it would at an exit.
    if (auto again = restart->asked(); again && server)
        return run_again_in_place(*again, *server, running_image);
    if (!stopped) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
