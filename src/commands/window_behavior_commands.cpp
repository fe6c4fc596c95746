#include "commands/window_behavior_commands.hpp"

#include "database/settings.hpp"
#include "logging/log.hpp"
#include "platform/process.hpp"
#include "platform/startup_entry.hpp"

namespace vam::commands::window_behavior_commands {

namespace {

constexpr const char* kWindowBehaviorCommandsLog = "commands::window_behavior_commands";

void log_lock_error(const std::string& error) {
    VAM_LOG_ERROR(kWindowBehaviorCommandsLog, "[WINDOW-BEHAVIOR] {}", error);
}

// Reads the group under the lock, logging a failure with `failure_tag`.
[[nodiscard]] awaitable<Result<AppWindowBehaviorSettings>> read_group(Db db, const char* failure_tag) {
    co_return co_await with_db(
        db.ptr,
        [failure_tag](database::Connection& c) -> Result<AppWindowBehaviorSettings> {
            auto s = database::read_window_behavior_settings(c);
            if (!s)
                VAM_LOG_ERROR(kWindowBehaviorCommandsLog, "[WINDOW-BEHAVIOR] {}{}", failure_tag, s.error());
            return s;
        },
        log_lock_error);
}

// Stores the launch flag into the group as it is now.
[[nodiscard]] awaitable<Status> store_launch_flag(Db db, bool enabled) {
    co_return co_await with_db(
        db.ptr,
        [enabled](database::Connection& c) -> Status {
            auto s = database::read_window_behavior_settings(c);
            if (!s) {
                VAM_LOG_ERROR(kWindowBehaviorCommandsLog, "[WINDOW-BEHAVIOR] Failed to get settings: {}",
                              s.error());
                return err(s.error());
            }
            s->launch_on_windows_startup_enabled = enabled;
            auto w = database::write_window_behavior_settings(c, *s);
            if (!w)
                VAM_LOG_ERROR(kWindowBehaviorCommandsLog, "[WINDOW-BEHAVIOR] Failed to save settings: {}",
                              w.error());
            return w;
        },
        log_lock_error);
}

}  // namespace

[[nodiscard]] awaitable<Status> confirm_app_close(ipc::State<MarkerManager> markers,
                                                  ipc::State<shell::WindowShell> shell) {
    VAM_LOG_INFO(kWindowBehaviorCommandsLog, "[WINDOW-BEHAVIOR] Executing confirm_app_close command");
    if (auto r = markers->set_close_control(); !r) {
        VAM_LOG_ERROR(kWindowBehaviorCommandsLog, "[WINDOW-BEHAVIOR] Failed to set close allowed: {}",
                      r.error());
        co_return r;
    }
    if (shell->has_window(shell::kMainWindow)) {
        VAM_LOG_INFO(kWindowBehaviorCommandsLog, "[WINDOW-BEHAVIOR] Closing main window");
        auto closed = co_await blocking([shell] { return shell->close(shell::kMainWindow); });
        if (!closed && !shell->has_window(shell::kMainWindow)) {
            // Another confirmation closed it meanwhile: the application is on its way out.
            VAM_LOG_INFO(kWindowBehaviorCommandsLog,
                         "[WINDOW-BEHAVIOR] Main window already closed, exiting app");
            shell->exit_app(0);
        } else if (!closed) {
            VAM_LOG_ERROR(kWindowBehaviorCommandsLog, "[WINDOW-BEHAVIOR] Failed to close window: {}",
                          closed.error());
            co_return err("Failed to close window: " + closed.error());
        }
    } else {
        VAM_LOG_INFO(kWindowBehaviorCommandsLog, "[WINDOW-BEHAVIOR] Main window not found, exiting app");
        shell->exit_app(0);
    }
    co_return Status{};
}

[[nodiscard]] awaitable<Result<AppWindowBehaviorSettings>> get_app_window_behavior_settings(Db db) {
    VAM_LOG_DEBUG(kWindowBehaviorCommandsLog,
                  "[WINDOW-BEHAVIOR] Executing get_app_window_behavior_settings command");
    auto settings = co_await read_group(db, "Failed to get window behavior settings: ");
    if (!settings) co_return settings;
    // Launch at start-up is as the service manager has it; the stored flag only where it cannot say.
    auto place = platform::startup_unit_place();
    if (place) {
        const auto unit = *place;
        auto enabled = co_await blocking([unit] { return platform::startup_entry_enabled(unit); });
        if (enabled) settings->launch_on_windows_startup_enabled = *enabled;
    }
    co_return settings;
}

[[nodiscard]] awaitable<Status> set_app_window_behavior_settings(Db db, AppWindowBehaviorSettings settings) {
    VAM_LOG_INFO(
        kWindowBehaviorCommandsLog,
        "[WINDOW-BEHAVIOR] Setting window behavior settings - minimize_to_tray: {}, close_to_tray: {}, "
        "launch_on_startup: {}",
        settings.minimize_to_tray, settings.close_to_tray_option, settings.launch_on_windows_startup_enabled);
    co_return co_await with_db(
        db.ptr,
        [settings](database::Connection& c) -> Status {
            auto w = database::write_window_behavior_settings(c, settings);
            if (!w)
                VAM_LOG_ERROR(kWindowBehaviorCommandsLog,
                              "[WINDOW-BEHAVIOR] Failed to set window behavior settings: {}", w.error());
            return w;
        },
        log_lock_error);
}

[[nodiscard]] awaitable<Status> enable_launch_on_startup(Db db) {
    VAM_LOG_INFO(kWindowBehaviorCommandsLog, "[WINDOW-BEHAVIOR] Enabling launch on startup");
    auto current = co_await read_group(db, "Failed to get settings: ");
    if (!current) co_return err(current.error());

    auto exe = platform::current_exe_path();
    if (!exe) co_return err("Failed to get exe path: " + exe.error());
    auto place = platform::startup_unit_place();
    if (!place) co_return err("Failed to create startup entry: " + place.error());
    const auto path = exe.value();
    const auto unit = *place;
    auto created = co_await blocking([unit, path] { return platform::create_startup_entry(unit, path); });
    if (!created) {
        VAM_LOG_ERROR(kWindowBehaviorCommandsLog, "[WINDOW-BEHAVIOR] Creating the startup entry failed: {}",
                      created.error());
        co_return err("Failed to create startup entry: " + created.error());
    }
    VAM_LOG_INFO(kWindowBehaviorCommandsLog,
                 "[WINDOW-BEHAVIOR] Enabled the {} systemd timer {}.timer in {} with exe: {}",
                 unit.system ? "system" : "user", platform::kStartupUnitName, unit.folder.string(),
                 path.string());

    if (auto stored = co_await store_launch_flag(db, true); !stored) {
        // Without the flag the operator would see launch at start-up off while it is on.
        (void)co_await blocking([unit] { return platform::delete_startup_entry(unit); });
        co_return stored;
    }
    VAM_LOG_INFO(kWindowBehaviorCommandsLog, "[WINDOW-BEHAVIOR] Successfully enabled launch on startup");
    co_return Status{};
}

[[nodiscard]] awaitable<Status> disable_launch_on_startup(Db db) {
    VAM_LOG_INFO(kWindowBehaviorCommandsLog, "[WINDOW-BEHAVIOR] Disabling launch on startup");
    auto current = co_await read_group(db, "Failed to get settings: ");
    if (!current) co_return err(current.error());

    auto place = platform::startup_unit_place();
    if (!place) co_return err("Failed to delete startup entry: " + place.error());
    const auto unit = *place;
    auto deleted = co_await blocking([unit] { return platform::delete_startup_entry(unit); });
    if (!deleted) {
        VAM_LOG_ERROR(kWindowBehaviorCommandsLog, "[WINDOW-BEHAVIOR] Failed to delete startup entry: {}",
                      deleted.error());
        co_return err("Failed to delete startup entry: " + deleted.error());
    }
    if (*deleted) VAM_LOG_INFO(kWindowBehaviorCommandsLog, "[WINDOW-BEHAVIOR] Deleted startup entry");

    if (auto stored = co_await store_launch_flag(db, false); !stored) co_return stored;
    VAM_LOG_INFO(kWindowBehaviorCommandsLog, "[WINDOW-BEHAVIOR] Successfully disabled launch on startup");
    co_return Status{};
}

}  // namespace vam::commands::window_behavior_commands
