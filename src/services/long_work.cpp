#include "services/long_work.hpp"

#include "database/db_conn.hpp"
#include "database/interrupted_work.hpp"
#include "database/profiles.hpp"
#include "logging/log.hpp"

namespace vam {

namespace {

constexpr const char* kLongWorkLog = "services::long_work";

}  // namespace

LongWorkRegistry::Guard track_profile_work(const ipc::AppHandle& app, LongWorkKind kind,
                                           std::string profile_uuid, std::string label) {
    if (!app.state) return {};
    return long_work_handle(app)->begin({0, kind, std::move(profile_uuid), "", std::move(label), 0}, app);
}

std::vector<LongWorkRegistry::Guard> track_profiles_work(const ipc::AppHandle& app, LongWorkKind kind,
                                                         const std::vector<std::string>& profile_uuids,
                                                         const std::string& label) {
    std::vector<LongWorkRegistry::Guard> guards;
    guards.reserve(profile_uuids.size());
    for (const auto& uuid : profile_uuids) guards.push_back(track_profile_work(app, kind, uuid, label));
    return guards;
}

LongWorkRegistry::Guard track_folder_work(const ipc::AppHandle& app, LongWorkKind kind,
                                          std::string install_path, std::string label) {
    if (!app.state) return {};
    return long_work_handle(app)->begin({0, kind, "", std::move(install_path), std::move(label), 0}, app);
}

std::size_t end_long_work(const ipc::AppHandle& app, std::chrono::steady_clock::time_point finish_by,
                          std::chrono::steady_clock::time_point stop_by) {
    auto registry = app.state ? app.state->try_get<LongWorkRegistry>() : nullptr;
    if (!registry) return 0;
    registry->begin_end();
    (void)registry->wait_for_outcomes(finish_by);
    const auto cut = registry->cut();
    const auto recorded = record_interrupted_work(app, cut);
    (void)registry->wait_for_outcomes(stop_by);
    return recorded;
}

std::size_t record_interrupted_work(const ipc::AppHandle& app, const std::vector<RunningWork>& cut) {
    auto registry = app.state ? app.state->try_get<LongWorkRegistry>() : nullptr;
    if (!registry || cut.empty()) return 0;
    const std::string reason = registry->end_reason();
    const std::int64_t now = registry->clock.unix_seconds();
    auto db = app.state->try_get<DbConn>();
    auto log_failure = [&](const std::string& cause) {
        VAM_LOG_ERROR(kLongWorkLog, "[APP] Failed to record the {} piece(s) of work the end interrupts: {}",
                      cut.size(), cause);
    };
    if (!db) {
        log_failure("no database");
        return 0;
    }
    auto g = db->lock_db(log_failure);
    if (!g.ok()) return 0;
    auto read = database::get_all_profiles(**g);
    const std::vector<Profile> profiles = read.ok() ? std::move(read).value() : std::vector<Profile>{};
    std::vector<InterruptedWork> rows;
    for (const auto& w : cut) {
        const Profile* owner = work_owner(w, profiles);
        InterruptedWork row;
        row.kind = w.kind;
        if (owner)
            row.profile_uuid = owner->uuid;
        else if (!w.profile_uuid.empty())
            row.profile_uuid = w.profile_uuid;
        row.label = w.label;
        row.reason = reason;
        row.started_at = w.started_at;
        row.interrupted_at = now;
        const std::string whose = work_owner_name(w, profiles);
        VAM_LOG_WARN(kLongWorkLog, "[APP] {}{}{} was interrupted: {}", whose, whose.empty() ? "" : ": ",
                     w.label, reason);
        rows.push_back(std::move(row));
    }
    if (auto written = database::insert_interrupted_work(**g, rows); !written.ok()) {
        log_failure(written.error());
        return 0;
    }
    return rows.size();
}

}  // namespace vam
