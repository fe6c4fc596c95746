#pragma once
// The stages an update session passes through: plain text keys as stored in `current_stage`, each
// with the text shown under the progress bar and its percentage. Keys outside the table (a stage
// written by a later release, "cancelled") read as "Processing..." at 0.
#include <string_view>

namespace vam::auto_update {

inline constexpr std::string_view kStageCheckingUpdates = "checking_updates";
inline constexpr std::string_view kStagePreparingShutdown = "preparing_shutdown";
inline constexpr std::string_view kStageShuttingDown = "shutting_down";
inline constexpr std::string_view kStageUpdatingGame = "updating_game";
inline constexpr std::string_view kStageUpdatingCache = "updating_cache";
inline constexpr std::string_view kStageStartingServer = "starting_server";
inline constexpr std::string_view kStageCompleted = "completed";
inline constexpr std::string_view kStageFailed = "failed";
inline constexpr std::string_view kStageCancelled = "cancelled";
inline constexpr std::string_view kStageInterrupted = "interrupted";

double stage_progress_percentage(std::string_view stage);
std::string_view stage_user_text(std::string_view stage);

}  // namespace vam::auto_update
