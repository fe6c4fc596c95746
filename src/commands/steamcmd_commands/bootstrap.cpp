/*
 * Installs SteamCMD into the cache directory, keeps it up to date and reports on its state. An
 * installation creates the folder, fetches the archive, checks and unpacks it, runs the executable
 * with "+quit" so that it can update itself, then waits for its client libraries. The commands at
 * the end are thin: they read the options from the settings and call these steps. What counts as
 * installed is read from the disk each time, while the flag steamcmd_installing in MarkerManager
 * is the shared state that keeps two download commands from overlapping.
 */
#include "commands/steamcmd_commands.hpp"

#include <atomic>
#include <cctype>
#include <fstream>
#include <vector>

#include "database/settings.hpp"
#include "ipc/event_list.hpp"
#include "ipc/events.hpp"
#include "logging/log.hpp"
#include "platform/os_error.hpp"
#include "platform/program_file.hpp"
#include "services/alert_service.hpp"  // http_status_text
#include "services/http_client.hpp"
#include "utils/console.hpp"
#include "utils/path_component.hpp"
#include "utils/time.hpp"
#include "utils/zip_archive.hpp"

namespace vam::commands::steamcmd_commands {

namespace fs = std::filesystem;

namespace layout {
// The other SteamCMD paths build on this one: a cache of "D:/vam" gives D:/vam/steamcmd, with
// steamcmd.exe, steamcmd.zip and steamapps directly below it.
fs::path steamcmd_dir(const std::string& cache) {
    return fs::path(cache) / "steamcmd";
}
fs::path steamcmd_exe(const std::string& cache) {
    return steamcmd_dir(cache) / "steamcmd.exe";
}
fs::path steamcmd_zip(const std::string& cache) {
    return steamcmd_dir(cache) / "steamcmd.zip";
}
fs::path steamcmd_steamapps(const std::string& cache) {
    return steamcmd_dir(cache) / "steamapps";
}
// Lies beside the SteamCMD folder, not in it, so work confined to steamcmd_dir leaves the cached
// server files alone.
fs::path server_cache(const std::string& cache) {
    return fs::path(cache) / "ark_server";
}
}  // namespace layout

namespace {

// A path whose metadata cannot be read counts as missing.
bool path_exists(const fs::path& p) {
    // The error_code overload keeps a failed lookup from throwing. status follows links, so a link
    // whose target is gone counts as missing.
    std::error_code ec;
    return fs::exists(fs::status(p, ec));
}

bool contains(const std::string& text, std::string_view what) {
    return text.find(what) != std::string::npos;
}

std::string trimmed(std::string_view s) {
    // The cast is needed because isspace is undefined for negative values, which a plain char
    // holds for bytes above 127 where char is signed.
    auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return std::string(s);
}

std::string os_text(const std::error_code& ec) {
    return platform::os_error_text(ec);
}

// Gives whole seconds since the Unix epoch, or nothing when the time cannot be read or lies before
// 1970. Without that second test, the cast to unsigned would turn a time of -1 into a huge number.
std::optional<std::uint64_t> modified_seconds(const fs::path& p) {
    std::error_code ec;
    const auto t = fs::last_write_time(p, ec);
    if (ec) return std::nullopt;
    const auto sys = std::chrono::file_clock::to_sys(t);
    if (sys.time_since_epoch().count() < 0) return std::nullopt;
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count();
    return static_cast<std::uint64_t>(secs);
}

// The executable can exist before these two do, so their presence is what tells a finished first
// run from a bare unpacked archive.
bool libraries_present(const fs::path& dir) {
    return path_exists(dir / "steamclient.dll") && path_exists(dir / "steamclient64.dll");
}

// A run without an exit code shows as -1, which is not zero and so falls under the failure tests
// of run_failed and update_steamcmd.
int shown_code(const platform::ChildOutput& out) {
    return out.exit_code.value_or(-1);
}

// Unpacks entry by entry in archive order and stops at the first failure, leaving what was already
// written in place. An entry whose name safe_entry_path refuses is skipped, not treated as a
// failure. If two entries give the same path, the later one replaces the earlier, because files
// are opened with trunc.
Status extraction(const fs::path& zip_path, const fs::path& dir) {
    print_line_out("Extracting " + zip_path.string() + " to " + dir.string());
    auto opened = utils::ZipArchive::open_file(zip_path);
    if (!opened.ok()) return err("Failed to open zip file '" + zip_path.string() + "': " + opened.error());
    const utils::ZipArchive& zip = *opened;
    print_line_out("Zip archive contains " + std::to_string(zip.entry_count()) + " files");
    // Comes before the loop, so an archive that exceeds the budget is refused before any of it is
    // written.
    if (auto budget = utils::check_unpack_budget(zip, dir); !budget.ok())
        return err("Failed to extract '" + zip_path.string() + "': " + budget.error());
    for (std::size_t i = 0; i < zip.entry_count(); ++i) {
        auto entry = zip.entry(i);
        if (!entry.ok()) return err("Failed to access zip entry " + std::to_string(i) + ": " + entry.error());
        auto relative = safe_entry_path(entry->name);
        if (!relative) {
            print_line_out("Skipping invalid file path in zip entry " + std::to_string(i));
            continue;
        }
        const fs::path target = dir / *relative;
        // back() needs a name that is not empty; safe_entry_path has already turned empty names
        // away above.
        const char last = entry->name.back();
        std::error_code ec;
        // A trailing separator of either kind marks a directory entry, which has no content to
        // read. safe_entry_path drops that separator, so the raw name has to be asked.
        if (last == '/' || last == '\\') {
            print_line_out("Creating directory: " + target.string());
            fs::create_directories(target, ec);
            if (ec) return err("Failed to create directory '" + target.string() + "': " + os_text(ec));
            continue;
        }
        // Archives need not list a directory before the files in it, so the parent is created on
        // demand.
        const fs::path parent = target.parent_path();
        if (!parent.empty() && !path_exists(parent)) {
            fs::create_directories(parent, ec);
            if (ec) return err("Failed to create parent directory '" + parent.string() + "': " + os_text(ec));
        }
        // Must come before the stream opens, since opening with trunc would already empty the file
        // that a link points to.
        if (utils::link_below(dir, target))
            return err("Failed to extract file '" + target.string() + "': it lies behind a link");
        print_line_out("Extracting file: " + target.string());
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        if (!out) {
            // errno is saved first, because building the message could change it.
            const std::error_code open_ec(errno, std::generic_category());
            return err("Failed to create output file '" + target.string() + "': " + os_text(open_ec));
        }
        // The content arrives in pieces, so a large entry is never held whole here. A failed write
        // is handed back through the callback's Status and surfaces in `copied`.
        auto copied = zip.read_entry(i, [&](std::string_view piece) -> Status {
            out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
            if (!out) return err("write failed");
            return {};
        });
        if (!copied.ok()) return err("Failed to extract file '" + target.string() + "': " + copied.error());
    }
    print_line_out("Extraction completed successfully");
    return {};
}

std::string non_functional_text(const platform::ChildOutput& out) {
    return "SteamCMD initialization failed - appears non-functional\nExit code: " +
           std::to_string(shown_code(out)) + "\nSTDOUT: " + trimmed(out.stdout_text) +
           "\nSTDERR: " + trimmed(out.stderr_text);
}

// The exit code alone does not decide. A run that ends with 7 but printed "Steam Console Client"
// passes, while one that ends with 0 but printed "Fatal Error" fails. A code other than zero
// without that banner means the program never got as far as its console.
bool run_failed(const platform::ChildOutput& out) {
    const auto& so = out.stdout_text;
    return contains(so, "Failed to load Steam Service") || contains(so, "Steam needs to be online") ||
           contains(so, "Fatal Error") || contains(out.stderr_text, "Fatal Error") ||
           (shown_code(out) != 0 && !contains(so, "Steam Console Client"));
}

// Streams the archive to disk (it never sits whole in memory); an HTTP failure leaves no file.
[[nodiscard]] awaitable<Status> fetch_steamcmd_archive(const std::string& url,
                                                       const BootstrapOptions& options,
                                                       const fs::path& zip_path) {
    // Two separate time limits apply, one for connecting and one for the request as a whole, and
    // the body cap bounds what may be written to disk.
    HttpRequest request;
    request.url = url;
    request.connect_timeout = options.connect_timeout;
    request.timeout = options.download_timeout;
    request.https_only = true;
    request.max_body_bytes = kHttpDownloadBodyCap;
    request.body_file = zip_path;
    const HttpClient http;
    auto answer = co_await http.send_async(std::move(request));
    if (!answer.ok()) {
        VAM_LOG_ERROR(kSteamcmdCommandsBootstrapLog, "[STEAMCMD] Failed to download SteamCMD from '{}': {}",
                      url, answer.error());
        co_return err("Failed to download SteamCMD from '" + url + "': " + answer.error());
    }
    std::error_code ec;
    if (!answer->is_success()) {
        // The body was directed to zip_path, so an error page could be lying there under the
        // archive's name. The removal is best effort: its own error is dropped in favour of the
        // HTTP status.
        fs::remove(zip_path, ec);
        const std::string status = http_status_text(answer->status);
        VAM_LOG_ERROR(kSteamcmdCommandsBootstrapLog, "[STEAMCMD] Failed to download SteamCMD: HTTP {}",
                      status);
        co_return err("Failed to download SteamCMD: HTTP " + status);
    }
    // The size is for the log only, and the error_code overload keeps a failed lookup from ending
    // a good download with an exception.
    VAM_LOG_INFO(kSteamcmdCommandsBootstrapLog, "[STEAMCMD] Downloaded {} bytes, extracting...",
                 fs::file_size(zip_path, ec));
    co_return Status{};
}

// The whole archive is read through (sizes and CRC-32 of every entry) before anything is unpacked.
Status unpack_steamcmd(const fs::path& zip_path, const fs::path& dir, const fs::path& exe) {
    std::error_code ec;
    {
        // The inner block closes this handle before extraction opens the archive again. An archive
        // that fails the check is deleted, and nothing of it has been unpacked.
        auto opened = utils::ZipArchive::open_file(zip_path);
        Status sound = opened.ok() ? opened->verify() : Status(err(opened.error()));
        if (!sound.ok()) {
            fs::remove(zip_path, ec);
            return err("Failed to extract SteamCMD zip: " + sound.error());
        }
    }
    if (auto unpacked = extraction(zip_path, dir); !unpacked.ok())
        return err("Failed to extract SteamCMD zip: " + unpacked.error());
    // Extraction has closed the archive by now, which Windows generally requires before a file can
    // be deleted. An archive that is already gone is no error, since remove reports that without
    // setting ec.
    fs::remove(zip_path, ec);
    if (ec) return err("Failed to remove SteamCMD zip '" + zip_path.string() + "': " + os_text(ec));
    // Extraction can succeed without yielding the executable, for example when the archive is
    // valid but holds other files.
    if (!path_exists(exe)) {
        VAM_LOG_ERROR(kSteamcmdCommandsBootstrapLog,
                      "[STEAMCMD] SteamCMD extraction failed - executable not found at '{}'", exe.string());
        return err("SteamCMD extraction failed - executable not found at '" + exe.string() + "'");
    }
    if (auto runnable = platform::make_program_runnable(exe); !runnable.ok())
        return err("Failed to execute SteamCMD at '" + exe.string() + "': " + runnable.error());
    VAM_LOG_INFO(kSteamcmdCommandsBootstrapLog, "[STEAMCMD] SteamCMD extracted successfully to: {}",
                 exe.string());
    return {};
}

// SteamCMD updates itself at its first run; a run that ends normally is followed by a second.
[[nodiscard]] awaitable<Status> initialise_steamcmd(const fs::path& exe, const BootstrapOptions& options) {
    VAM_LOG_INFO(kSteamcmdCommandsBootstrapLog, "[STEAMCMD] Initializing SteamCMD...");
    auto first = co_await run_steamcmd_quit(exe, options.run_limit);
    // The time limit's text passes through unchanged, while every other failure gets the path and
    // a prefix. The comparison relies on run_steamcmd_quit returning exactly kRunLimitText.
    if (!first.ok() && first.error() == kRunLimitText) co_return err(kRunLimitText);
    if (!first.ok()) co_return err("Failed to execute SteamCMD at '" + exe.string() + "': " + first.error());
    print_line_out("SteamCMD initialization output:");
    print_line_out("STDOUT: " + first->stdout_text);
    if (!first->stderr_text.empty()) print_line_out("STDERR: " + first->stderr_text);
    const int code = shown_code(*first);
    print_line_out("Exit code: " + std::to_string(code));
    if (run_failed(*first)) co_return err(non_functional_text(*first));
    VAM_LOG_INFO(kSteamcmdCommandsBootstrapLog,
                 "[STEAMCMD] SteamCMD initialized successfully! (Exit code {} is normal for SteamCMD)", code);
    // Codes 0 and 7 lead to the second run. Any other code that got past run_failed, say 5 with
    // the console banner in the output, ends the initialisation here as a success.
    if (code != 0 && code != 7) co_return Status{};
    VAM_LOG_INFO(kSteamcmdCommandsBootstrapLog,
                 "[STEAMCMD] Running SteamCMD a second time to finalize initialization after self-update...");
    // Only a failure to start or to finish in time counts here; the second run's exit code is
    // logged, not judged.
    auto second = co_await run_steamcmd_quit(exe, options.run_limit);
    if (!second.ok() && second.error() == kRunLimitText) co_return err(kRunLimitText);
    if (!second.ok())
        co_return err("Failed to execute SteamCMD second initialization at '" + exe.string() +
                      "': " + second.error());
    VAM_LOG_INFO(kSteamcmdCommandsBootstrapLog, "[STEAMCMD] Second initialization completed (Exit code: {})",
                 shown_code(*second));
    co_return Status{};
}

// Looks up to five times with a pause between looks, so four pauses at most: about 4 seconds with
// the default of one second. It returns nothing, so libraries that never appear lead to a warning
// and not to a failed installation.
[[nodiscard]] awaitable<void> wait_for_steamcmd_libraries(const fs::path& dir,
                                                          const BootstrapOptions& options) {
    for (int attempt = 1; attempt <= 5; ++attempt) {
        if (libraries_present(dir)) {
            VAM_LOG_INFO(kSteamcmdCommandsBootstrapLog,
                         "[STEAMCMD] Required DLLs verified present after initialization");
            co_return;
        }
        // Tested before the sleep, so that no pause follows the last look.
        if (attempt == 5) {
            VAM_LOG_WARN(
                kSteamcmdCommandsBootstrapLog,
                "[STEAMCMD] Required DLLs not found after 5 attempts, SteamCMD may not be fully initialized");
            co_return;
        }
        VAM_LOG_INFO(kSteamcmdCommandsBootstrapLog,
                     "[STEAMCMD] Waiting for SteamCMD DLLs to appear (attempt {}/5)...", attempt);
        co_await sleep_for(options.library_pause);
    }
}

// The arguments are taken by value because the steps below receive references to them and to these
// local paths. Those references stay valid across suspensions, since each step is awaited here
// while this frame lives.
[[nodiscard]] awaitable<Status> download_and_install(std::string cache, BootstrapOptions options) {
    const fs::path dir = layout::steamcmd_dir(cache);
    const fs::path exe = layout::steamcmd_exe(cache);
    const fs::path zip_path = layout::steamcmd_zip(cache);

    // Trailing slashes are dropped because kInstallerPath begins with one; a base ending in "//"
    // therefore still gives a single slash at the join.
    std::string base = options.download_base;
    while (!base.empty() && base.back() == '/') base.pop_back();
    const std::string url = base + kInstallerPath;
    VAM_LOG_INFO(kSteamcmdCommandsBootstrapLog, "[STEAMCMD] SteamCMD not found, downloading...");
    VAM_LOG_INFO(kSteamcmdCommandsBootstrapLog, "[STEAMCMD] Downloading SteamCMD from: {}", url);
    // Checked before any request goes out, because the base can come from the settings and not
    // only from the built-in default.
    if (!download_base_allowed(base)) {
        const std::string cause = "only HTTPS download addresses are allowed";
        VAM_LOG_ERROR(kSteamcmdCommandsBootstrapLog, "[STEAMCMD] Failed to download SteamCMD from '{}': {}",
                      url, cause);
        co_return err("Failed to download SteamCMD from '" + url + "': " + cause);
    }
    // The order is fixed: unpacking needs the archive on disk, the first run needs the unpacked
    // executable, and the libraries are looked for only after the runs. The first step that fails
    // ends the installation with its own error.
    VAM_CO_TRY_VOID(co_await fetch_steamcmd_archive(url, options, zip_path));
    VAM_CO_TRY_VOID(unpack_steamcmd(zip_path, dir, exe));
    VAM_CO_TRY_VOID(co_await initialise_steamcmd(exe, options));
    co_await wait_for_steamcmd_libraries(dir, options);
    co_return Status{};
}

}  // namespace

bool steamcmd_complete(const std::string& cache) {
    const fs::path dir = layout::steamcmd_dir(cache);
    return path_exists(dir / "steamcmd.exe") && libraries_present(dir);
}

bool download_base_allowed(std::string_view base) {
    return https_download_address_allowed(base);
}

std::optional<fs::path> safe_entry_path(std::string_view name) {
    if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
    // A root, or a share ("\\server\share" and "//server/share"), in either kind of slash.
    if (name[0] == '/' || name[0] == '\\') return std::nullopt;
    // A drive, with or without a root after it ("C:\x", "C:x").
    if (name.size() >= 2 && name[1] == ':') return std::nullopt;
    // `level` counts the components held in `out`. For "a/../b.txt" it goes 1, 0, 1 and the result
    // is "b.txt"; for "a/../../x" the second ".." meets level 0 and the name is refused.
    fs::path out;
    int level = 0;
    std::size_t start = 0;
    while (start < name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        const auto part = name.substr(start, end - start);
        // Steps past the separator. At the last component this is one beyond the end, which
        // finishes the loop.
        start = end + 1;
        // Doubled separators and "." add nothing, so "a//./b" comes out as "a/b".
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (level == 0) return std::nullopt;
            --level;
            out = out.parent_path();
            continue;
        }
        // A colon in the first component is a drive prefix in another spelling.
        if (level == 0 && out.empty() && part.find(':') != std::string_view::npos) return std::nullopt;
        ++level;
        out /= std::string(part);
    }
    // Names such as "." or "a/.." come down to the target folder itself and leave nothing to
    // create, so they are refused too.
    if (out.empty()) return std::nullopt;
    return out;
}

