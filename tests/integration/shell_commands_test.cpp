// The shell's own commands through the router, on a real database file and the window shell
// without a display: window behaviour settings, launch at start-up (with the systemctl stand-in), the
// clipboard and the context shortcuts.
#include <gtest/gtest.h>

#include <future>
#include <mutex>

#include "../support/command_harness.hpp"
#include "../support/temp_dir.hpp"
#include "database/db_conn.hpp"
#include "database/rcon_game_logs.hpp"
#include "database/schema.hpp"
#include "ipc/events.hpp"
#include "ipc/router.hpp"
#include "main/command_table.hpp"
#include "markers/server_state.hpp"
#include "platform/environment.hpp"
#include "platform/process.hpp"
#include "platform/startup_entry.hpp"
#include "services/log_cleanup_service.hpp"
#include "shell/app_context.hpp"
#include "shell/window_shell.hpp"
#include "utils/time.hpp"

namespace vam {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;

class ShellCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        auto conn = database::init_database((dir / "velkor_ark_manager.db").string());
        ASSERT_TRUE(conn.ok()) << conn.error();
        // The fixture and the application state share this one connection, so a test can add rows
        // or poison the lock that the commands then meet.
        db = std::make_shared<DbConn>(std::move(conn).value());
        app = ipc::make_app_handle(std::make_shared<AppState>());
        app.state->manage(db);
        app.state->manage(std::make_shared<MarkerManager>());
        shell::ShellCallbacks cb;
        // An exit request is only noted down, so the test process lives on and can compare the
        // codes.
        cb.exit = [this](int code) { exits.push_back(code); };
        window = shell::make_headless_shell(cb);
        app.state->manage<shell::WindowShell>(window);
        ASSERT_TRUE(shell::build_application_context().ok());
        // The tests for closing and reloading need an open main window; without it, both commands
        // take their other path.
        ASSERT_TRUE(window->open_main_window(shell::main_window_settings(), "http://127.0.0.1:1/").ok());
        ASSERT_TRUE(platform::set_env("XDG_CONFIG_HOME", (dir / "config").string()).ok());
        // systemctl is the stand-in, over the test's own unit folder.
        path_before = platform::get_env("PATH").value_or("/usr/bin:/bin");
        ASSERT_TRUE(platform::set_env("PATH", std::string(VAM_FAKES_DIR) + ":" + path_before).ok());
        // The folder is named but not created, so a test can take its absence as proof that no
        // unit was written.
        ASSERT_TRUE(platform::set_env(platform::kStartupUnitFolderVariable, (dir / "units").string()).ok());
    }
    // The environment belongs to the whole process, so a value left behind would reach the next
    // test in the same run.
    void TearDown() override {
        (void)platform::set_env("PATH", path_before);
        (void)platform::unset_env(platform::kStartupUnitFolderVariable);
        (void)platform::unset_env("VAM_FAKE_SYSTEMCTL_LOG");
    }

    // "ok <body>" or "error <body>".
    std::string call(const std::string& command, const std::string& args = "{}") {
        // `args` has to be valid JSON, because the parse result is unwrapped without a check.
        auto r = testing::CommandHarness(app).reply(command, json_parse_value(args).value());
        // An empty reply means that no command took the name. It has a text of its own, so a
        // misspelled command can't pass for a refusal.
        if (!r) return "not found";
        // The body is JSON text, so strings keep their quotes: an empty clipboard text reads `ok
        // ""`, while a command without a result reads `ok null`.
        return (r->ok ? "ok " : "error ") + r->body;
    }

    // Declared first and so destroyed last: the fixture lets go of its connection and shell before
    // the folder object ends.
    TempDir dir{"shellcmd"};
    std::shared_ptr<DbConn> db;
    ipc::AppHandle app;
    std::shared_ptr<shell::WindowShell> window;
    std::vector<int> exits;
    std::string path_before;
};

