#include "services/auto_update_service/steam_cache.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "logging/log.hpp"
#include "model/error_text.hpp"
#include "platform/child_process.hpp"
#include "utils/console.hpp"
#include "utils/install_paths.hpp"
#include "utils/rcon_text.hpp"

namespace vam::auto_update {

namespace {

namespace fs = std::filesystem;

constexpr const char* kAutoUpdateServiceSteamCacheLog = "services::auto_update_service";
constexpr const char* kStartMessage = "Starting SteamCMD cache check...";

bool contains(std::string_view text, std::string_view what) {
    return text.find(what) != std::string_view::npos;
}

// The whole text as a finite decimal number.
std::optional<double> parse_number(std::string_view text) {
    double v = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc() || ptr != end || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<double> parse_amount(std::string_view text) {
    std::string digits(text);
    digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
    return parse_number(trim_whitespace(digits));
}

std::optional<double> kb_progress(std::string_view line) {
    const auto open = line.find('(');
    if (open == std::string_view::npos) return std::nullopt;
    const std::string_view inner = line.substr(open + 1);
    const auto of = inner.find(" of ");
    if (of == std::string_view::npos) return std::nullopt;
    std::string_view total_text = inner.substr(of + 4);
    if (const auto kb = total_text.find(" KB"); kb != std::string_view::npos)
        total_text = total_text.substr(0, kb);
    const auto current = parse_amount(inner.substr(0, of));
    const auto total = parse_amount(total_text);
    if (!current || !total || *total <= 0) return std::nullopt;
    return std::clamp(*current / *total * 100.0, 0.0, 100.0);
}

std::string command_line_text(const platform::ChildCommand& cmd) {
    std::string out = "\"" + cmd.program + "\"";
    for (const auto& a : cmd.args) out += " \"" + a + "\"";
    return out;
}

std::optional<fs::file_time_type> modified_at(const fs::path& p) {
    std::error_code ec;
    auto t = fs::last_write_time(p, ec);
    if (ec) return std::nullopt;
    return t;
}

bool file_exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec) && !ec;
}

}  // namespace

std::optional<double> parse_steamcmd_progress(std::string_view line) {
    if (const auto at = line.find("progress:"); at != std::string_view::npos) {
        const std::string_view rest = trim_whitespace(line.substr(at + 9));
        std::size_t n = 0;
        while (n < rest.size() && !std::isspace(static_cast<unsigned char>(rest[n]))) ++n;
        if (n == 0) return std::nullopt;
        if (auto v = parse_number(rest.substr(0, n))) return std::clamp(*v, 0.0, 100.0);
    }
    if (contains(line, " of ") && contains(line, "KB")) return kb_progress(line);
    return std::nullopt;
}

void parse_steamcmd_cache_line(CacheLineContext& ctx, std::string_view line, bool is_stderr) {
    if (!is_stderr)
        print_line_out("SteamCMD: " + std::string(line));
    else if (!trim_whitespace(line).empty())
        print_line_out("SteamCMD stderr: " + std::string(line));

    const std::string lower = rcon_text::ascii_lower(line);
    if (contains(lower, "download")) {
        const double p = std::clamp(parse_steamcmd_progress(line).value_or(5.0), 0.0, 95.0);
        report_check_progress(ctx.reporter, p, "Downloading update cache...");
    } else if (contains(lower, "validat") || contains(lower, "verif")) {
        const auto parsed = parse_steamcmd_progress(line);
        const double p = parsed ? std::clamp(95.0 + 0.04 * *parsed, 95.0, 99.0) : 96.0;
        report_check_progress(ctx.reporter, p, "Validating update cache...");
    } else if (contains(lower, "committed") || contains(lower, "committing")) {
        report_check_progress(ctx.reporter, 99.0, "Finalizing cache update...");
    }

    if (contains(line, "App '2430930' already up to date")) {
        print_line_out("SteamCMD: Server files are already up to date");
        ctx.flags.already_up_to_date = true;
        report_check_progress(ctx.reporter, 100.0, "Cache is already up to date");
    } else if (contains(line, "Success! App '2430930' fully installed")) {
        print_line_out("SteamCMD: Server files updated successfully");
        ctx.flags.success_seen = true;
        report_check_progress(ctx.reporter, 100.0, "Cache download complete");
    } else if (contains(line, "Update state") && contains(line, "committed")) {
        print_line_out("SteamCMD: Update committed successfully");
        ctx.flags.success_seen = true;
        report_check_progress(ctx.reporter, 100.0, "Cache update committed");
    } else if (contains(line, "Error! App '2430930' state is 0x6")) {
        print_line_out("SteamCMD: Detected error state 0x6 - update validation failed");
        ctx.flags.error_state_0x6 = true;
        // Not throttled: the marker must reach the page even right after another 100.
        send_update_check_progress(ctx.reporter.app, ctx.reporter.profile_uuid, true, 100.0,
                                   "SteamCMD reported a cache validation error");
    }
}

