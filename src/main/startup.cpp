#include "main/startup.hpp"

#include <charconv>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iomanip>
#include <sstream>

#include "commands/updater_commands/install.hpp"
#include "database/closing.hpp"
#include "database/db_conn.hpp"
#include "database/db_manager.hpp"
#include "database/schema.hpp"
#include "ipc/events.hpp"
#include "logging/log.hpp"
#include "logging/logging.hpp"
#include "main/close_control.hpp"
#include "main/setup_app.hpp"
#include "main/window_events.hpp"
#include "platform/child_process.hpp"
#include "platform/instance_guard.hpp"
#include "platform/memory.hpp"
#include "platform/process.hpp"
#include "platform/thread.hpp"
#include "runtime/app_info.hpp"
#include "services/local_bridge_client.hpp"
#include "services/long_work.hpp"
#include "shell/instance_messages.hpp"
#include "utils/console.hpp"
#include "utils/siphash.hpp"

namespace vam {

namespace {

constexpr std::uint32_t kLogRetentionDays = 30;
constexpr std::chrono::milliseconds kElevatedGuardWait{5000};
// How long a start waits for an instance that no longer answers, being on its way out.
constexpr std::chrono::milliseconds kEndingInstanceWait{30000};
constexpr std::size_t kSeparateBlockBytes = 1024 * 1024;
// How long the end lets the long work under way reach its outcome, and then what it cut stop.
constexpr std::chrono::milliseconds kWorkFinishWait{4000};
constexpr std::chrono::milliseconds kWorkStopWait{1000};

// The start-up log lines of main itself carry the bare root target.
constexpr const char* kMain = "";

Result<std::uint16_t> parse_port(const std::string& text) {
    unsigned value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value > 65535)
        return err("Invalid value for --port: \"" + text + "\" (expected a port number from 0 to 65535)");
    return static_cast<std::uint16_t>(value);
}

// The process works in the executable's folder, so the database and the logs lie beside it
// whatever folder it was started from. Returns why that failed, to be logged once logging runs.
std::optional<std::string> enter_executable_folder() {
    auto exe = platform::current_exe_path();
    if (!exe) return "the executable's path is unknown: " + exe.error();
    const auto folder = exe.value().parent_path();
    if (folder.empty()) return "the executable's path " + exe.value().string() + " has no parent folder";
    auto changed = platform::set_current_dir(folder);
    if (!changed) return "cannot enter " + folder.string() + ": " + changed.error();
    return std::nullopt;
}

// The guard's name: one per installation folder, since each folder has a database of its own.
std::string instance_guard_name() {
    std::error_code ec;
    auto folder = std::filesystem::current_path(ec);
    auto canonical = std::filesystem::weakly_canonical(folder, ec);
    std::ostringstream name;
    name << "velkor-ark-manager-" << std::hex << std::setw(16) << std::setfill('0')
         << siphash24((ec ? folder : canonical).string());
    return name.str();
}

}  // namespace

bool has_elevated_flag(const std::vector<std::string>& args) {
    for (const auto& a : args)
        if (a == "--elevated") return true;
    return false;
}

Result<StartupOptions> parse_startup_options(const std::vector<std::string>& args) {
    StartupOptions o;
    o.is_elevated = has_elevated_flag(args);
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--no-window") {
            o.no_window = true;
        } else if (a == "--port") {
            if (i + 1 >= args.size()) return err("Missing value for --port");
            VAM_TRY(o.port, parse_port(args[++i]));
        } else if (a.rfind("--port=", 0) == 0) {
            VAM_TRY(o.port, parse_port(a.substr(7)));
        }
    }
    return o;
}

