#pragma once
// The start-up sequence: working directory, logging and log retention, the database file, the
// runtime markers, the HTTP clients and the registry of shared objects, then the main thread's
// event loop.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "database/db_manager.hpp"
#include "ipc/command.hpp"
#include "main/event_loop.hpp"
#include "markers/server_state.hpp"
#include "runtime/app_state.hpp"
#include "runtime/result.hpp"
#include "services/http_client.hpp"

namespace vam {

inline constexpr const char* kDatabasePath = "velkor_ark_manager.db";

// The command line as the application reads it. Other arguments are ignored.
struct StartupOptions {
    bool no_window = false;             // "--no-window": run without the native window
    std::optional<std::uint16_t> port;  // "--port N" or "--port=N": the page server's port (0: any)
    bool is_elevated = false;           // an argument that is exactly "--elevated"
};

// True when any argument, the program path included, is exactly "--elevated".
bool has_elevated_flag(const std::vector<std::string>& args);
// args[0] is the program path. The error names a bad or missing --port value.
Result<StartupOptions> parse_startup_options(const std::vector<std::string>& args);

// What start-up hands to the parts that come up after the registry is filled.
struct StartupContext {
    const StartupOptions& options;
    std::shared_ptr<AppState> state;
    // The registry and the event hub, as commands, services and the page server see them.
    ipc::AppHandle app;
    EventLoop& loop;
    // For the set-up of the background services: the instance the registered copy was made from
    // (they share every marker), a second HTTP client, and the database path.
    MarkerManager markers;
    std::shared_ptr<database::DatabaseManager> db_manager;
    std::shared_ptr<HttpClient> setup_http_client;
    std::string database_path;
};

using StartupHook = std::function<Status(StartupContext&)>;

struct StartupHooks {
    // Builds the application context on a thread with an 8 MiB stack. Its failure is written to
    // the error stream and ends the process with exit code 101.
    StartupHook build_app_context;
    // Run in order on the main thread right before the event loop (the loopback page server, the
    // window shell). A failure is written to the error stream and the error log as "Failed to start
    // <name>: <error>" and ends the process with exit code 1.
    std::vector<std::pair<std::string, StartupHook>> before_loop;
    // Step two of the set-up hook, on the main thread once the loop runs: the tray icon and its
    // menu. Its failure ends the program.
    StartupHook build_tray;
    // On the main thread once the set-up hook has finished: the page server takes commands and the
    // address is printed only then, so that no call meets a service still being set up.
    std::function<void(StartupContext&)> after_setup;
    // Run once when the exit begins, on the main thread before the loop stops (the page server
    // stops taking calls there).
    std::function<void(StartupContext&)> on_exit;
    // Run once the loop has ended, before anything is cut: the calls in progress that end by
    // themselves within a moment do.
    std::function<void(StartupContext&)> settle_calls;
    // Run once the end has let the long work reach its outcome or cut it and recorded what it cut,
    // before the services stop: the calls still in progress end with that work and are answered.
    std::function<void(StartupContext&)> answer_calls;
    // Run after the loop has ended and before the loop and the registry go (the page server's last
    // replies, then its stop).
    std::function<void(StartupContext&)> after_loop;
};

// Runs the whole start-up sequence and the event loop; returns the process exit code.
int run_application(int argc, char** argv, StartupHooks hooks = {});

}  // namespace vam