// The replies are compared as whole strings, so key names, key order and defaults are all fixed
// here.
TEST_F(ShellCommands, WindowBehaviourSettingsRoundTripAllElevenKeys) {
    EXPECT_EQ(
        call("get_app_window_behavior_settings"),
        R"(ok {"minimize_to_tray":false,"close_to_tray_option":false,"auto_start_servers_enabled":false,)"
        R"("auto_start_excluded_profiles":[],"launch_on_windows_startup_enabled":false,)"
        R"("opt_in_beta_updates":false,"show_admin_badge":true,"show_eos_badge":true,)"
        R"("show_steamcmd_badge":true,"show_plugin_update_badge":true,"show_player_count_badge":false})");
    // Each of the eleven values differs from its default above, so a key that is lost on writing
    // shows up as its old value.
    const std::string flipped =
        R"({"minimize_to_tray":true,"close_to_tray_option":true,"auto_start_servers_enabled":true,)"
        R"("auto_start_excluded_profiles":["a","b"],"launch_on_windows_startup_enabled":true,)"
        R"("opt_in_beta_updates":true,"show_admin_badge":false,"show_eos_badge":false,)"
        R"("show_steamcmd_badge":false,"show_plugin_update_badge":false,"show_player_count_badge":true})";
    EXPECT_EQ(call("set_app_window_behavior_settings", R"({"settings":)" + flipped + "}"), "ok null");
    // Storing the launch flag makes no unit, and systemd's answer is what the pages get.
    std::string as_systemd_has_it = flipped;
    const std::string on = R"("launch_on_windows_startup_enabled":true)";
    // The search text includes the key, so only this flag changes among the many that are true. If
    // the key were absent, `find` would give npos and `replace` would throw.
    as_systemd_has_it.replace(as_systemd_has_it.find(on), on.size(),
                              R"("launch_on_windows_startup_enabled":false)");
    EXPECT_EQ(call("get_app_window_behavior_settings"), "ok " + as_systemd_has_it);
    EXPECT_FALSE(fs::exists(dir / "units"));

    // A group with a key missing is refused whole.
    EXPECT_EQ(call("set_app_window_behavior_settings", R"({"settings":{"minimize_to_tray":false}})")
                  .rfind("error ", 0),
              0u);
    // The refused group held a valid `minimize_to_tray` of false, yet the stored true is still
    // there: nothing is taken over from a partial group.
    EXPECT_EQ(call("get_app_window_behavior_settings"), "ok " + as_systemd_has_it);
}

