/*
 * Counts the profiles that are offline and installed, looking at the disk only where remembered
 * looks no longer hold. A plan is made under the memo's lock during a visit to the read
 * connection: it yields either the finished number or the paths to look at. Those paths are looked
 * at on the blocking pool with the lock released, then the lock is taken again to store the looks
 * and count. The memo is shared between calls, so the finishing step allows for rows and looks
 * that changed in between.
 */
#include "services/discord/offline_count.hpp"

#include <algorithm>
#include <memory>
#include <unordered_set>
#include <utility>

#include "database/db_manager.hpp"
#include "runtime/first_use.hpp"
#include "services/discord/handler.hpp"
#include "services/discord/panel.hpp"
#include "services/server_status_service.hpp"
#include "utils/locked.hpp"

namespace vam::discord {

namespace {

using StatusEntry = std::optional<std::pair<ServerStatus, std::uint64_t>>;

// The update time is part of the entry, so a look taken under an earlier update stops holding even
// if the status itself reads the same.
StatusEntry entry_of(const std::map<std::string, ServerStatusInfo>& statuses,
                     const std::string& tracking_id) {
    const auto it = statuses.find(tracking_id);
    if (it == statuses.end()) return std::nullopt;
    return std::pair{it->second.status, it->second.last_updated};
}

bool counts_as_offline(const StatusEntry& entry) {
    return !entry || entry->first == ServerStatus::Offline;
}

// A look holds while the profile's status entry equals the one it was taken under and its age is
// below the limit. Two absent entries compare equal, so servers without a status can reuse looks
// too.
bool look_holds(const OfflineCountMemo& memo, const std::string& path, const StatusEntry& entry,
                LookClock::time_point now) {
    const auto it = memo.looks.find(path);
    return it != memo.looks.end() && it->second.status_entry == entry &&
           now - it->second.looked_at < kInstallationLookAge;
}

// The count over the memo's rows and looks; kept only when every look it needed held (one missing
// or out of date means rows renewed or statuses written by another click since this count's plan).
std::uint32_t count_and_keep(OfflineCountMemo& memo, const std::map<std::string, ServerStatusInfo>& statuses,
                             std::uint64_t generation, LookClock::time_point now) {
    std::uint32_t n = 0;
    bool complete = true;
    // The count is as old as the oldest look it used: it holds no longer than that look does.
    LookClock::time_point oldest = now;
    for (const auto& row : memo.profiles.rows) {
        const StatusEntry entry = entry_of(statuses, row.tracking_id);
        if (!counts_as_offline(entry) || row.install_path.empty()) continue;
        const auto it = memo.looks.find(row.install_path);
        if (it == memo.looks.end()) {
            // The path adds nothing to this answer, but the number will not be kept for later
            // calls.
            complete = false;
            continue;
        }
        // An outdated look still adds its last known result to the returned number; it only
        // prevents that number from being remembered.
        complete = complete && look_holds(memo, row.install_path, entry, now);
        oldest = std::min(oldest, it->second.looked_at);
        n += it->second.installed ? 1 : 0;
    }
    if (complete) {
        memo.count = n;
        memo.generation = generation;
        memo.counted_at = oldest;
    } else {
        memo.count.reset();
    }
    return n;
}

void forget_gone_installations(OfflineCountMemo& memo) {
    // Looks are kept by path, so a path still used by some profile keeps its look even if the
    // profile that prompted it is gone.
    std::unordered_set<std::string> paths;
    for (const auto& row : memo.profiles.rows) paths.insert(row.install_path);
    for (auto it = memo.looks.begin(); it != memo.looks.end();)
        it = paths.count(it->first) ? std::next(it) : memo.looks.erase(it);
}

}  // namespace

std::variant<std::uint32_t, InstallationsToLook> plan_offline_count(OfflineCountMemo& memo, bool rows_renewed,
                                                                    const ServerStatusService* status,
                                                                    LookClock::time_point now) {
    // Read before the statuses: if the generation moves between the two reads, the count is filed
    // under the older one and the next plan recounts instead of reusing it.
    const std::uint64_t generation = status ? status->status_generation() : 0;
    if (rows_renewed) {
        // Changed rows invalidate the number but not the looks, so a new profile costs a look at
        // its own path only.
        memo.count.reset();
        forget_gone_installations(memo);
    }
    if (memo.count && memo.generation == generation && now - memo.counted_at < kInstallationLookAge)
        return *memo.count;
    InstallationsToLook plan;
    plan.generation = generation;
    if (status) plan.statuses = status->get_all_statuses();
    std::unordered_set<std::string> asked;
    for (const auto& row : memo.profiles.rows) {
        const StatusEntry entry = entry_of(plan.statuses, row.tracking_id);
        if (!counts_as_offline(entry) || row.install_path.empty()) continue;
        if (look_holds(memo, row.install_path, entry, now)) continue;
        // Profiles sharing a path ask for one look: three offline rows on two paths give at most
        // two entries.
        if (asked.insert(row.install_path).second) plan.paths.push_back(row.install_path);
    }
    // Every needed look holds, so the count comes from memory without a trip to the blocking pool.
    if (plan.paths.empty()) return count_and_keep(memo, plan.statuses, generation, now);
    return plan;
}

// `installed[i]` answers `plan.paths[i]`. The rows are the memo's present ones, perhaps renewed
// since the plan, while the statuses are those of the plan.
std::uint32_t finish_offline_count(OfflineCountMemo& memo, const InstallationsToLook& plan,
                                   const std::vector<bool>& installed, LookClock::time_point now) {
    // The entry each look was taken under, that of the first offline profile of its path.
    std::unordered_map<std::string, StatusEntry> entries;
    for (const auto& row : memo.profiles.rows) {
        const StatusEntry entry = entry_of(plan.statuses, row.tracking_id);
        if (counts_as_offline(entry)) entries.emplace(row.install_path, entry);
    }
    for (std::size_t i = 0; i < plan.paths.size() && i < installed.size(); ++i) {
        const auto e = entries.find(plan.paths[i]);
        // A path whose profile went while it was looked at is not kept.
        if (e == entries.end()) continue;
        memo.looks[plan.paths[i]] = InstallationLook{installed[i], e->second, now};
    }
    // Filed under the plan's generation: if that was 7 and the service moved to 8 during the
    // looks, the next plan finds 8 and does not reuse this number.
    return count_and_keep(memo, plan.statuses, plan.generation, now);
}

namespace {

using KeptOfflineCount = Locked<OfflineCountMemo>;
using Planned = std::variant<std::uint32_t, InstallationsToLook>;

// The profiles renewed from the read connection when their stamp moved, and the plan made: right on
// the calling worker when the connection is free.
[[nodiscard]] awaitable<Result<Planned>> plan_count(database::DatabaseManager& manager,
                                                    std::shared_ptr<KeptOfflineCount> kept,
                                                    std::shared_ptr<ServerStatusService> status) {
    // The memo is locked inside the visit, so renewing the rows and planning over them form one
    // step. The lock ends with the lambda and is not held across a suspension; the captured shared
    // pointers keep memo and service alive until it has run.
    co_return co_await manager.read_now([kept, status](database::Connection& c) -> Result<Planned> {
        auto memo = kept->lock();
        if (!memo.ok()) return err(memo.error());
        VAM_TRY(const bool renewed, database::refresh_profile_installs(c, (*memo)->profiles));
        return plan_offline_count(**memo, renewed, status.get(), LookClock::now());
    });
}

}  // namespace

// Gives the number only if it can be had without looking at the disk; an empty optional means
// looks are needed, and the plan is dropped. Without a database manager the answer is a known 0,
// not an empty one.
awaitable<Result<std::optional<std::uint32_t>>> known_offline_installed_count(ipc::AppHandle app) {
    auto manager = app.state->try_get<database::DatabaseManager>();
    if (!manager) co_return std::optional<std::uint32_t>(0u);
    auto planned = co_await plan_count(*manager, registered_or_made<KeptOfflineCount>(*app.state),
                                       app.state->try_get<ServerStatusService>());
    if (!planned.ok()) co_return err("Failed to acquire read lock: " + planned.error());
    if (const auto* n = std::get_if<std::uint32_t>(&*planned)) co_return std::optional<std::uint32_t>(*n);
    co_return std::optional<std::uint32_t>();
}

awaitable<Result<std::uint32_t>> count_offline_installed_servers(ipc::AppHandle app) {
    auto manager = app.state->try_get<database::DatabaseManager>();
    if (!manager) co_return 0u;
    auto kept = registered_or_made<KeptOfflineCount>(*app.state);
    auto planned = co_await plan_count(*manager, kept, app.state->try_get<ServerStatusService>());
    if (!planned.ok()) co_return err("Failed to acquire read lock: " + planned.error());
    // A number here means no look was needed, so the blocking pool is skipped.
    if (const auto* n = std::get_if<std::uint32_t>(&*planned)) co_return *n;
    // The installations are looked at on the blocking pool, without the memo's lock.
    auto plan = std::make_shared<InstallationsToLook>(std::get<InstallationsToLook>(std::move(*planned)));
    // Results are pushed in the order of the paths, which the finishing step relies on to match
    // them by index. The plan is shared because it is read both on the pool and afterwards here.
    const std::vector<bool> installed = co_await blocking([plan] {
        std::vector<bool> out;
        out.reserve(plan->paths.size());
        for (const auto& path : plan->paths) out.push_back(server_exe_path(path));
        return out;
    });
    // Other calls may have renewed rows or stored looks since the first lock, so the count is made
    // afresh over the memo as it now stands.
    auto memo = kept->lock();
    if (!memo.ok()) co_return err("Failed to acquire read lock: " + memo.error());
    co_return finish_offline_count(**memo, *plan, installed, LookClock::now());
}

}  // namespace vam::discord
