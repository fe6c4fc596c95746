#include "services/long_work.hpp"

#include <cctype>
#include <map>

#include "database/db_conn.hpp"
#include "database/interrupted_work.hpp"
#include "database/profiles.hpp"
#include "logging/log.hpp"
#include "runtime/first_use.hpp"

namespace vam {

namespace {

constexpr const char* kLongWorkLog = "services::long_work";

}  // namespace

const Profile* work_owner(const RunningWork& w, const std::vector<Profile>& profiles) {
    for (const auto& p : profiles)
        if (w.profile_uuid.empty() ? !w.install_path.empty() && p.install_path == w.install_path
                                   : p.uuid == w.profile_uuid)
            return &p;
    return nullptr;
}

std::string work_owner_name(const RunningWork& w, const std::vector<Profile>& profiles) {
    if (const Profile* p = work_owner(w, profiles)) return p->name;
    return w.profile_uuid.empty() ? w.install_path : w.profile_uuid;
}

LongWorkRegistry::Guard& LongWorkRegistry::Guard::operator=(Guard&& o) noexcept {
    if (this != &o) {
        release();
        registry_ = std::move(o.registry_);
        id_ = std::exchange(o.id_, 0);
    }
    return *this;
}

void LongWorkRegistry::Guard::release() {
    if (id_ == 0) return;
    if (auto r = registry_.lock()) r->end(id_);
    id_ = 0;
}

std::optional<std::string> LongWorkRegistry::Guard::ended() const {
    if (id_ == 0) return std::nullopt;
    auto r = registry_.lock();
    if (!r || !r->ending()) return std::nullopt;
    std::lock_guard l(r->m_);
    auto it = r->running_.find(id_);
    if (it == r->running_.end()) return std::nullopt;
    // "the backup" and "The Server Manager restarted" as one sentence.
    std::string label = it->second.label;
    std::string reason = r->end_reason_;
    if (!label.empty()) label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
    if (reason.starts_with("The ")) reason[0] = 't';
    return label + " was ended: " + reason;
}

LongWorkRegistry::Guard LongWorkRegistry::begin(RunningWork work) {
    work.started_at = clock.unix_seconds();
    std::lock_guard l(m_);
    work.id = next_id_++;
    const auto id = work.id;
    running_.emplace(id, std::move(work));
    return Guard(weak_from_this(), id);
}

void LongWorkRegistry::end(std::uint64_t id) {
    std::lock_guard l(m_);
    running_.erase(id);
}

std::vector<RunningWork> LongWorkRegistry::running() const {
    std::lock_guard l(m_);
    std::vector<RunningWork> out;
    out.reserve(running_.size());
    for (const auto& [id, w] : running_) out.push_back(w);
    return out;
}

void LongWorkRegistry::set_end_reason(std::string reason) {
    std::lock_guard l(m_);
    end_reason_ = std::move(reason);
}

std::string LongWorkRegistry::end_reason() const {
    std::lock_guard l(m_);
    return end_reason_;
}

void LongWorkRegistry::begin_end() {
    ending_ = true;
}

std::shared_ptr<LongWorkRegistry> long_work_handle(const ipc::AppHandle& app) {
    return registered_or_made<LongWorkRegistry>(*app.state);
}

LongWorkRegistry::Guard track_profile_work(const ipc::AppHandle& app, LongWorkKind kind,
                                           std::string profile_uuid, std::string label) {
    if (!app.state) return {};
    return long_work_handle(app)->begin({0, kind, std::move(profile_uuid), "", std::move(label), 0});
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
    return long_work_handle(app)->begin({0, kind, "", std::move(install_path), std::move(label), 0});
}

std::size_t record_interrupted_work(const ipc::AppHandle& app) {
    auto registry = app.state ? app.state->try_get<LongWorkRegistry>() : nullptr;
    if (!registry) return 0;
    const auto running = registry->running();
    if (running.empty()) return 0;
    const std::string reason = registry->end_reason();
    const std::int64_t now = registry->clock.unix_seconds();
    auto db = app.state->try_get<DbConn>();
    auto log_failure = [&](const std::string& cause) {
        VAM_LOG_ERROR(kLongWorkLog, "[APP] Failed to record the {} piece(s) of work the end interrupts: {}",
                      running.size(), cause);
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
    for (const auto& w : running) {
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
