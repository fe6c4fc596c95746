/*
 * Hands out one mutex per SteamCMD folder and tracks which profiles are being verified, all under
 * one short-held lock.
 */
#include "services/steamcmd_runs.hpp"

#include <system_error>

#include "runtime/first_use.hpp"

namespace vam {

std::shared_ptr<AsyncMutex> SteamCmdRuns::steamcmd_turn(const std::filesystem::path& steamcmd_dir) {
    std::error_code ec;
    // Relative parts and links are resolved, and the folder need not exist yet.
    auto key = std::filesystem::weakly_canonical(std::filesystem::absolute(steamcmd_dir, ec), ec);
    if (ec) key = steamcmd_dir.lexically_normal();
    std::lock_guard l(m_);
    // Lookup and creation share the lock, so two first callers get the same mutex.
    auto& turn = turns_[key.string()];
    if (!turn) turn = AsyncMutex::make();
    return turn;
}

bool SteamCmdRuns::claim_verification(const std::string& profile_uuid) {
    std::lock_guard l(m_);
    return verifying_.insert(profile_uuid).second;
}

// No owner is checked: only the caller whose claim returned true may release it.
void SteamCmdRuns::release_verification(const std::string& profile_uuid) {
    std::lock_guard l(m_);
    verifying_.erase(profile_uuid);
}

bool SteamCmdRuns::is_verifying(const std::string& profile_uuid) {
    std::lock_guard l(m_);
    return verifying_.count(profile_uuid) > 0;
}

std::shared_ptr<SteamCmdRuns> steamcmd_runs_handle(const ipc::AppHandle& app) {
    return registered_or_made<SteamCmdRuns>(*app.state);
}

}  // namespace vam