// The expected outcome depends on the account that runs the test. An account without lingering
// checks the refusal and returns early; root or a lingering account goes through install,
// switch-off, removal and the failures.
TEST_F(ShellCommands, LaunchAtStartUpInstallsTheTimerAndReadsItsStateFromSystemd) {
    // The units go to the test's folder: the system manager's under root, else the account's own
    // manager's, which starts at boot only when the account's lingering is on.
    const fs::path units = dir / "units";
    const fs::path service = units / "velkor-ark-manager.service";
    const fs::path timer = units / "velkor-ark-manager.timer";
    const fs::path calls = dir / "systemctl.log";
    ASSERT_TRUE(platform::set_env(platform::kStartupUnitFolderVariable, units.string()).ok());
    ASSERT_TRUE(platform::set_env("VAM_FAKE_SYSTEMCTL_LOG", calls.string()).ok());
    // Asks through the same command as the pages instead of reading the database. Any reply
    // without the true flag counts as off, an error included.
    auto flag = [&] {
        const std::string all = call("get_app_window_behavior_settings");
        return all.find(R"("launch_on_windows_startup_enabled":true)") != std::string::npos;
    };
    const auto place = platform::startup_unit_place();
    ASSERT_TRUE(place.ok()) << place.error();
    // Lingering shows as an entry with the account's name in the linger folder. It matters only
    // for the account's own manager, not for the system's.
    if (!place->system && !fs::exists(place->linger_folder / place->user)) {
        // Without lingering the account is told what to switch on, and nothing is written.
        EXPECT_EQ(
            call("enable_launch_on_startup"),
            "error \"Failed to create startup entry: the start at boot is a systemd service of the user " +
                place->user +
                ", which starts before anyone logs in only with lingering on: run \\\"loginctl "
                "enable-linger " +
                place->user + "\\\" (with sudo if it is refused), then switch launch at start-up on again\"");
        EXPECT_FALSE(fs::exists(units));
        EXPECT_FALSE(fs::exists(calls));
        EXPECT_FALSE(flag());
        // Switching off succeeds even though nothing was ever installed.
        EXPECT_EQ(call("disable_launch_on_startup"), "ok null");
        return;
    }
    // Each logged call to the account's own manager starts with this argument, as in `--user`,
    // tab, `daemon-reload`; calls to the system manager have no prefix.
    const std::string manager = place->system ? "" : "--user\t";
    EXPECT_EQ(call("enable_launch_on_startup"), "ok null");
    const std::string exe = platform::current_exe_path().value().string();
    const std::string unit = read_file(service);
    // The line breaks on both sides make the whole line count, and the quotes keep a program path
    // with blanks in one piece. The path is that of the running test program.
    EXPECT_NE(unit.find("\nExecStart=\"" + exe + "\" --no-window --launched-by-autostart\n"),
              std::string::npos)
        << unit;
    // With this mode systemd ends only the main process when the service stops and leaves the
    // unit's other processes running.
    EXPECT_NE(unit.find("\nKillMode=process\n"), std::string::npos) << unit;
    const std::string timing = read_file(timer);
    // OnBootSec counts from the boot of the machine, OnStartupSec from the start of the manager,
    // which is the one that suits an account's own manager.
    EXPECT_NE(
        timing.find(std::string("\n[Timer]\n") + (place->system ? "OnBootSec" : "OnStartupSec") + "=30s\n"),
        std::string::npos)
        << timing;
    EXPECT_NE(timing.find("\n[Install]\nWantedBy=timers.target\n"), std::string::npos) << timing;
    // The whole log is compared, so an extra call or another order fails too. It has to be read
    // before the later steps add their calls.
    EXPECT_EQ(read_file(calls), manager + "daemon-reload\n" + manager + "enable\tvelkor-ark-manager.timer\n");
    EXPECT_TRUE(flag());

    // Switched off by hand: the pages see what systemd has, whatever was stored.
    fs::remove(units / "timers.target.wants" / "velkor-ark-manager.timer");
    // Both unit files are still in place; the missing link under `timers.target.wants` alone turns
    // the answer to off.
    EXPECT_FALSE(flag());
    EXPECT_EQ(call("enable_launch_on_startup"), "ok null");
    EXPECT_TRUE(flag());

    EXPECT_EQ(call("disable_launch_on_startup"), "ok null");
    // Switching off removes the unit files as well as the link, so a later switch-on starts from
    // nothing.
    EXPECT_FALSE(fs::exists(service) || fs::exists(timer));
    EXPECT_FALSE(fs::exists(units / "timers.target.wants" / "velkor-ark-manager.timer"));
    EXPECT_FALSE(flag());
    EXPECT_EQ(call("disable_launch_on_startup"), "ok null");

    // A refusal of systemd takes back the files it was given, and the stored flag stays off.
    ASSERT_TRUE(
        platform::set_env("VAM_FAKE_SYSTEMCTL_REFUSE", "Failed to connect to bus: No medium found").ok());
    EXPECT_EQ(call("enable_launch_on_startup"),
              R"(error "Failed to create startup entry: systemctl enable velkor-ark-manager.timer failed: )"
              R"(Failed to connect to bus: No medium found")");
    // TearDown doesn't clear this variable, so the test does it before the next case, which has to
    // fail for a different reason.
    ASSERT_TRUE(platform::unset_env("VAM_FAKE_SYSTEMCTL_REFUSE").ok());
    EXPECT_FALSE(fs::exists(service) || fs::exists(timer));
    EXPECT_FALSE(flag());

    // A folder that cannot be made is refused the same way.
    testing::write_file(dir / "blocker", "");
    // `blocker` is an ordinary file, so no folder can be made below it, not even by root, whom
    // missing permissions would not stop.
    ASSERT_TRUE(
        platform::set_env(platform::kStartupUnitFolderVariable, (dir / "blocker" / "units").string()).ok());
    const std::string refused = call("enable_launch_on_startup");
    EXPECT_EQ(refused.rfind("error \"Failed to create startup entry: cannot create ", 0), 0u) << refused;
    ASSERT_TRUE(platform::set_env(platform::kStartupUnitFolderVariable, units.string()).ok());

    // This comes last because the steps above store and read their settings through the same
    // connection.
    db->poison_for_test();
    EXPECT_EQ(call("enable_launch_on_startup"),
              R"(error "Database lock error: poisoned lock: another task failed inside")");
}

