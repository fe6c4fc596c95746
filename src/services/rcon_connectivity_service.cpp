#include "services/rcon_connectivity_service.hpp"

#include <algorithm>
#include <set>

#include "database/profiles.hpp"
#include "ipc/event_list.hpp"
#include "ipc/events.hpp"
#include "model/server_status.hpp"
#include "runtime/deadline.hpp"
#include "runtime/periodic.hpp"
#include "services/pass_profiles.hpp"
#include "utils/console.hpp"

namespace vam {

namespace {

bool pingable(std::optional<ServerStatus> s) {
    return s == ServerStatus::Online || s == ServerStatus::Stopping;
}

std::uint64_t unix_seconds(std::chrono::system_clock::time_point t) {
    auto s = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
    return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

}  // namespace

RconCheckResult rcon_ping(RconPool& pool, ConfigCache& cache, const std::string& install_path) {
    auto config = cache.get_rcon_config(install_path);
    if (!config.ok()) return {false, "RCON config error: " + config.error()};
    auto reply = pool.execute(config->key(), *config, "ping");
    if (!reply.ok()) return {false, "RCON ping failed: " + reply.error()};
    return {true, std::nullopt};
}

RconConnectivityService::RconConnectivityService(std::shared_ptr<DbConn> db, ServerStatusLookup status,
                                                 MarkerManager markers, std::shared_ptr<RconPool> pool,
                                                 std::shared_ptr<ConfigCache> cache, ipc::AppHandle app)
    : db_(std::move(db)),
      status_(std::move(status)),
      markers_(std::move(markers)),
      pool_(std::move(pool)),
      cache_(std::move(cache)),
      app_(std::move(app)) {}

awaitable<void> RconConnectivityService::run() {
    auto self = shared_from_this();
    auto ticket = generation_.start();
    co_await run_periodically(
        PeriodicSchedule{period},
        [self, ticket] {
            return ticket.current() && MarkerManager::read_flag(self->markers_.rcon_connectivity_running);
        },
        [self] { return self->run_pass(); });
}

Status RconConnectivityService::push(const Profile& profile, const RconStatus& status) {
    RconStatusEvent event{profile.uuid, profile.tracking_id, status.is_connected,
                          unix_seconds(status.last_check), status.error};
    auto sent = ipc::emit::rcon_status_updated(app_, event);
    if (!sent.ok()) return err("Failed to emit RCON status event: " + sent.error());
    return {};
}

awaitable<void> RconConnectivityService::run_pass() {
    ++pass_counter_;
    auto profiles = co_await list_pass_profiles(db_);
    if (!profiles.ok()) {
        print_line_err(profiles.error());
        co_return;
    }
    co_await blocking([this, &profiles] { check_profiles(*profiles); });
}

void RconConnectivityService::check_profiles(const std::vector<Profile>& profiles) {
    if (pass_counter_ > kPurgeAfterPasses) {
        pass_counter_ = 0;
        std::set<std::string> listed;
        for (const auto& p : profiles) listed.insert(p.uuid);
        std::lock_guard l(m_);
        std::erase_if(statuses_, [&](const auto& e) { return !listed.count(e.first); });
    }

    for (const auto& profile : profiles) {
        RconCheckResult result{false, "Server is offline"};
        if (pingable(status_ ? status_(profile.tracking_id) : std::nullopt))
            result = rcon_ping(*pool_, *cache_, profile.install_path);

        auto now = clock();
        {
            std::lock_guard l(m_);
            auto it = statuses_.find(profile.uuid);
            if (it != statuses_.end() && it->second.is_connected == result.is_connected) {
                bool clock_went_back = now < it->second.last_check;
                auto age = std::chrono::duration_cast<std::chrono::seconds>(now - it->second.last_check);
                if (clock_went_back || age <= kSteadyRepeat) continue;  // unchanged and recently pushed
            }
            statuses_[profile.uuid] = RconStatus{result.is_connected, now, result.error};
        }
        if (auto marked = markers_.set_server_connectivity(profile.uuid, result.is_connected); !marked.ok())
            print_line_err("Failed to update server connectivity marker: " + marked.error());
        auto sent = push(profile, RconStatus{result.is_connected, now, result.error});
        if (!sent.ok()) {
            print_line_err(sent.error());
            continue;
        }
        print_line_out("RCON status updated for " + profile.name + ": " +
                       (result.is_connected ? "Connected" : "Disconnected"));
        if (result.error) print_line_out("RCON error for " + profile.name + ": " + *result.error);
    }
}

Status RconConnectivityService::check_server(const std::string& profile_uuid) {
    Profile profile;
    {
        VAM_TRY(auto guard, db_->lock_db());
        VAM_TRY(auto profiles, database::get_all_profiles(*guard));
        auto it = std::find_if(profiles.begin(), profiles.end(),
                               [&](const Profile& p) { return p.uuid == profile_uuid; });
        if (it == profiles.end()) return err("Profile with UUID " + profile_uuid + " not found");
        profile = *it;
    }
    if (!pingable(status_ ? status_(profile.tracking_id) : std::nullopt)) return err("Server is not online");
    auto result = rcon_ping(*pool_, *cache_, profile.install_path);
    RconStatus stored{result.is_connected, clock(), result.error};
    {
        std::lock_guard l(m_);
        statuses_[profile.uuid] = stored;
    }
    return push(profile, stored);
}

std::optional<bool> RconConnectivityService::get_status(const std::string& profile_uuid) {
    std::lock_guard l(m_);
    auto it = statuses_.find(profile_uuid);
    if (it == statuses_.end()) return std::nullopt;
    return it->second.is_connected;
}

void RconConnectivityService::on_status_changed(const std::string& payload) {
    auto doc = json_parse_value(payload);
    if (!doc.ok()) return;
    auto event = from_json<ServerStatusEvent>(*doc);
    if (!event.ok() || event->new_status != ServerStatus::Online) return;
    // Counted from here, so a waiter also waits for the look-up of the profile.
    {
        std::lock_guard l(threads_m_);
        ++running_checks_;
    }
    spawn(
        [self = shared_from_this(), tracking_id = event->tracking_id,
         name = event->profile_name]() -> awaitable<void> {
            auto uuid = co_await with_db(
                self->db_,
                [tracking_id](database::Connection& c) -> std::optional<std::string> {
                    auto profiles = database::get_all_profiles(c);
                    if (!profiles.ok()) return std::nullopt;
                    for (const auto& p : *profiles)
                        if (p.tracking_id == tracking_id) return p.uuid;
                    return std::nullopt;
                },
                [](const std::string&) -> std::optional<std::string> { return std::nullopt; });
            if (!uuid) {
                std::lock_guard l(self->threads_m_);
                --self->running_checks_;
                self->threads_cv_.notify_all();
                co_return;
            }
            print_line_out("Server " + name + " came online, triggering immediate RCON check");
            // The count drops when the check itself ends, so a waiter never sees a check still running.
            auto done = co_await blocking_with_deadline(
                [self, uuid = *uuid] {
                    (void)self->check_server(uuid);
                    std::lock_guard l(self->threads_m_);
                    --self->running_checks_;
                    self->threads_cv_.notify_all();
                    return true;
                },
                kListenerCheckLimit);
            if (!done) print_line_err("RCON check for " + name + " is still running after its time limit");
        },
        "RCON check of a server that came online");
}

void RconConnectivityService::wait_for_listener_checks() {
    std::unique_lock l(threads_m_);
    threads_cv_.wait(l, [&] { return running_checks_ == 0; });
}

}  // namespace vam
