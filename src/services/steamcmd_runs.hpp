#pragma once
// Who may run SteamCMD when. SteamCMD keeps its own state in its folder, and two processes on one
// folder fail or corrupt it: runs on one SteamCMD folder take turns, in the order they asked. The
// shared server cache has one writer at a time: a download into it (installation or cache update)
// and the copies out of it hold `cache_update_lock`. A profile's files are verified by one
// verification at a time.
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "ipc/command.hpp"
#include "runtime/async_mutex.hpp"

namespace vam {

class SteamCmdRuns {
  public:
    std::shared_ptr<AsyncMutex> cache_update_lock = AsyncMutex::make();

    // The turn of one SteamCMD folder, the same however its path is spelt.
    std::shared_ptr<AsyncMutex> steamcmd_turn(const std::filesystem::path& steamcmd_dir);

    // Test-and-set: false when the profile is already being verified.
    bool claim_verification(const std::string& profile_uuid);
    void release_verification(const std::string& profile_uuid);
    bool is_verifying(const std::string& profile_uuid);

  private:
    std::mutex m_;
    std::map<std::string, std::shared_ptr<AsyncMutex>> turns_;
    std::set<std::string> verifying_;
};

// The registered object; a handle made without start-up's registration (tools, tests) gets one on
// first use.
std::shared_ptr<SteamCmdRuns> steamcmd_runs_handle(const ipc::AppHandle& app);

}  // namespace vam
