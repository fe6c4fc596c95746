#pragma once
// The long work under way (installations, verifications, updates, backups and restores, plugin and
// framework installs, copies and syncs): each piece registers itself for as long as it runs, so a
// restart can name what it would end, and the end of the program records what it cut short.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ipc/command.hpp"
#include "model/long_work.hpp"
#include "model/profile.hpp"
#include "runtime/clock.hpp"

namespace vam {

// The kinds, by the names the callers have always used.
namespace long_work {
inline constexpr LongWorkKind kInstall = LongWorkKind::Install;
inline constexpr LongWorkKind kVerify = LongWorkKind::Verify;
inline constexpr LongWorkKind kUpdate = LongWorkKind::Update;
inline constexpr LongWorkKind kSteamCmdInstall = LongWorkKind::SteamCmdInstall;
inline constexpr LongWorkKind kFrameworkInstall = LongWorkKind::FrameworkInstall;
inline constexpr LongWorkKind kPluginInstall = LongWorkKind::PluginInstall;
inline constexpr LongWorkKind kBackup = LongWorkKind::Backup;
inline constexpr LongWorkKind kRestore = LongWorkKind::Restore;
inline constexpr LongWorkKind kCopy = LongWorkKind::Copy;
inline constexpr LongWorkKind kSync = LongWorkKind::Sync;

// Why the program ended, as recorded with what it cut short.
inline constexpr const char* kClosedReason = "The Server Manager was closed";
inline constexpr const char* kRestartedReason = "The Server Manager restarted";
inline constexpr const char* kUpdateRestartReason = "The Server Manager restarted to install its update";
inline constexpr const char* kElevatedRestartReason =
    "The Server Manager restarted with administrator rights";
}  // namespace long_work

struct RunningWork {
    std::uint64_t id = 0;
    LongWorkKind kind = LongWorkKind::Install;
    // The profile, when the work is of one; else the folder it works in, when it has one.
    std::string profile_uuid;
    std::string install_path;
    // In the operator's words: "the server installation".
    std::string label;
    std::int64_t started_at = 0;
};

class LongWorkRegistry : public std::enable_shared_from_this<LongWorkRegistry> {
  public:
    // Holds one piece's place while it runs; moving it moves the place, and its end removes it.
    class Guard {
      public:
        Guard() = default;
        Guard(std::weak_ptr<LongWorkRegistry> registry, std::uint64_t id)
            : registry_(std::move(registry)), id_(id) {}
        Guard(Guard&& o) noexcept : registry_(std::move(o.registry_)), id_(std::exchange(o.id_, 0)) {}
        Guard& operator=(Guard&& o) noexcept;
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() { release(); }
        void release();
        // Once the program's end has begun, what work that stops for it answers: "The backup was
        // ended: the Server Manager restarted"; none before, or once released.
        std::optional<std::string> ended() const;

      private:
        std::weak_ptr<LongWorkRegistry> registry_;
        std::uint64_t id_ = 0;
    };

    // `started_at` is stamped here.
    Guard begin(RunningWork work);
    // What runs now, in the order it began.
    std::vector<RunningWork> running() const;

    // Said by what ends the program on purpose (a restart), before it ends it; the reason recorded
    // with the work it cuts short. Without one the program was closed.
    void set_end_reason(std::string reason);
    std::string end_reason() const;
    // Said once, as the program's end begins: from then on, work that can stop on its way does
    // (see Guard::ended), and no start that was waiting for its moment runs. Any thread.
    void begin_end();
    bool ending() const { return ending_.load(); }

    Clock clock;

  private:
    void end(std::uint64_t id);

    mutable std::mutex m_;
    std::uint64_t next_id_ = 1;
    std::map<std::uint64_t, RunningWork> running_;
    std::string end_reason_ = long_work::kClosedReason;
    std::atomic<bool> ending_{false};
};

// The registered registry; a handle made without start-up (a tool, a test) gets one on first use.
std::shared_ptr<LongWorkRegistry> long_work_handle(const ipc::AppHandle& app);

// Registers a piece of work of a profile (by uuid) for as long as the guard lives.
LongWorkRegistry::Guard track_profile_work(const ipc::AppHandle& app, LongWorkKind kind,
                                           std::string profile_uuid, std::string label);
// One piece for each profile work of one run reaches (a plugin installed on several servers).
std::vector<LongWorkRegistry::Guard> track_profiles_work(const ipc::AppHandle& app, LongWorkKind kind,
                                                         const std::vector<std::string>& profile_uuids,
                                                         const std::string& label);
// The same for work known by the folder it works in; the profile with that install path, if any,
// is found when the work is listed or recorded.
LongWorkRegistry::Guard track_folder_work(const ipc::AppHandle& app, LongWorkKind kind,
                                          std::string install_path, std::string label);

// The profile a piece of work belongs to: by its uuid, else the one installed in its folder.
const Profile* work_owner(const RunningWork& w, const std::vector<Profile>& profiles);
// Whose the work is, in the operator's words: the profile's name, else the folder or the uuid it
// names; empty for work of no profile.
std::string work_owner_name(const RunningWork& w, const std::vector<Profile>& profiles);

// Records every piece still running as interrupted, with the end's reason, and logs each; called
// once the program's loop has ended, before anything is stopped. How many were recorded.
std::size_t record_interrupted_work(const ipc::AppHandle& app);

}  // namespace vam