TEST_F(ShellCommands, ClipboardWritesAndReadsPlainText) {
    // A clipboard that was never written is an error, unlike one holding an empty text, which is
    // read back as `""` further down.
    EXPECT_EQ(call("clipboard_manager_custom", R"({"command":"read-text"})"),
              R"(error "Failed to read clipboard: the clipboard holds no text")");
    EXPECT_EQ(call("clipboard_manager_custom", R"({"command":"write-text"})"),
              R"(error "No text provided to write to clipboard")");
    // A null text is treated like a missing one, while an empty string counts as text.
    EXPECT_EQ(call("clipboard_manager_custom", R"({"command":"write-text","text":null})"),
              R"(error "No text provided to write to clipboard")");
    EXPECT_EQ(call("clipboard_manager_custom", R"({"command":"write-text","text":"ä€ x"})"),
              R"(ok "Text written to clipboard")");
    EXPECT_EQ(call("clipboard_manager_custom", R"({"command":"read-text","text":"ignored"})"),
              R"(ok "ä€ x")");
    EXPECT_EQ(call("clipboard_manager_custom", R"({"command":"write-text","text":""})"),
              R"(ok "Text written to clipboard")");
    EXPECT_EQ(call("clipboard_manager_custom", R"({"command":"read-text"})"), R"(ok "")");
    // Command names are matched with their case.
    EXPECT_EQ(call("clipboard_manager_custom", R"({"command":"Read-Text"})"),
              R"(error "Invalid clipboard command")");
}

TEST_F(ShellCommands, ContextShortcuts) {
    const struct {
        const char* args;
        const char* reply;
    } cases[] = {
        {R"({"shortcut":"Ctrl+C"})", "ok null"},
        {R"({"shortcut":"Cmd+X","targetElement":"input"})", "ok null"},
        {R"({"shortcut":"Ctrl+V","targetElement":null})", "ok null"},
        {R"({"shortcut":"ctrl+c"})", R"(error "Unknown shortcut: ctrl+c")"},
        {R"({"shortcut":"F12"})", R"(error "Unknown shortcut: F12")"},
    };
    for (const auto& c : cases) EXPECT_EQ(call("handle_context_shortcut", c.args), c.reply) << c.args;
    // The accepted shortcuts are acknowledged without running a script in the window. This must be
    // checked before F5, which leaves one behind.
    EXPECT_FALSE(window->last_script(shell::kMainWindow));

    EXPECT_EQ(call("handle_context_shortcut", R"({"shortcut":"F5"})"), "ok null");
    EXPECT_EQ(window->last_script(shell::kMainWindow), "window.location.reload();");
}

TEST_F(ShellCommands, ConfirmingReleasesTheGateAndClosesTheWindow) {
    EXPECT_EQ(call("confirm_app_close"), "ok null");
    EXPECT_TRUE(MarkerManager::read_flag(app.state->get<MarkerManager>()->close_control));
    EXPECT_FALSE(window->has_window(shell::kMainWindow));
    // Closing the only window leads to exactly one exit request, with code 0.
    EXPECT_EQ(exits, std::vector<int>{0});
    // Without the window the application is asked to exit directly.
    EXPECT_EQ(call("confirm_app_close"), "ok null");
    // The second 0 comes from the direct request, as no window was left to close.
    EXPECT_EQ(exits, (std::vector<int>{0, 0}));
    // Refreshing without the window is no failure.
    EXPECT_EQ(call("handle_context_shortcut", R"({"shortcut":"F5"})"), "ok null");
}

