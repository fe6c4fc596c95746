#pragma once
// One refresh of the shared server cache with SteamCMD: its output turned into check progress and
// into the markers that decide, with the exit code, whether the refresh succeeded.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "ipc/command.hpp"
#include "runtime/result.hpp"
#include "services/auto_update_service/check_progress.hpp"

namespace vam::auto_update {

// The time limits of one refresh: in all, without any output line, and the longest wait for a line
// (so the limits and the exit are noticed this quickly).
struct CacheUpdateLimits {
    std::chrono::milliseconds total{std::chrono::hours(2)};
    std::chrono::milliseconds silence{std::chrono::minutes(10)};
    std::chrono::milliseconds tick{250};
};

struct CacheOutputFlags {
    bool already_up_to_date = false;
    bool success_seen = false;
    bool error_state_0x6 = false;
};

struct CacheLineContext {
    CheckProgressReporter& reporter;
    CacheOutputFlags& flags;
};

// Prints the line, reports its stage progress and notes the outcome markers it carries.
void parse_steamcmd_cache_line(CacheLineContext& ctx, std::string_view line, bool is_stderr);

// The percentage of a "progress: 45.23" or "(1,024 of 4,096 KB)" line, clamped to 0..100.
std::optional<double> parse_steamcmd_progress(std::string_view line);

// The whole refresh of <cache_dir>/ark_server, blocking the calling thread until SteamCMD has ended
// or a limit was passed. `profile_uuid` is only the profile the progress events name.
Status update_steam_cache_blocking(const ipc::AppHandle& app, const std::string& profile_uuid,
                                   const std::string& cache_dir, const CacheUpdateLimits& limits);

}  // namespace vam::auto_update