namespace {

// The progress events of one cache update, and its failures: each one ends the progress.
struct CacheUpdateEvents {
    const ipc::AppHandle& app;
    const std::string& profile_uuid;
    void event(bool active, double p, std::string_view message) const {
        send_update_check_progress(app, profile_uuid, active, p, message);
    }
    Status fail(std::string_view message, std::string error) const {
        event(false, 100.0, message);
        return err(std::move(error));
    }
};

// A run that ended before SteamCMD exited: the time limits and a failed poll.
std::optional<Status> cache_run_cut_short(const CacheUpdateEvents& events, const platform::StreamedRun& run,
                                          const std::string& cache_dir) {
    switch (run.end) {
        case platform::StreamedRun::End::TotalLimit:
            VAM_LOG_ERROR(
                kAutoUpdateServiceSteamCacheLog,
                "[AUTO-UPDATE] SteamCMD maximum time limit reached - killing process (cache_dir: {}, "
                "timeout: 2 hours)",
                cache_dir);
            return events.fail("Cache download timed out (2 hour limit)",
                               "SteamCMD update exceeded maximum time limit of 2 hours");
        case platform::StreamedRun::End::SilenceLimit:
            VAM_LOG_ERROR(
                kAutoUpdateServiceSteamCacheLog,
                "[AUTO-UPDATE] SteamCMD activity timeout - no output for 10 minutes (cache_dir: {})",
                cache_dir);
            return events.fail("Cache download stalled (no output for 10 minutes)",
                               "SteamCMD update timed out due to inactivity (no output for 10 minutes)");
        case platform::StreamedRun::End::PollFailed:
            VAM_LOG_ERROR(kAutoUpdateServiceSteamCacheLog,
                          "[AUTO-UPDATE] Failed to poll SteamCMD process status (cache_dir: {}): {}",
                          cache_dir, run.poll_error);
            return events.fail("Failed to monitor SteamCMD process",
                               "Failed to poll SteamCMD status: " + run.poll_error);
        case platform::StreamedRun::End::Exited:
            break;
    }
    return std::nullopt;
}

// A non-zero exit: a failure, unless the output said the cache is current.
Status cache_nonzero_exit(const CacheUpdateEvents& events, int code, const CacheOutputFlags& flags,
                          const std::string& cache_dir) {
    const std::string code_text = std::to_string(code);
    if (flags.error_state_0x6) {
        VAM_LOG_ERROR(
            kAutoUpdateServiceSteamCacheLog,
            "[AUTO-UPDATE] SteamCMD detected error state 0x6 - update validation failed (cache_dir: "
            "{}, exit_code: {})",
            cache_dir, code);
        if (code == 8) {
            VAM_LOG_ERROR(kAutoUpdateServiceSteamCacheLog,
                          "[AUTO-UPDATE] SteamCMD exit code 8 with state 0x6 - likely Steam CDN issues or "
                          "validation failure (cache_dir: {})",
                          cache_dir);
            return events.fail(
                "SteamCMD cache validation failed",
                "SteamCMD failed: Update validation error (state 0x6). This is often temporary.");
        }
        VAM_LOG_ERROR(kAutoUpdateServiceSteamCacheLog,
                      "[AUTO-UPDATE] SteamCMD failed with exit code {} and error state 0x6 (cache_dir: {})",
                      code, cache_dir);
        return events.fail("SteamCMD cache validation failed",
                           "SteamCMD failed with exit code " + code_text + " and error state 0x6");
    }
    if (flags.success_seen || flags.already_up_to_date) {
        print_line_out("SteamCMD returned exit code " + code_text +
                       " but we saw success indicators in output, treating as success");
        events.event(true, 100.0, "Cache check complete");
        return {};
    }
    std::string error = "SteamCMD failed with exit code " + code_text;
    if (code == 5) error += " - Invalid app ID or access denied";
    if (code == 7) error += " - Network or Steam service error";
    if (code == 8) error += " - Update validation error";
    VAM_LOG_ERROR(kAutoUpdateServiceSteamCacheLog, "[AUTO-UPDATE] {} (cache_dir: {})", error, cache_dir);
    return events.fail("SteamCMD failed to update cache", std::move(error));
}

// Exit code 0: the output must carry no error state and the manifest must exist.
Status cache_clean_exit(const CacheUpdateEvents& events, const CacheOutputFlags& flags,
                        const fs::path& manifest, const std::optional<fs::file_time_type>& manifest_before,
                        const std::string& cache_dir) {
    if (flags.error_state_0x6) {
        VAM_LOG_ERROR(
            kAutoUpdateServiceSteamCacheLog,
            "[AUTO-UPDATE] SteamCMD completed with exit code 0 but error state 0x6 detected in output "
            "(cache_dir: {})",
            cache_dir);
        return events.fail("SteamCMD reported a cache validation error",
                           "SteamCMD completed with exit code 0 but we detected error state 0x6 in output");
    }
    if (!file_exists(manifest)) {
        VAM_LOG_ERROR(
            kAutoUpdateServiceSteamCacheLog,
            "[AUTO-UPDATE] SteamCMD completed but manifest file was not created (manifest_path: {}, "
            "cache_dir: {})",
            manifest.string(), cache_dir);
        return events.fail("SteamCMD finished but cache manifest was missing",
                           "SteamCMD completed but manifest file was not created");
    }
    if (flags.success_seen) {
        print_line_out("SteamCMD update completed successfully - saw success message in output");
    } else if (flags.already_up_to_date) {
        print_line_out("SteamCMD completed successfully - cache was already up to date");
    } else {
        print_line_out("SteamCMD completed with exit code 0 and manifest exists");
        const auto now = modified_at(manifest);
        if (!now)
            print_line_out("Could not verify manifest timestamp");
        else if (!manifest_before)
            print_line_out("Manifest file was created - successful");
        else if (*now > *manifest_before)
            print_line_out("Manifest file timestamp was updated - likely successful");
        else
            print_line_out("Manifest file timestamp unchanged - cache may have been up to date");
    }
    events.event(true, 100.0, "Cache check complete");
    return {};
}

}  // namespace