Status extract_steamcmd_zip(const fs::path& zip_path, const fs::path& dir) {
    return extraction(zip_path, dir);
}

// Runs the child process through blocking(), because run_child returns only when the process has
// ended or timed out. A timeout arrives as a normal result with timed_out set and is turned into
// an error here, so callers need to look only at ok() and the text.
[[nodiscard]] awaitable<Result<platform::ChildOutput>> run_steamcmd_quit(fs::path exe,
                                                                         std::chrono::milliseconds limit) {
    auto out = co_await blocking([exe, limit]() -> Result<platform::ChildOutput> {
        platform::ChildCommand cmd{exe.string(), {"+quit"}};
        cmd.timeout = limit;
        return platform::run_child(cmd);
    });
    if (!out.ok()) co_return out;
    if (out->timed_out) co_return err(kRunLimitText);
    co_return out;
}

[[nodiscard]] awaitable<Status> ensure_steamcmd_installed(std::string cache_directory,
                                                          BootstrapOptions options) {
    VAM_LOG_INFO(kSteamcmdCommandsBootstrapLog,
                 "[STEAMCMD] Downloading and installing SteamCMD to cache directory: {}", cache_directory);
    const fs::path dir = layout::steamcmd_dir(cache_directory);
    std::error_code ec;
    // The download writes its archive into this folder, so it has to exist first. A folder that is
    // already there is no error.
    fs::create_directories(dir, ec);
    if (ec) {
        VAM_LOG_ERROR(kSteamcmdCommandsBootstrapLog,
                      "[STEAMCMD] Failed to create SteamCMD directory '{}': {}", dir.string(), os_text(ec));
        co_return err("Failed to create SteamCMD directory '" + dir.string() + "': " + os_text(ec));
    }
    const fs::path exe = layout::steamcmd_exe(cache_directory);
    // An existing executable skips the download and the first runs, so calling this again does not
    // reinstall.
    if (path_exists(exe)) {
        VAM_LOG_INFO(kSteamcmdCommandsBootstrapLog, "[STEAMCMD] SteamCMD already exists at: {}",
                     exe.string());
    } else {
        VAM_CO_TRY_VOID(co_await download_and_install(cache_directory, std::move(options)));
    }
    VAM_LOG_INFO(kSteamcmdCommandsBootstrapLog,
                 "[STEAMCMD] SteamCMD download and installation completed successfully");
    co_return Status{};
}

