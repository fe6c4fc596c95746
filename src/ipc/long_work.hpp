#pragma once
// The long work under way (installations, verifications, updates, backups and restores, wipes,
// plugin and framework installs, copies and syncs): each piece registers itself for as long as it
// runs, so a restart can name what it would end, and the end of the program records what it cut
// short. A piece says when it has reached its outcome (`finish`): the end then lets it be, records
// nothing of it, and the notices that earlier ends left of the same work on the same server go.
// The router holds the pieces of every command the catalogue declares as long work while its
// handler runs (HeldWork); work of no command (a service's) registers itself (services/long_work.hpp).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/command.hpp"
#include "ipc/router.hpp"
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
        // Whose the piece is: its profile's uuid, else its folder; empty once released.
        std::string owner() const;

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
    // runs); ending_tools() just before it ends the tools the work runs (SteamCMD); then
    // wait_for_outcomes() lets the pieces under way reach their outcome while the program still
    // runs; cut() then cuts every piece that has not (and any begun later), and returns them with
    // those whose tool the end ended, for the record. A piece that fails by itself meanwhile (a call
    // refused by its own checks) answers its failure and is not recorded. Any thread.
    void begin_end();
    void ending_tools();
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
    // Work that waits on a tool, ended without its outcome once the end was ending the tools.
    std::vector<RunningWork> ended_unfinished_;
    std::string end_reason_ = long_work::kClosedReason;
    bool end_begun_ = false;
    bool ending_tools_ = false;
    bool cut_ = false;
};

// The registered registry; a handle made without start-up (a tool, a test) gets one on first use.
std::shared_ptr<LongWorkRegistry> long_work_handle(const ipc::AppHandle& app);

// The profile a piece of work belongs to: by its uuid, else the one installed in its folder.
const Profile* work_owner(const RunningWork& w, const std::vector<Profile>& profiles);
// Whose the work is, in the operator's words: the profile's name, else the folder or the uuid it
// names; empty for work of no profile.
std::string work_owner_name(const RunningWork& w, const std::vector<Profile>& profiles);

namespace ipc {

// The long work the router holds for a call of a command declared as long work: one piece for the
// owner its declaration's key names, or one for each when the key holds a list, none when the key is
// absent (the handler then refuses the call). Copies share the pieces; the router releases them just
// before it answers, so a page that has its answer no longer sees the work listed.
class HeldWork {
  public:
    HeldWork() = default;
    explicit HeldWork(std::shared_ptr<std::vector<LongWorkRegistry::Guard>> pieces)
        : pieces_(std::move(pieces)) {}

    // The pieces, in the order the payload names their owners.
    const std::vector<LongWorkRegistry::Guard>& pieces() const;
    // The first piece, or one that holds nothing: the work of a call of one owner, which its handler
    // finishes, asks whether the end cut it, or hands to work that takes a guard (a backup's archive).
    const LongWorkRegistry::Guard& piece() const;
    // Finishes the pieces of this owner (a profile's uuid or a folder, as the payload names it), for
    // work of several owners that reached its outcome on some.
    void finish_owner(std::string_view owner) const;

  private:
    std::shared_ptr<std::vector<LongWorkRegistry::Guard>> pieces_;
};

// Holds the pieces of a call of `entry`, which is declared as long work, into `inv.work`. The reply
// handle returned finishes them when the call succeeds and the handler does not mark the outcome
// itself (takes no HeldWork), then releases them, then answers.
ReplyHandle hold_long_work(const CommandEntry& entry, Invocation& inv, ReplyHandle reply);

}  // namespace ipc

}  // namespace vam
