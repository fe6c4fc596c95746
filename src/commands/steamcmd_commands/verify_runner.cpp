#include "commands/steamcmd_commands/verify_runner.hpp"

#include <fmt/format.h>

#include "commands/steamcmd_commands/install.hpp"
#include "ipc/event_list.hpp"
#include "ipc/events.hpp"
#include "model/error_text.hpp"
#include "platform/child_process.hpp"
#include "utils/console.hpp"

namespace vam::commands::steamcmd_commands {

namespace {

bool verify_contains(std::string_view text, std::string_view what) {
    return text.find(what) != std::string_view::npos;
}

std::string failure_explanation(std::string_view line) {
    if (verify_contains(line, "state is 0x6"))
        return "Server installation is corrupted or incomplete. The verification cannot proceed because the "
               "server files are in an invalid state. Please reinstall the server to fix this issue.";
    if (verify_contains(line, "state is 0x202"))
        return "Server update is required before verification can proceed. Please update the server first.";
    if (verify_contains(line, "state is 0x402"))
        return "Server is not installed in the specified directory. Please install the server first before "
               "attempting verification.";
    if (verify_contains(line, "state is 0x1"))
        return "Server installation is invalid or corrupted. Please reinstall the server.";
    return "SteamCMD verification error: " + std::string(trim_whitespace(line));
}

std::string progress_message(std::string_view line, float p) {
    const std::string pct = fmt::format("{:.1f}", p);
    if (verify_contains(line, "verifying install") || verify_contains(line, "Verifying installation"))
        return "Verifying server files... " + pct + "%";
    if (verify_contains(line, "downloading") || verify_contains(line, "Downloading update"))
        return "Downloading missing files... " + pct + "%";
    if (verify_contains(line, "Extracting package")) return "Extracting files... " + pct + "%";
    if (verify_contains(line, "Installing update")) return "Installing verified files... " + pct + "%";
    return "Verifying... " + pct + "%";
}

}  // namespace

void emit_verification_progress(const ipc::AppHandle& app, const std::string& profile_uuid,
                                std::string_view step, Json progress, std::string_view message) {
    (void)ipc::emit::verification_progress(app, {.message = std::string(message),
                                                 .profile_uuid = profile_uuid,
                                                 .progress = {std::move(progress)},
                                                 .step = std::string(step)});
}

void parse_verification_output_line(const ipc::AppHandle& app, const std::string& profile_uuid,
                                    std::string_view line, VerifyRunOutcome& outcome) {
    if (verify_contains(line, "Error!")) {
        outcome.error_seen = true;
        outcome.failure_message = failure_explanation(line);
        emit_verification_progress(app, profile_uuid, "Error", 0,
                                   "Verification failed - server installation issue detected");
    }
    if (auto p = parse_steamcmd_progress_line(line)) {
        const std::string shown(trim_whitespace(line));
        print_line_out(fmt::format("📊 Verification progress: {:.2f}% from line: {}", *p, shown));
        const std::string message = progress_message(line, *p);
        print_line_out(fmt::format("🔍 Emitting verification progress: {:.2f}% - {}", *p, message));
        emit_verification_progress(app, profile_uuid, "Verifying Files", percentage_value(*p), message);
    }
    if (verify_contains(line, "Update complete") || verify_contains(line, "Success! App")) {
        outcome.success_seen = true;
        emit_verification_progress(app, profile_uuid, "Complete", 100,
                                   "File verification completed successfully!");
    }
    if (verify_contains(line, "Verifying installation...") && !outcome.error_seen)
        emit_verification_progress(app, profile_uuid, "Verifying Files", 50,
                                   "Verifying installation integrity...");
}

Result<VerifyRunOutcome> run_steamcmd_verify_blocking(const ipc::AppHandle& app,
                                                      const std::string& profile_uuid,
                                                      const std::string& steamcmd_exe,
                                                      const std::vector<std::string>& args,
                                                      const SteamCmdLimits& limits) {
    platform::ChildCommand cmd{steamcmd_exe, args};
    platform::StreamLimits run_limits;
    // A silent SteamCMD is waited for: only the whole run is limited.
    run_limits.total = limits.verify_total;
    run_limits.tick = limits.tick;
    VerifyRunOutcome outcome;
    auto run = platform::run_streamed(cmd, run_limits, [&](const platform::ReaderMessage& msg) {
        if (msg.kind == platform::ReaderMessage::Kind::StdoutLine) {
            print_line_out("SteamCMD Verify: " + msg.line);
        } else {
            const std::string_view t = trim_whitespace(msg.line);
            if (!t.empty()) {
                if (!outcome.stderr_text.empty()) outcome.stderr_text += '\n';
                outcome.stderr_text += t;
            }
            print_line_out("SteamCMD Verify stderr: " + msg.line);
        }
        parse_verification_output_line(app, profile_uuid, msg.line, outcome);
    });
    if (!run.ok()) return err("Failed to execute SteamCMD for verification: " + run.error());
    switch (run->end) {
        case platform::StreamedRun::End::TotalLimit:
        case platform::StreamedRun::End::SilenceLimit:
            return err(kVerifyTimedOut);
        case platform::StreamedRun::End::PollFailed:
            return err("Failed to wait for SteamCMD completion: " + run->poll_error);
        case platform::StreamedRun::End::Exited:
            break;
    }
    outcome.exit_ok = run->exit_code == 0;
    outcome.ended_by_signal = !run->exit_code;
    return outcome;
}

}  // namespace vam::commands::steamcmd_commands