[[nodiscard]] awaitable<BootstrapOptions> bootstrap_options(std::shared_ptr<DbConn> db) {
    BootstrapOptions options;
    auto base = co_await with_db(db, [](database::Connection& c) -> Result<std::string> {
        VAM_TRY(auto s, database::read_setting(c, kDownloadBaseSetting));
        // A setting that is absent or stored as an empty string both mean the default address.
        return s && !s->value.empty() ? s->value : std::string(kDefaultDownloadBase);
    });
    // If the setting cannot be read, the default already in `options` stays, so a database error
    // does not prevent an installation.
    if (base.ok()) options.download_base = *base;
    co_return options;
}

bool steamcmd_update_needed_at(const std::string& cache, std::int64_t now) {
    VAM_LOG_DEBUG(kSteamcmdCommandsBootstrapLog, "[STEAMCMD] Checking if SteamCMD update is needed");
    const fs::path exe = layout::steamcmd_exe(cache);
    if (!path_exists(exe)) {
        VAM_LOG_INFO(kSteamcmdCommandsBootstrapLog, "[STEAMCMD] SteamCMD does not exist, update needed");
        return true;
    }
    auto modified = modified_seconds(exe);
    // Without a readable file time there is no age to judge, so no update is asked for.
    if (!modified) return false;
    // A time in the future wraps to a huge age, which asks for the update.
    return static_cast<std::uint64_t>(now) - *modified >= kSteamCmdMaxAgeSeconds;
}