namespace {

// Logging first, so that everything after it is recorded; then the note of a folder that could not
// be entered, and the removal of old log files.
void start_logging(const std::optional<std::string>& folder_problem) {
    if (auto r = logging::init_logging(); !r) {
        std::fprintf(stderr, "Failed to initialize logging system: %s\n", r.error().c_str());
    }
    if (folder_problem) {
        std::error_code ec;
        VAM_LOG_WARN(kMain, "Working in {} because the executable's folder could not be used: {}",
                     std::filesystem::current_path(ec).string(), *folder_problem);
    }
}

void remove_old_logs() {
    if (auto r = logging::cleanup_old_logs(kLogRetentionDays); !r) {
        VAM_LOG_WARN(kMain, "Failed to cleanup old log files: {}", r.error());
    }
}

// The database file with every table; none when it cannot be opened, which ends the run.
std::shared_ptr<DbConn> open_database() {
    auto database = database::init_database(kDatabasePath);
    if (!database) {
        std::fprintf(stderr, "FATAL ERROR: Failed to initialize database at %s: %s\n", kDatabasePath,
                     database.error().c_str());
        std::fflush(stderr);
        VAM_LOG_ERROR(kMain, "FATAL ERROR: Failed to initialize database at {}: {}", kDatabasePath,
                      database.error());
        return nullptr;
    }
    VAM_LOG_INFO(kMain, "Database initialized at: {}", kDatabasePath);
    auto shared = std::make_shared<DbConn>(std::move(database).value());
    database::close_under_lock_at_exit(shared);
    return shared;
}

// The database manager; a failed first attempt is tried once more at once.
std::shared_ptr<database::DatabaseManager> open_database_manager() {
    auto manager = database::DatabaseManager::create(kDatabasePath);
    if (manager) {
        VAM_LOG_INFO(kMain, "DatabaseManager initialized with WAL mode");
    } else {
        VAM_LOG_WARN(kMain, "Failed to initialize DatabaseManager: {}. Using legacy DbConn only.",
                     manager.error());
        manager = database::DatabaseManager::create(kDatabasePath);
        if (!manager) fatal("DatabaseManager should initialize: " + manager.error());
    }
    return std::move(manager).value();
}

// Objects that commands ask for by type. A type registered twice ends the program.
std::shared_ptr<AppState> register_shared_objects(std::shared_ptr<DbConn> db,
                                                  std::shared_ptr<database::DatabaseManager> db_manager,
                                                  const MarkerManager& markers,
                                                  std::shared_ptr<HttpClient> http_client) {
    auto state = std::make_shared<AppState>();
    state->manage(std::move(db));
    state->manage(std::move(db_manager));
    state->manage(std::make_shared<CloseControl>());
    state->manage(std::make_shared<MarkerManager>(markers));
    state->manage(std::move(http_client));
    state->manage(std::make_shared<HeartbeatTracker>());
    state->manage(std::make_shared<LongWorkRegistry>());
    return state;
}

// What a second start tells its user, from the running instance's answer to its focus request.
std::string second_start_notice(const std::string& answer) {
    const std::string headless = shell::InstanceMessages::kHeadlessAnswer;
    if (answer.starts_with(headless))
        return std::string(kAppName) + " is already running headless, without a window; its pages are at " +
               answer.substr(headless.size());
    if (answer == shell::InstanceMessages::kStartingAnswer)
        return std::string(kAppName) + " is already running and still starting.";
    return std::string(kAppName) + " is already running; its window was brought forward.";
}

// The single-instance guard. An elevated start is made by an instance that exits about half a
// second after it, so it waits for that instance to let go of the guard; one that still finds it
// held is refused like any other start, so two instances never share the database. False when
// another instance runs (it was asked to show itself); the guard, when taken, goes to `guard`.
bool take_instance_guard(StartupContext& context, std::unique_ptr<platform::InstanceGuard>& guard) {
    const StartupOptions& options = context.options;
    std::chrono::milliseconds wait{0};
    if (options.is_elevated) {
        print_line_out(
            "Starting elevated instance: waiting up to " +
            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kElevatedGuardWait).count()) +
            " s for the instance that asked for it to exit; refused if it does not");
        wait = kElevatedGuardWait;
    }
    auto folder = platform::private_runtime_folder();
    if (!folder) {
        print_line_err("Single instance check unavailable: " + folder.error());
        return true;
    }
    const std::string name = instance_guard_name();
    // The registry holds the messages object, so its callback holds the registry weakly: a strong
    // handle would keep both alive for ever once start-up has returned.
    std::weak_ptr<AppState> state_ref = context.app.state;
    std::weak_ptr<ipc::EventHub> events_ref = context.app.events;
    EventLoop& loop = context.loop;
    auto messages = std::make_shared<shell::InstanceMessages>([state_ref, events_ref, &loop] {
        ipc::AppHandle app{state_ref.lock(), events_ref.lock()};
        if (app.state && app.events) loop.post([app] { on_second_instance(app); });
    });
    context.state->manage(messages);
    // The instance that asked for this start ends once it hears of it.
    if (options.is_elevated)
        (void)platform::InstanceGuard::notify(*folder, name, shell::InstanceMessages::kMakeWay,
                                              std::chrono::seconds(1));
    auto taken = platform::InstanceGuard::acquire(
        *folder, name, [messages](const std::string& message) { return messages->received(message); }, wait);
    if (!taken) {
        print_line_err("Single instance check unavailable: " + taken.error());
        return true;
    }
    if (!*taken) {
        auto told = platform::InstanceGuard::notify(*folder, name, shell::InstanceMessages::kFocus,
                                                    std::chrono::seconds(10));
        if (!told) {
            // An instance that is ending closes its socket before it lets go of the lock: wait for
            // the lock a while and take over, rather than leave the operator with no instance.
            auto freed = platform::InstanceGuard::acquire(
                *folder, name, [messages](const std::string& message) { return messages->received(message); },
                kEndingInstanceWait);
            if (freed && *freed) {
                guard = std::move(freed).value();
                return true;
            }
            print_line_err("Another instance is running, but " + told.error());
        } else {
            print_line_out(second_start_notice(*told));
        }
        VAM_LOG_INFO(kMain, "Another instance is running; it was asked to show itself");
        return false;
    }
    guard = std::move(taken).value();
    return true;
}

