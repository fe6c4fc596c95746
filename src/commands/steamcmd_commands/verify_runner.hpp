#pragma once
// One SteamCMD validation of a server's files, run on a thread of the blocking pool: its output is
// read line by line as it comes, turned into "verification_progress" events, and into what the
// verification decides its outcome by.
#include <string>
#include <string_view>
#include <vector>

#include "commands/steamcmd_commands/run_support.hpp"
#include "ipc/command.hpp"
#include "runtime/result.hpp"

namespace vam::commands::steamcmd_commands {

struct VerifyRunOutcome {
    // The non-blank standard-error lines, trimmed, joined by line feeds.
    std::string stderr_text;
    // The explanation of the last error line.
    std::string failure_message;
    bool exit_ok = false;
    // Killed or crashed: whatever it printed, the run did not finish.
    bool ended_by_signal = false;
    bool error_seen = false;
    bool success_seen = false;
};

// "verification_progress" of one profile; `progress` an integer, a number or null.
void emit_verification_progress(const ipc::AppHandle& app, const std::string& profile_uuid,
                                std::string_view step, Json progress, std::string_view message);

// Reads one output line into the outcome, emitting its events.
void parse_verification_output_line(const ipc::AppHandle& app, const std::string& profile_uuid,
                                    std::string_view line, VerifyRunOutcome& outcome);

// Runs SteamCMD with `args` to its end; a run longer than the limit is killed with everything it
// started.
Result<VerifyRunOutcome> run_steamcmd_verify_blocking(const ipc::AppHandle& app,
                                                      const std::string& profile_uuid,
                                                      const std::string& steamcmd_exe,
                                                      const std::vector<std::string>& args,
                                                      const SteamCmdLimits& limits);

inline constexpr const char* kVerifyTimedOut = "SteamCMD verification timed out after 2 hours";

}  // namespace vam::commands::steamcmd_commands