// Starts SteamCMD to learn its version, so a call can last as long as `run_limit`. A failed run
// leaves only the version unset; the other fields are still filled in.
[[nodiscard]] awaitable<SteamCmdInfo> steamcmd_info(std::string cache_directory,
                                                    std::chrono::milliseconds run_limit) {
    VAM_LOG_DEBUG(kSteamcmdCommandsBootstrapLog, "[STEAMCMD] Getting SteamCMD info from cache directory: {}",
                  cache_directory);
    SteamCmdInfo info;
    // An empty directory would make the layout paths relative, and the executable would be looked
    // for under the current working directory.
    if (cache_directory.empty()) {
        VAM_LOG_WARN(kSteamcmdCommandsBootstrapLog, "[STEAMCMD] Cache directory is empty");
        co_return info;
    }
    const fs::path exe = layout::steamcmd_exe(cache_directory);
    info.exists = path_exists(exe);
    VAM_LOG_DEBUG(kSteamcmdCommandsBootstrapLog, "[STEAMCMD] SteamCMD exists at {}: {}", exe.string(),
                  info.exists);
    if (info.exists) {
        auto run = co_await run_steamcmd_quit(exe, run_limit);
        if (run.ok()) {
            std::string_view text = run->stdout_text;
            // Walks the output line by line and keeps the first line holding the banner. A
            // trailing "\r" is cut off first; a last line without a newline is still examined
            // before the loop ends.
            while (!text.empty()) {
                auto nl = text.find('\n');
                std::string_view line = text.substr(0, nl);
                if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
                if (line.find("Steam Console Client") != std::string_view::npos) {
                    info.version = trimmed(line);
                    break;
                }
                if (nl == std::string_view::npos) break;
                text.remove_prefix(nl + 1);
            }
        }
        // Read after the run, so if SteamCMD has just replaced its own executable, the new time is
        // reported.
        info.last_updated = modified_seconds(exe);
        info.install_path = exe.string();
    }
    info.cache_path = cache_directory;
    co_return info;
}

