#pragma once
// The long work under way (installations, verifications, updates, backups and restores, wipes,
// plugin and framework installs, copies and syncs): each piece registers itself for as long as it
// runs, so a restart can name what it would end, and the end of the program records what it cut
// short. A piece says when it has reached its outcome (`finish`): the end then lets it be, records
// nothing of it, and the notices that earlier ends left of the same work on the same server go.
#include <chrono>
#include <condition_variable>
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
inline constexpr LongWorkKind kWipe = LongWorkKind::Wipe;

// Why the program ended, as recorded with what it cut short.
inline constexpr const char* kClosedReason = "The Server Manager was closed";
inline constexpr const char* kRestartedReason = "The Server Manager restarted";
inline constexpr const char* kUpdateRestartReason = "The Server Manager restarted to install its update";
inline constexpr const char* kElevatedRestartReason =
    "The Server Manager restarted with administrator rights";

// For tests that drive the running program: a comma-separated list of kinds whose work waits, just
// before it takes its outcome (an archive its name, a wipe's backup folder its own), until the end
// has begun ("backup"), or until the end has cut it ("backup:cut").
inline constexpr const char* kHoldVariable = "VAM_TEST_HOLD_WORK";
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
        Guard(std::weak_ptr<LongWorkRegistry> registry, std::uint64_t id, ipc::AppHandle app)
            : registry_(std::move(registry)), id_(id), app_(std::move(app)) {}
        Guard(Guard&& o) noexcept
            : registry_(std::move(o.registry_)), id_(std::exchange(o.id_, 0)), app_(std::move(o.app_)) {}
        Guard& operator=(Guard&& o) noexcept;
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() { release(); }
        void release();
        // Once the program's end has begun, what work the end stopped answers (an installation
        // whose SteamCMD it ended): its ended_text(); none before, or once released.
        std::optional<std::string> ended() const;

        // The piece has reached its outcome: the end no longer cuts it and records nothing of it,
        // and the notices of the same kind of work on its server are cleared. False when the end
        // has cut it already: the piece must then stop without taking its outcome. Any thread.
        bool finish() const;
        // Passes a result on, finishing the piece when it is a success.
        template <class R>
        R finished_if_ok(R result) const {
            if (result.ok()) (void)finish();
            return result;
        }
        // Whether the end has cut the piece: it stops at its next step, failing with ended_text().
        bool cut() const;
        // "The backup was ended: the Server Manager restarted".
        std::string ended_text() const;
        // The test hook of kHoldVariable; nothing unless it names this piece's kind. Blocking.
        void hold_for_test() const;

      private:
        std::weak_ptr<LongWorkRegistry> registry_;
        std::uint64_t id_ = 0;
        ipc::AppHandle app_;
    };

    // `started_at` is stamped here. `app` is where a finished piece clears its notices.
    Guard begin(RunningWork work, ipc::AppHandle app = {});
    // What runs now, in the order it began.
    std::vector<RunningWork> running() const;

    // ---- The end. begin_end() as it begins (from then on no start that was waiting for its moment
    // runs); then wait_for_outcomes() lets the pieces under way reach their outcome while the program
    // still runs; cut() then cuts every piece that has not (and any begun later), and returns them
    // with those that ended without their outcome since the end began, for the record. Any thread.
    void begin_end();
    bool ending() const;
    // True once every piece left is one the end does not wait for (an installation, a verification
    // or an update, which wait on SteamCMD or a countdown) and has not finished; false at `until`.
    bool wait_for_outcomes(std::chrono::steady_clock::time_point until);
    std::vector<RunningWork> cut();

    // Said by what ends the program on purpose (a restart), before it ends it; the reason recorded
    // with the work it cuts short. Without one the program was closed.
    void set_end_reason(std::string reason);
    std::string end_reason() const;

    Clock clock;

  private:
    struct Piece {
        RunningWork work;
        bool finished = false;
        bool cut = false;
    };
    void end(std::uint64_t id);

    mutable std::mutex m_;
    std::condition_variable changed_;
    std::uint64_t next_id_ = 1;
    std::map<std::uint64_t, Piece> running_;
    // Ended without their outcome once the end had begun: cut by it (a tool it ended, most often).
    std::vector<RunningWork> ended_unfinished_;
    std::string end_reason_ = long_work::kClosedReason;
    bool end_begun_ = false;
    bool cut_ = false;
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
// Finishes the pieces of such a run whose profile has a successful record among `results` (records
// with `profile_uuid` and `success`).
template <class Results>
void finish_succeeded_profiles(const std::vector<LongWorkRegistry::Guard>& work,
                               const std::vector<std::string>& profile_uuids, const Results& results) {
    for (std::size_t i = 0; i < work.size() && i < profile_uuids.size(); ++i)
        for (const auto& r : results)
            if (r.profile_uuid == profile_uuids[i] && r.success) {
                (void)work[i].finish();
                break;
            }
}
// The same for work known by the folder it works in; the profile with that install path, if any,
// is found when the work is listed or recorded.
LongWorkRegistry::Guard track_folder_work(const ipc::AppHandle& app, LongWorkKind kind,
                                          std::string install_path, std::string label);

// The profile a piece of work belongs to: by its uuid, else the one installed in its folder.
const Profile* work_owner(const RunningWork& w, const std::vector<Profile>& profiles);
// Whose the work is, in the operator's words: the profile's name, else the folder or the uuid it
// names; empty for work of no profile.
std::string work_owner_name(const RunningWork& w, const std::vector<Profile>& profiles);

// What the end does with the long work under way, once it has begun and has ended the tools the work
// runs: each piece gets until `finish_by` to reach its outcome while the program still runs (so what
// finishes writes its outcome and answers its call); the rest is cut, recorded as interrupted with
// the end's reason and logged, and gets until `stop_by` to stop. Installations, verifications and
// updates are not waited for. How many pieces were recorded.
std::size_t end_long_work(const ipc::AppHandle& app, std::chrono::steady_clock::time_point finish_by,
                          std::chrono::steady_clock::time_point stop_by);

// Records these pieces as interrupted, with the end's reason, and logs each. How many were recorded.
std::size_t record_interrupted_work(const ipc::AppHandle& app, const std::vector<RunningWork>& cut);

}  // namespace vam