Status update_steam_cache_blocking(const ipc::AppHandle& app, const std::string& profile_uuid,
                                   const std::string& cache_dir, const CacheUpdateLimits& limits) {
    const fs::path steamcmd = fs::path(cache_dir) / "steamcmd" / "steamcmd.exe";
    const fs::path install_dir = fs::path(cache_dir) / "ark_server";
    const fs::path manifest = utils::cache_manifest_path(cache_dir);
    const CacheUpdateEvents events{app, profile_uuid};

    {
        std::error_code ec;
        const auto st = fs::status(steamcmd, ec);
        if (ec || !fs::exists(st)) {
            VAM_LOG_ERROR(kAutoUpdateServiceSteamCacheLog,
                          "[AUTO-UPDATE] SteamCMD executable not found (steamcmd_path: {}, cache_dir: {})",
                          steamcmd.string(), cache_dir);
            return events.fail("SteamCMD is not installed", "SteamCMD not found at: " + steamcmd.string());
        }
    }
    events.event(true, 2.0, kStartMessage);
    print_line_out("Running SteamCMD update for cache at: " + install_dir.string());
    const auto manifest_before = file_exists(manifest) ? modified_at(manifest) : std::nullopt;

    platform::ChildCommand cmd{steamcmd.string(),
                               {"+force_install_dir", install_dir.string(), "+login", "anonymous",
                                "+app_update", "2430930", "validate", "+quit"}};
    print_line_out("SteamCMD command: " + command_line_text(cmd));

    platform::StreamLimits run_limits;
    run_limits.total = limits.total;
    run_limits.silence = limits.silence;
    run_limits.tick = limits.tick;
    CacheOutputFlags flags;
    CheckProgressReporter reporter{app, profile_uuid, 2.0, kStartMessage};
    CacheLineContext ctx{reporter, flags};
    auto run = platform::run_streamed(cmd, run_limits, [&](const platform::ReaderMessage& msg) {
        parse_steamcmd_cache_line(ctx, msg.line, msg.kind == platform::ReaderMessage::Kind::StderrLine);
    });
    if (!run.ok()) {
        VAM_LOG_ERROR(kAutoUpdateServiceSteamCacheLog,
                      "[AUTO-UPDATE] Failed to spawn SteamCMD process (steamcmd_path: {}, cache_dir: {}): {}",
                      steamcmd.string(), cache_dir, run.error());
        return events.fail("Failed to start SteamCMD", "Failed to execute SteamCMD: " + run.error());
    }
    if (auto cut = cache_run_cut_short(events, *run, cache_dir)) return std::move(*cut);
    // Killed or crashed: whatever it printed, the run did not finish.
    if (!run->exit_code) {
        VAM_LOG_ERROR(kAutoUpdateServiceSteamCacheLog,
                      "[AUTO-UPDATE] SteamCMD was ended by a signal (cache_dir: {})", cache_dir);
        return events.fail("SteamCMD failed to update cache", "SteamCMD failed: ended by a signal");
    }
    if (*run->exit_code != 0) return cache_nonzero_exit(events, *run->exit_code, flags, cache_dir);
    return cache_clean_exit(events, flags, manifest, manifest_before, cache_dir);
}

}  // namespace vam::auto_update