// ---- Commands

[[nodiscard]] awaitable<Status> download_steamcmd(std::string cache_directory,
                                                  ipc::State<MarkerManager> markers, ipc::State<DbConn> db,
                                                  ipc::AppHandle app) {
    auto flag = markers->steamcmd_installing;
    // exchange sets the flag and returns its old value in one step, so of two simultaneous calls
    // only one sees false and goes on.
    if (flag->exchange(true)) {
        VAM_LOG_INFO(kSteamcmdCommandsBootstrapLog, "[STEAMCMD] SteamCMD installation already in progress");
        co_return err("SteamCMD installation is already in progress");
    }
    (void)ipc::emit::steamcmd_status_changed(app, SteamCmdInstallStatus{false, true});
    auto options = co_await bootstrap_options(db.ptr);
    // The result is held instead of returned at once, so that a failed installation also clears
    // the flag and sends the closing event.
    auto installed = co_await ensure_steamcmd_installed(cache_directory, std::move(options));
    // Asked of the disk and not taken from `installed`, because the installation succeeds even
    // when the wait for the libraries runs out.
    const bool complete = steamcmd_complete(cache_directory);
    // Cleared before the closing event, so a listener that reacts by asking for the status no
    // longer finds an installation in progress.
    flag->store(false);
    (void)ipc::emit::steamcmd_status_changed(app, SteamCmdInstallStatus{complete, false});
    co_return installed;
}

