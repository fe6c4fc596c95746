/*
 * Installs the server in fixed stages: SteamCMD downloads it into the shared cache, the cache is
 * stamped and copied to the installation folder, SteamCMD validates that folder, and a start
 * script is made if there is none. run_installation drives the stages and stops at the first one
 * that returns an error. Both SteamCMD stages go through run_app_update, which hands stdout lines
 * to a callback that turns them into log and progress events. Two locks order the work between
 * installations: the cache lock covers download, stamp and copy, while a SteamCMD turn is taken
 * separately for each SteamCMD run.
 */
#include "commands/steamcmd_commands/install.hpp"

#include <fmt/format.h>

#include <charconv>
#include <filesystem>
#include <fstream>

#include "commands/run_cmd_commands/support.hpp"
#include "commands/steamcmd_commands.hpp"
#include "commands/steamcmd_commands/robocopy_progress.hpp"
#include "database/profiles.hpp"
#include "logging/log.hpp"
#include "model/error_text.hpp"
#include "platform/os_error.hpp"
#include "services/steamcmd_runs.hpp"
#include "utils/console.hpp"
#include "utils/install_paths.hpp"
#include "utils/time.hpp"

namespace vam::commands::steamcmd_commands {

namespace fs = std::filesystem;

namespace {

bool install_contains(std::string_view text, std::string_view what) {
    return text.find(what) != std::string_view::npos;
}

// 32-bit decimal text, whole: an optional "+", digits, a point, an exponent, or inf and nan.
std::optional<float> parse_f32(std::string_view s) {
    s = trim_whitespace(s);
    // from_chars does not accept a leading plus, so it is taken off here.
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    float v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The end check refuses trailing text: "45.2" parses, "45.2%" does not. A number out of
    // float's range is refused through ec.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<float> after_progress_word(std::string_view line) {
    const auto at = line.find("progress: ");
    if (at == std::string_view::npos) return std::nullopt;
    // 10 is the length of "progress: ", its trailing space included. The number must be followed
    // by another space: "progress: 45.23 (1 / 2)" gives 45.23, while a line that ends right after
    // the number gives nothing.
    const auto rest = line.substr(at + 10);
    const auto space = rest.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    return parse_f32(rest.substr(0, space));
}

// SteamCMD may group digits, and parse_f32 would stop at the comma and refuse the whole text.
// "1,234,567" becomes "1234567".
std::string without_commas(std::string_view s) {
    std::string out;
    for (char c : s)
        if (c != ',') out.push_back(c);
    return out;
}

std::string fixed(float p, int decimals) {
    // The inner braces take the precision from the second argument: fixed(45.26f, 1) gives "45.3".
    return fmt::format("{:.{}f}", p, decimals);
}

bool install_path_exists(const fs::path& p) {
    std::error_code ec;
    // The error_code form keeps a failed lookup from throwing, and a link to a missing target
    // counts as absent.
    return fs::exists(fs::status(p, ec));
}

std::string shown_stdout(const std::string& text) {
    return std::string(trim_whitespace(text));
}

// Step labels sent with the progress events. The last two steps, "Finalizing" and "Complete", are
// written out where run_installation sends them.
constexpr const char* kStepDownload = "Downloading Server Files";
constexpr const char* kStepInstall = "Installing Server";
constexpr const char* kStepVerify = "Verifying Installation";

std::string download_message(std::string_view line, float p) {
    const std::string pct = fixed(p, 1);
    // The tests are case-sensitive and run in order, so the first phrase found decides the text.
    // The lower-case "downloading" here and "Downloading update" further down are different
    // phrases.
    if (install_contains(line, "verifying install")) return "Verifying existing files... " + pct + "%";
    if (install_contains(line, "downloading")) {
        const auto open = line.find('(');
        if (open != std::string_view::npos && install_contains(line, "/")) {
            const auto close = line.find(')', open + 1);
            if (close != std::string_view::npos) {
                // Takes the text between the parentheses and splits it at " / ", whose length is
                // the 3 skipped below. "(100 / 400)" is shown again as "(100 / 400)" after the
                // percentage.
                const auto inner = line.substr(open + 1, close - open - 1);
                const auto sep = inner.find(" / ");
                if (sep != std::string_view::npos)
                    return "Downloading server files... " + pct + "% (" + std::string(inner.substr(0, sep)) +
                           " / " + std::string(inner.substr(sep + 3)) + ")";
            }
        }
        return "Downloading server files... " + pct + "%";
    }
    if (install_contains(line, "Downloading update")) return "Downloading server files... " + pct + "%";
    if (install_contains(line, "Extracting package")) return "Extracting server files... " + pct + "%";
    if (install_contains(line, "Installing update")) return "Installing server files... " + pct + "%";
    return "Processing... " + pct + "%";
}

// The phrases of a failed run. "Error!" is SteamCMD's own failure line ("Error! App '2430930' state is
// 0x602 after update job."), whatever the exit code says.
bool download_failed(const AppUpdateRun& run) {
    // Matches phrases anywhere in the collected output, so one such line fails the run even if
    // later lines look normal. The exit code is not consulted; it appears only in run_report's
    // text.
    for (auto p : {"Failed to install app", "Update failed", "No subscription", "Error!"})
        if (install_contains(run.stdout_text, p)) return true;
    return install_contains(run.stderr_text, "Failed to install") ||
           install_contains(run.stderr_text, "Update failed");
}

bool verification_failed(const AppUpdateRun& run) {
    // Same test as for the download but without "No subscription", so a phrase added to one list
    // has to be considered for the other as well.
    for (auto p : {"Failed to install app", "Update failed", "Error!"})
        if (install_contains(run.stdout_text, p)) return true;
    return install_contains(run.stderr_text, "Failed to install") ||
           install_contains(run.stderr_text, "Update failed");
}

std::string run_report(const AppUpdateRun& run) {
    return "\nExit code: " + std::to_string(run.code) + "\nSTDOUT: " + shown_stdout(run.stdout_text) +
           "\nSTDERR: " + shown_stdout(run.stderr_text);
}

// A run that ended on a limit or whose end could not be told, as the step's error text.
std::optional<std::string> unfinished(const AppUpdateRun& run, std::string_view what,
                                      std::string_view wait_text) {
    using End = platform::StreamedRun::End;
    // Callers ask this before they look for failure phrases, because a run cut short may have
    // printed none. The durations in the texts are literals and do not come from SteamCmdLimits.
    // Only an exited run falls through to nullopt, and its output is then judged by the caller.
    switch (run.end) {
        case End::TotalLimit:
            return std::string(what) + " timed out after 2 hours";
        case End::SilenceLimit:
            return std::string(what) + " timed out (no output for 10 minutes)";
        case End::PollFailed:
            return std::string(wait_text) + run.poll_error;
        case End::Exited:
            break;
    }
    return std::nullopt;
}

// What one SteamCMD run has already sent to the log. Each run makes its own, so the first line of
// a verification is not compared with the last line of a download.
struct LineState {
    std::string last_sent;
};

void on_download_line(const InstallEvents& events, LineState& state, const std::string& line) {
    print_line_out("SteamCMD: " + line);
    const std::string t(trim_whitespace(line));
    // Drops only direct repeats: A, A, B, A is logged as A, B, A. Blank lines at the start are
    // dropped too, since last_sent begins empty. Progress is still parsed from a repeated line
    // below.
    if (t != state.last_sent) {
        events.log_line(t, "stdout");
        state.last_sent = t;
    }
    if (auto p = parse_steamcmd_progress_line(line)) {
        print_line_out("📊 Parsed progress: " + fixed(*p, 2) + "% from line: " + t);
        const std::string message = download_message(line, *p);
        // The download owns the bar up to 70, as the copy starts at 75. The value is capped, not
        // scaled: at 85.5% the bar stays at 70 while the message still says 85.5%.
        const float value = std::min(*p, 70.0f);
        print_line_out("🚀 Emitting progress: " + fixed(value, 2) + "% - " + message);
        events.progress(kStepDownload, percentage_value(value), message);
    }
    // A closing line may carry no percentage, so this brings the bar to 70 by itself. The failure
    // check after the run still decides whether the download counts as good.
    if (install_contains(line, "Update complete") || install_contains(line, "Success! App"))
        events.progress(kStepDownload, 70, "Server files downloaded successfully!");
}

void on_verification_line(const InstallEvents& events, LineState& state, const std::string& line) {
    const std::string t(trim_whitespace(line));
    // Unlike the download handler, this one leaves early on blank and repeated lines, so they
    // produce neither a log line nor a progress event.
    if (t.empty() || t == state.last_sent) return;
    print_line_out("SteamCMD Verify: " + t);
    state.last_sent = t;
    events.log_line(t, "stdout");
    if (auto p = parse_steamcmd_progress_line(line)) {
        // Maps 0 to 100 onto 95 to 99, the part of the bar kept for verification: 50% gives 97 and
        // 100% gives 99. The cap below keeps a reading above 100 from passing 99.
        float value = *p / 100.0f * 4.0f + 95.0f;
        value = std::min(value, 99.0f);
        std::string message;
        if (install_contains(line, "verifying"))
            message = "Verifying files... " + fixed(*p, 1) + "%";
        else if (install_contains(line, "downloading"))
            message = "Downloading missing files... " + fixed(*p, 1) + "%";
        else
            message = "Verifying... " + fixed(*p, 1) + "%";
        events.progress(kStepVerify, percentage_value(value), message);
    }
}

// The start script of an installation that has none: from the profile with exactly this install
// path, or with the installation's fallback tracking id.
[[nodiscard]] awaitable<Status> create_start_script(const std::string& install_path,
                                                    std::shared_ptr<DbConn> db) {
    auto profiles =
        co_await with_db(db, [](database::Connection& c) { return database::get_all_profiles(c); });
    // Failing to read the profiles is the one error this step returns. A script that cannot be
    // written is only printed as a warning, and the installation still succeeds.
    if (!profiles.ok()) co_return err(profiles.take_error());
    const std::string script = utils::run_cmd_path(install_path).string();
    std::optional<Profile> found;
    for (auto& p : *profiles)
        if (p.install_path == install_path) {
            found = std::move(p);
            break;
        }
    if (found) {
        print_line_out("Found profile '" + found->name + "' with tracking ID: " + found->tracking_id);
        // The lambda holds its own copies of the profile and the shared pointer, so both stay
        // valid on the blocking thread while it uses the raw db pointer.
        auto written =
            co_await blocking([profile = *found, db] { return rebuild_profile_run_cmd(profile, db.get()); });
        if (written.ok())
            print_line_out("Successfully created run.cmd file using database profile at: " + script);
        else
            print_line_out("Warning: Failed to create run.cmd file: " + written.error());
        co_return Status{};
    }
    print_line_out("Warning: Profile not found in database for install path: " + install_path);
    print_line_out("Creating run.cmd with fallback tracking ID...");
    // A profile that exists only in memory to feed the script builder. Nothing here saves it, and
    // the fields not set below keep their defaults.
    Profile fallback;
    fallback.tracking_id = fallback_tracking_id(install_path);
    fallback.uuid = "temp-" + fallback.tracking_id;
    fallback.name = server_display_name(install_path);
    fallback.install_path = install_path;
    auto written = co_await blocking([fallback, db] { return rebuild_profile_run_cmd(fallback, db.get()); });
    if (written.ok())
        print_line_out("Successfully created run.cmd file with fallback tracking ID at: " + script);
    else
        print_line_out("Warning: Failed to create run.cmd file with fallback: " + written.error());
    co_return Status{};
}

}  // namespace

std::optional<float> parse_steamcmd_progress_line(std::string_view line) {
    // Three line shapes are tried, the most specific first. A shape that matches but holds no
    // readable number falls through to the next one.
    if (install_contains(line, "Update state") && (install_contains(line, "downloading, progress:") ||
                                                   install_contains(line, "verifying install, progress:"))) {
        if (auto p = after_progress_word(line)) return p;
    }
    const auto open = line.find('[');
    const auto pct = line.find('%');
    // The bracket form: in "[ 45%] ..." the text between is " 45", which parse_f32 trims to 45. In
    // a line like "[----] ..." the text is no number, so the size form below gets its chance.
    if (open != std::string_view::npos && pct != std::string_view::npos && open < pct)
        if (auto p = parse_f32(line.substr(open + 1, pct - open - 1))) return p;
    if (install_contains(line, "of") && install_contains(line, "KB")) {
        const auto paren = line.find('(');
        const auto of = line.find(" of ");
        const auto kb = line.find(" KB");
        // The order check keeps the lengths in the substr calls below from going negative, which
        // would wrap to a huge count. 4 is the length of " of ".
        if (paren != std::string_view::npos && of != std::string_view::npos && kb != std::string_view::npos &&
            paren < of && of + 4 <= kb) {
            const float a = parse_f32(without_commas(line.substr(paren + 1, of - paren - 1))).value_or(0.0f);
            const float b = parse_f32(without_commas(line.substr(of + 4, kb - of - 4))).value_or(1.0f);
            // "(512 of 2,048 KB)" gives 512 / 2048 * 100 = 25. A total of zero skips the division
            // and the line counts as having no progress.
            if (b > 0) return a / b * 100.0f;
        }
    }
    return std::nullopt;
}

std::vector<std::string> app_update_args(const std::string& target) {
    // SteamCMD runs these in order, and the install folder has to be set before the login.
    // "validate" makes it check files already present, so the same arguments serve for filling the
    // cache and for verifying an installation.
    return {"+force_install_dir", target, "+login", "anonymous", "+app_update", kAppId, "validate", "+quit"};
}

std::string quoted_list(const std::vector<std::string>& args) {
    std::string out = "[";
    // The separator goes before every item but the first: {"+login", "anonymous"} gives ["+login",
    // "anonymous"], and an empty list gives [].
    for (std::size_t i = 0; i < args.size(); ++i) out += (i ? ", \"" : "\"") + args[i] + "\"";
    return out + "]";
}

[[nodiscard]] awaitable<AsyncMutex::Guard> steamcmd_turn(const ipc::AppHandle& app,
                                                         const std::string& cache_directory,
                                                         std::function<void()> on_wait) {
    // The lock belongs to the SteamCMD folder of this cache directory. The caller must keep the
    // returned guard for as long as its SteamCMD process runs; dropping it lets the next waiter
    // start.
    auto turn = steamcmd_runs_handle(app)->steamcmd_turn(layout::steamcmd_dir(cache_directory));
    co_return co_await turn->lock(std::move(on_wait));
}

Result<AppUpdateRun> run_app_update(const std::string& steamcmd_exe, const std::string& target,
                                    const SteamCmdLimits& limits,
                                    const std::function<void(const std::string&)>& on_line) {
    // Waits for the process to end, so coroutines call it inside blocking(). An error here means
    // the run itself gave no result; a run stopped by a limit returns normally, with the reason in
    // `end`, and callers must check that first.
    platform::ChildCommand cmd{steamcmd_exe, app_update_args(target)};
    platform::StreamLimits run_limits;
    run_limits.total = limits.steamcmd_total;
    run_limits.silence = limits.steamcmd_silence;
    run_limits.tick = limits.tick;
    AppUpdateRun out;
    auto run = platform::run_streamed(cmd, run_limits, [&](const platform::ReaderMessage& msg) {
        std::string& text =
            msg.kind == platform::ReaderMessage::Kind::StdoutLine ? out.stdout_text : out.stderr_text;
        // Puts line breaks between lines and none at the end: "a" then "b" gives "a\nb". Both
        // streams are collected, but only stdout lines reach the callback.
        if (!text.empty()) text += '\n';
        text += msg.line;
        if (msg.kind == platform::ReaderMessage::Kind::StdoutLine) on_line(msg.line);
    });
    if (!run.ok()) return err(run.take_error());
    out.end = run->end;
    // A run without an exit code, as after a limit, is recorded as -1.
    out.code = run->exit_code.value_or(-1);
    out.poll_error = run->poll_error;
    return out;
}

namespace {

// SteamCMD must be there, and the installation folder is made.
Status prepare_install_folder(const std::string& steamcmd, const std::string& install_path) {
    std::error_code ec;
    (void)fs::status(steamcmd, ec);
    // The error is checked as well as existence, because a path whose attributes could not be read
    // can still count as existing.
    if (ec || !install_path_exists(steamcmd)) {
        VAM_LOG_ERROR(kSteamcmdCommandsBootstrapLog, "[STEAMCMD] SteamCMD not found at expected location: {}",
                      steamcmd);
        return err("SteamCMD not found at expected location: " + steamcmd);
    }
    // Makes missing parents too, and a folder that is already there is no error, so installing
    // again into the same path works.
    fs::create_directories(install_path, ec);
    if (ec) {
        const std::string cause = platform::os_error_text(ec);
        VAM_LOG_ERROR(kSteamcmdCommandsBootstrapLog, "[STEAMCMD] Failed to create install directory '{}': {}",
                      install_path, cause);
        return err("Failed to create install directory '" + install_path + "': " + cause);
    }
    return {};
}

// SteamCMD's download of the server into the shared cache; its executable must be there after.
[[nodiscard]] awaitable<Status> download_server_to_cache(
    const ipc::AppHandle& app, const std::string& cache_directory, const std::string& steamcmd,
    const fs::path& cache_folder, const InstallEvents& events, const SteamCmdLimits& limits,
    const std::function<void()>& waiting) {
    const fs::path cached_exe = cache_folder / "ShooterGame" / "Binaries" / "Win64" / "ArkAscendedServer.exe";
    // Held until this coroutine returns, so the turn covers the process and the checks on its
    // output but not the copy that follows. The caller already holds the cache lock; taking the
    // two in the opposite order elsewhere could deadlock.
    auto turn = co_await steamcmd_turn(app, cache_directory, waiting);
    events.progress(kStepDownload, 0, "Starting download to cache...");
    print_line_out("Downloading ARK server files to cache...");
    const auto args = app_update_args(cache_folder.string());
    print_line_out("Running SteamCMD with cache args: " + quoted_list(args));
    // Capturing by reference works because this frame stays suspended until the blocking call is
    // done. The line callback runs inside that call too.
    auto run = co_await blocking([&, target = cache_folder.string()] {
        LineState state;
        return run_app_update(steamcmd, target, limits,
                              [&](const std::string& line) { on_download_line(events, state, line); });
    });
    if (!run.ok()) co_return err("Failed to execute SteamCMD for cache download: " + run.error());
    // The order of checks matters: first a run that could not be started, then one cut short, then
    // failure phrases, and last the executable on disk, since output without a failure phrase does
    // not prove the file exists.
    if (auto failed = unfinished(*run, "SteamCMD cache download", "Failed to wait for SteamCMD completion: "))
        co_return err(*failed);
    if (!run->stderr_text.empty()) print_line_out("SteamCMD STDERR: " + run->stderr_text);
    print_line_out("SteamCMD exit code: " + std::to_string(run->code));
    if (download_failed(*run))
        co_return err("SteamCMD failed to download ARK server to cache" + run_report(*run));
    if (!install_path_exists(cached_exe))
        co_return err("Cache download completed but server executable not found.\nLooked for:\n" +
                      cached_exe.string() + "\n\nSteamCMD output:\n" + shown_stdout(run->stdout_text));
    print_line_out("Found cached server executable at: " + cached_exe.string());
    co_return Status{};
}

Status stamp_cache_version(const fs::path& cache_folder) {
    // Truncates, so a shorter number leaves no digits of the old one behind. The content is bare
    // decimal seconds, the form parse_version_timestamp reads back.
    std::ofstream version(cache_folder / "version.txt", std::ios::binary | std::ios::trunc);
    if (version) version << unix_seconds_now();
    // Closing here flushes the buffer while a failure can still be seen. The destructor would
    // flush as well, but silently, and a full disk would pass as success.
    if (version) version.close();
    if (!version) {
        const std::error_code ec(errno, std::generic_category());
        return err("Failed to write cache version file: " + platform::os_error_text(ec));
    }
    return {};
}

// SteamCMD's validation of the installation folder after the copy.
[[nodiscard]] awaitable<Status> verify_installation(const ipc::AppHandle& app,
                                                    const std::string& cache_directory,
                                                    const std::string& steamcmd,
                                                    const std::string& install_path,
                                                    const InstallEvents& events, const SteamCmdLimits& limits,
                                                    const std::function<void()>& waiting) {
    // A fresh turn: the one for the download ended with that step, so another installation may
    // have used SteamCMD in between.
    auto turn = co_await steamcmd_turn(app, cache_directory, waiting);
    events.progress(kStepVerify, 95, "Verifying installation integrity with SteamCMD...");
    events.log_line("Verifying installation integrity...", "stdout");
    print_line_out("Running SteamCMD validate on install directory...");
    auto run = co_await blocking([&] {
        LineState state;
        // The target is the installation folder here, not the cache, so SteamCMD checks the copied
        // files and can fetch missing ones straight into it.
        return run_app_update(steamcmd, install_path, limits,
                              [&](const std::string& line) { on_verification_line(events, state, line); });
    });
    if (!run.ok()) co_return err("Failed to execute SteamCMD for verification: " + run.error());
    if (auto failed = unfinished(*run, "SteamCMD verification", "Failed to wait for SteamCMD verification: "))
        co_return err(*failed);
    if (verification_failed(*run)) {
        events.log_line("Verification failed!", "stderr");
        co_return err("SteamCMD verification failed" + run_report(*run));
    }
    events.log_line("Verification complete - installation integrity confirmed", "stdout");
    const fs::path installed_exe =
        fs::path(install_path) / "ShooterGame" / "Binaries" / "Win64" / "ArkAscendedServer.exe";
    // Looks on disk even after a run without failure phrases, as the start script made next is of
    // no use without the server executable.
    if (!install_path_exists(installed_exe))
        co_return err("Verification passed but server executable not found at: " + installed_exe.string());
    co_return Status{};
}

// The installation's steps, from the empty folder to its start script.
[[nodiscard]] awaitable<Status> run_installation(const std::string& cache_directory,
                                                 const std::string& install_path, const ipc::AppHandle& app,
                                                 const std::shared_ptr<DbConn>& db) {
    const std::string steamcmd = layout::steamcmd_exe(cache_directory).string();
    const fs::path cache_folder = layout::server_cache(cache_directory);
    // Runs before any lock is taken, so a missing SteamCMD or a folder that cannot be made is
    // reported at once instead of after a wait.
    VAM_CO_TRY_VOID(prepare_install_folder(steamcmd, install_path));
    VAM_LOG_INFO(kSteamcmdCommandsBootstrapLog, "[STEAMCMD] ARK server installation configuration:");
    VAM_LOG_INFO(kSteamcmdCommandsBootstrapLog, "[STEAMCMD]   SteamCMD: {}", steamcmd);
    VAM_LOG_INFO(kSteamcmdCommandsBootstrapLog, "[STEAMCMD]   Cache Path: {}", cache_folder.string());
    VAM_LOG_INFO(kSteamcmdCommandsBootstrapLog, "[STEAMCMD]   Install Path: {}", install_path);
    VAM_LOG_INFO(kSteamcmdCommandsBootstrapLog, "[STEAMCMD]   App ID: {}", kAppId);

    const SteamCmdLimits limits = steamcmd_limits(app);
    const InstallEvents events{app, install_path};
    // Builds the callback that shows the waiting text at a given step and value. The callbacks
    // refer to `events`, so they must not outlive this frame.
    auto waiting = [&events](const char* step, int value) -> std::function<void()> {
        return [&events, step, value] { events.progress(step, value, kWaitingForSteamCmd); };
    };

    // The server cache has one writer: this download and the copy out of it hold its lock, so a
    // second installation (or a cache update) waits instead of writing into the same folder.
    auto cache_guard = co_await steamcmd_runs_handle(app)->cache_update_lock->lock(waiting(kStepDownload, 0));
    VAM_CO_TRY_VOID(co_await download_server_to_cache(app, cache_directory, steamcmd, cache_folder, events,
                                                      limits, waiting(kStepDownload, 0)));
    // Stamped only after a download that passed its checks, and still under the cache lock. A
    // failed download returns above and leaves the old stamp as it was.
    VAM_CO_TRY_VOID(stamp_cache_version(cache_folder));
    print_line_out("ARK server files cached successfully!");

    events.progress(kStepInstall, 75, "Copying server files from cache...");
    print_line_out("Copying cached files to install directory...");
    auto copied =
        co_await blocking([&] { return robocopy_with_progress(cache_folder, install_path, events, limits); });
    if (!copied.ok()) co_return err("Failed to copy cached files to install directory: " + copied.error());
    // The cache is not read after this point, so the lock is given up before the verification.
    // Another installation can start on the cache while this one validates its own folder.
    cache_guard.release();
    VAM_CO_TRY_VOID(co_await verify_installation(app, cache_directory, steamcmd, install_path, events, limits,
                                                 waiting(kStepVerify, 95)));

    events.progress("Finalizing", 99, "Creating server startup script...");
    const fs::path script = utils::run_cmd_path(install_path);
    // An existing script is kept as it is, so installing over an old folder does not overwrite its
    // settings.
    if (install_path_exists(script)) {
        print_line_out("run.cmd already exists at: " + script.string());
    } else {
        print_line_out("run.cmd not found, creating one...");
        VAM_CO_TRY_VOID(co_await create_start_script(install_path, db));
    }
    events.progress("Complete", 100, "Installation completed successfully!");
    VAM_LOG_INFO(kSteamcmdCommandsBootstrapLog, "[STEAMCMD] ARK server installation completed successfully!");
    VAM_LOG_INFO(kSteamcmdCommandsBootstrapLog, "[STEAMCMD] Server files cached at: {}",
                 cache_folder.string());
    VAM_LOG_INFO(kSteamcmdCommandsBootstrapLog, "[STEAMCMD] Server installed at: {}", install_path);
    co_return Status{};
}

}  // namespace

// The arguments are taken by value and live in this coroutine's frame. run_installation and the
// steps below it borrow them by reference, which holds because each is awaited before this frame
// ends.
[[nodiscard]] awaitable<Status> install_ark_server_impl(std::string cache_directory, std::string install_path,
                                                        ipc::AppHandle app, std::shared_ptr<DbConn> db,
                                                        ipc::HeldWork work) {
    VAM_LOG_INFO(kSteamcmdCommandsBootstrapLog, "[STEAMCMD] Starting ARK server installation to: {}",
                 install_path);
    // Refers into `work`, which is a parameter and so is held until the installation is over and
    // its result settled.
    const auto& piece = work.piece();
    auto installed = piece.finished_if_ok(co_await run_installation(cache_directory, install_path, app, db));
    // The program's end ended SteamCMD or the copy: that, not the tool's own failure, is the cause.
    if (!installed.ok())
        if (auto ended = piece.ended()) co_return err(*ended);
    co_return installed;
}

[[nodiscard]] awaitable<Status> install_ark_server(std::string cache_directory, std::string install_path,
                                                   ipc::State<DbConn> db, ipc::AppHandle app,
                                                   ipc::HeldWork work) {
    // Unwraps the database state to its shared pointer and hands everything over by move.
    co_return co_await install_ark_server_impl(std::move(cache_directory), std::move(install_path),
                                               std::move(app), db.ptr, std::move(work));
}

}  // namespace vam::commands::steamcmd_commands