// The application context, on a thread with a large stack.
Status build_app_context_on_large_stack(const StartupHook& build, StartupContext& context) {
    if (!build) return {};
    Status built;
    auto thread = platform::StackThread::start(platform::kLargeStackBytes, [&] {
        try {
            built = build(context);
        } catch (const std::exception& e) {
            built = err(e.what());
        }
    });
    if (!thread) fatal("unable to create thread with 8MiB stack");
    thread.value().join();
    return built;
}

// The hooks that must succeed before the loop runs; false after the first that fails.
bool run_before_loop_hooks(std::vector<std::pair<std::string, StartupHook>>& hooks, StartupContext& context) {
    for (auto& [name, hook] : hooks) {
        if (auto r = hook(context); !r) {
            std::fprintf(stderr, "Failed to start %s: %s\n", name.c_str(), r.error().c_str());
            std::fflush(stderr);
            VAM_LOG_ERROR(kMain, "Failed to start {}: {}", name, r.error());
            return false;
        }
    }
    return true;
}

// The set-up hook, once the loop runs, then what waits for it to finish.
void post_setup_hook(StartupContext& context, StartupHook build_tray,
                     std::function<void(StartupContext&)> after_setup) {
    context.loop.post([&context, build_tray = std::move(build_tray), after_setup = std::move(after_setup)] {
        SetupContext setup{context.app, context.db_manager, context.markers, context.setup_http_client,
                           context.database_path};
        std::function<Status()> tray;
        if (build_tray) tray = [&] { return build_tray(context); };
        setup_app(setup, tray);
        if (after_setup) after_setup(context);
    });
}

}  // namespace

int run_application(int argc, char** argv, StartupHooks hooks) {
    auto parsed = parse_startup_options(std::vector<std::string>(argv, argv + argc));
    if (!parsed) {
        std::fprintf(stderr, "%s\n", parsed.error().c_str());
        return 2;
    }
    const StartupOptions options = parsed.value();
    // Large request bodies are mapped on their own, so that their memory goes back once they are done.
    platform::map_large_blocks_apart(kSeparateBlockBytes);

    // Installed first so that a stop signal during start-up still ends the run normally.
    EventLoop loop;

    const auto folder_problem = enter_executable_folder();
    start_logging(folder_problem);
    remove_old_logs();

    auto db = open_database();
    if (!db) return 1;
    auto db_manager = open_database_manager();
    // "--elevated" was read with the other options above.
    MarkerManager markers;
    // The registered HTTP client, then the one for the set-up of the services.
    auto http_client = std::make_shared<HttpClient>();
    auto setup_http_client = std::make_shared<HttpClient>();
    auto state = register_shared_objects(std::move(db), db_manager, markers, std::move(http_client));

    StartupContext context{options, state,      ipc::make_app_handle(state), loop,
                           markers, db_manager, setup_http_client,           kDatabasePath};

    std::unique_ptr<platform::InstanceGuard> guard;
    if (!take_instance_guard(context, guard)) return 0;
    // The files an update replaced ran in the instance before this one, which holds the guard no more.
    commands::updater_commands::remove_files_replaced_by_update();

    if (auto built = build_app_context_on_large_stack(hooks.build_app_context, context); !built) {
        std::fprintf(stderr, "Failed to create the application context: %s\n", built.error().c_str());
        return 101;
    }
    if (!run_before_loop_hooks(hooks.before_loop, context)) return 1;
    // First: no start still waiting for its moment runs, and held test work goes on.
    loop.on_exit([&context] { long_work_handle(context.app)->begin_end(); });
    if (hooks.on_exit) loop.on_exit([&context, on_exit = std::move(hooks.on_exit)] { on_exit(context); });
    post_setup_hook(context, std::move(hooks.build_tray), std::move(hooks.after_setup));

    // The event loop owns the main thread until the application ends.
    const int code = loop.run();
    // The calls in progress that end by themselves within a moment do; then the tools the long work
    // runs end with the program, which cuts the work that waits on them, and the rest may still reach
    // its outcome. What has not by then is cut and recorded (the next start shows it on the cards),
    // and every call the page server took is answered before the services stop.
    const auto ending = std::chrono::steady_clock::now();
    long_work_handle(context.app)->begin_end();
    if (hooks.settle_calls) hooks.settle_calls(context);
    // Said first: work whose tool dies at once must find its end recorded as the end's doing.
    long_work_handle(context.app)->ending_tools();
    platform::end_child_processes();
    end_long_work(context.app, ending + kWorkFinishWait, ending + kWorkFinishWait + kWorkStopWait);
    if (hooks.answer_calls) hooks.answer_calls(context);
    stop_app_services(context.app);
    // The next instance may start at once: what remains of this one takes no calls.
    guard.reset();
    if (hooks.after_loop) hooks.after_loop(context);
    spdlog::default_logger_raw()->flush();
    return code;
}

}  // namespace vam