[[nodiscard]] awaitable<Result<bool>> is_steamcmd_installed(std::string cache_directory) {
    const bool complete = steamcmd_complete(cache_directory);
    // Affects the log only: it tells a half-finished installation from none at all, while the
    // answer is false for both.
    if (!complete && path_exists(layout::steamcmd_exe(cache_directory)))
        VAM_LOG_DEBUG(kSteamcmdCommandsBootstrapLog,
                      "[STEAMCMD] SteamCMD exe exists but installation is incomplete (missing DLLs)");
    co_return complete;
}

[[nodiscard]] awaitable<Result<SteamCmdInstallStatus>> get_steamcmd_install_status(
    std::string cache_directory, ipc::State<MarkerManager> markers) {
    // The flag is read before the files. If it is already false, the installation that cleared it
    // has finished writing; in the other order, one ending between the two reads could show as
    // neither installed nor installing.
    const bool installing = markers->steamcmd_installing->load();
    co_return SteamCmdInstallStatus{steamcmd_complete(cache_directory), installing};
}

[[nodiscard]] awaitable<Status> update_steamcmd(std::string cache_directory, ipc::State<DbConn> db) {
    auto options = co_await bootstrap_options(db.ptr);
    const fs::path exe = layout::steamcmd_exe(cache_directory);
    // `options` is moved from only on this returning path, so run_limit below is still intact.
    if (!path_exists(exe)) co_return co_await ensure_steamcmd_installed(cache_directory, std::move(options));
    auto run = co_await run_steamcmd_quit(exe, options.run_limit);
    if (!run.ok()) {
        if (run.error() == kRunLimitText) co_return err(run.error());
        co_return err("Failed to update SteamCMD: " + run.error());
    }
    // Stricter than the first initialisation: only 0 passes, so 7 or a missing exit code is
    // reported as a failed update.
    if (shown_code(*run) != 0) co_return err("SteamCMD self-update failed");
    co_return Status{};
}

[[nodiscard]] awaitable<Result<bool>> check_steamcmd_update_needed(std::string cache_directory) {
    co_return steamcmd_update_needed_at(cache_directory, unix_seconds_now());
}

[[nodiscard]] awaitable<Result<SteamCmdInfo>> get_steamcmd_info(std::string cache_directory) {
    co_return co_await steamcmd_info(std::move(cache_directory), BootstrapOptions{}.run_limit);
}

}  // namespace vam::commands::steamcmd_commands