TEST_F(ShellCommands, LogCleanupCommandsStartStopAndCleanOnDemand) {
    auto markers = app.state->get<MarkerManager>();
    auto service = std::make_shared<LogCleanupService>(db, app, *markers);
    // The service's own first pass is put off beyond the end of the test, so the rows are left for
    // the manual runs to count. It is set before anything starts the service.
    service->first_cleanup_delay = std::chrono::hours(1);
    app.state->manage(service);
    std::vector<std::string> events;
    std::mutex m;
    for (const char* name :
         {"log_cleanup_completed", "log_cleanup_service_started", "log_cleanup_service_stopped"})
        app.events->listen(name, [&, name](const std::string& payload) {
            // The lock covers listeners that are called on another thread. The test itself takes
            // it only after its last command, so no listener is kept waiting.
            std::lock_guard l(m);
            events.push_back(std::string(name) + " " + payload);
        });

    // 0 and 366 lie just outside the range. Both requests ask for `enabled`, yet the service is
    // still off afterwards, so a refused setting starts nothing.
    EXPECT_EQ(call("set_log_cleanup_settings", R"({"enabled":true,"retentionDays":0})"),
              R"(error "Retention days must be between 1 and 365")");
    EXPECT_EQ(call("set_log_cleanup_settings", R"({"enabled":true,"retentionDays":366})"),
              R"(error "Retention days must be between 1 and 365")");
    EXPECT_EQ(call("get_log_cleanup_service_status"), "ok false");
    EXPECT_EQ(call("stop_log_cleanup_service"), R"(error "Log cleanup service is not running")");

    EXPECT_EQ(call("set_log_cleanup_settings", R"({"enabled":true,"retentionDays":7})"), "ok null");
    EXPECT_EQ(call("get_log_cleanup_service_status"), "ok true");
    EXPECT_EQ(call("start_log_cleanup_service"), R"(error "Log cleanup service is already running")");
    // A change while it runs restarts it.
    EXPECT_EQ(call("set_log_cleanup_settings", R"({"enabled":true,"retentionDays":10})"), "ok null");
    EXPECT_EQ(call("get_log_cleanup_service_status"), "ok true");

    {
        // The block ends the guard before the cleanup command needs the same connection.
        auto g = db->lock();
        // The rows name a profile `p` that this test never creates, which enforced foreign keys
        // could refuse.
        ASSERT_TRUE((*g)->execute_batch("PRAGMA foreign_keys = OFF").ok());
        const std::int64_t now = unix_seconds_now();
        // With 10 days kept, the limit is 864000 seconds. The old row is 11 * 86400 = 950400
        // seconds old and goes; the new one has age 0 and stays.
        ASSERT_TRUE(
            database::insert_rcon_game_log(**g, "p", "old", "game_log", "GetGameLog", now - 11 * 86400).ok());
        ASSERT_TRUE(database::insert_rcon_game_log(**g, "p", "new", "game_log", "GetGameLog", now).ok());
    }
    EXPECT_EQ(call("run_manual_log_cleanup"), "ok 1");
    EXPECT_EQ(call("run_manual_log_cleanup"), "ok 0");

    // Storing the setting as off also stops the running service, and a later start is refused
    // because of the stored setting.
    EXPECT_EQ(call("set_log_cleanup_settings", R"({"enabled":false,"retentionDays":10})"), "ok null");
    EXPECT_EQ(call("get_log_cleanup_service_status"), "ok false");
    EXPECT_EQ(call("start_log_cleanup_service"), R"(error "Log cleanup is disabled")");
    std::lock_guard l(m);
    // The stop and start in the middle are the restart from 7 to 10 days. The second manual run
    // cleaned 0 rows and sent no event, and neither did the refused calls.
    EXPECT_EQ(events,
              (std::vector<std::string>{"log_cleanup_service_started {}", "log_cleanup_service_stopped {}",
                                        "log_cleanup_service_started {}",
                                        R"(log_cleanup_completed {"cleaned_count":1,"retention_days":10})",
                                        "log_cleanup_service_stopped {}"}));
}

}  // namespace
}  // namespace vam
