/*
 * Keeps a profile's firewall rules in step with its stored row, letting one caller at a time work
 * on a given uuid. The start's check detects the wanted ports, reads the row, asks netsh what the
 * rules hold, and then either leaves the set in place and switches it on or replaces it and
 * rewrites the row. Deletion reads the same row to learn which names to remove. The row is written
 * last, after netsh has accepted the new rules, so a failed rebuild leaves the old name recorded.
 */
#include "commands/firewall_commands/profile_rules.hpp"

#include <condition_variable>
#include <mutex>
#include <set>

#include "commands/firewall_commands/rules.hpp"
#include "database/firewall.hpp"
#include "logging/log.hpp"
#include "platform/child_process.hpp"
#include "utils/console_lines.hpp"
#include "utils/time.hpp"

namespace vam::commands::firewall_commands {

namespace {

constexpr const char* kFirewallCommandsProfileRulesLog = "commands::firewall_commands";

// The keys now held, in one set for the whole process; the mutex guards the set only and is not
// held during the firewall work.
struct BusyProfiles {
    std::mutex mutex;
    std::condition_variable freed;
    std::set<std::string> uuids;
};

BusyProfiles& busy_profiles() {
    static BusyProfiles b;
    return b;
}

const char* rule_flag(bool b) {
    return b ? "true" : "false";
}

}  // namespace

// Finding the key free and inserting it happen under one mutex hold, so two waiters cannot both
// take it. The lock is not recursive: a thread that already holds a uuid and asks for it again
// waits forever.
ProfileFirewallLock::ProfileFirewallLock(std::string profile_uuid) : uuid_(std::move(profile_uuid)) {
    auto& b = busy_profiles();
    std::unique_lock l(b.mutex);
    b.freed.wait(l, [&] { return !b.uuids.count(uuid_); });
    b.uuids.insert(uuid_);
}

ProfileFirewallLock::~ProfileFirewallLock() {
    auto& b = busy_profiles();
    {
        std::lock_guard l(b.mutex);
        b.uuids.erase(uuid_);
    }
    // Waiters for different uuids share this one condition variable. Waking a single one could
    // pick a waiter whose uuid is still held, while the one that could go on sleeps.
    b.freed.notify_all();
}

Result<std::optional<FirewallSettings>> read_firewall_row(DbConn& db, const std::string& profile_uuid) {
    VAM_TRY(auto guard, db.lock_db());
    return database::get_firewall_settings_by_profile(*guard, profile_uuid);
}

std::string firewall_time_now() {
    return format_rfc3339(std::chrono::system_clock::now());
}

Status delete_profile_firewall_rules(DbConn& db, const std::string& profile_uuid, bool take_lock) {
    std::optional<ProfileFirewallLock> lock;
    // A caller that already holds this profile's lock must pass false, or it would wait for
    // itself.
    if (take_lock) lock.emplace(profile_uuid);
    VAM_TRY(auto row, read_firewall_row(db, profile_uuid));
    if (!row) return {};
    // Every rule is made through netsh: where there is none, none of the row's rules can exist, and
    // the row must still be removable.
    if (!platform::program_available("netsh")) {
        VAM_LOG_INFO(kFirewallCommandsProfileRulesLog,
                     "[FIREWALL] No netsh on this system: no rules to delete for {}", row->rule_name);
        return {};
    }
    VAM_LOG_INFO(kFirewallCommandsProfileRulesLog, "[FIREWALL] Deleting firewall rules: {}, protocol: {}",
                 row->rule_name, row->protocol);
    return delete_firewall_rules(row->rule_name, row->protocol);
}

Status reconcile_firewall_rules(const std::string& profile_uuid, const std::string& profile_name,
                                const std::string& install_path, DbConn& db) {
    ProfileFirewallLock lock(profile_uuid);
    VAM_TRY(std::string detected, detect_server_ports(install_path));
    VAM_TRY(auto row, read_firewall_row(db, profile_uuid));
    if (!row || !row->enabled) return {};
    VAM_TRY(auto current_ports, query_firewall_rule_ports(row->rule_name, row->protocol));
    // No rules reads as an empty list. The detected list holds at least the RCON port, so missing
    // rules count as changed ports and take the rebuild path.
    const std::string current = current_ports.value_or("");
    const bool name_changed = row->profile_name != profile_name;
    // The rules list their ports sorted, the detection in game-port order: the same set is no change.
    const bool ports_changed = !same_ports(detected, current);
    utils::print_out("Firewall check for " + profile_name + ": profile_name_changed=" +
                     rule_flag(name_changed) + ", ports_changed=" + rule_flag(ports_changed) +
                     " (detected: '" + detected + "', current: '" + current + "')");
    if (!name_changed && !ports_changed) {
        VAM_TRY(bool exists, firewall_rules_exist(row->rule_name, row->protocol));
        if (exists) return set_firewall_rules_enabled(row->rule_name, true, row->protocol);
        return add_firewall_rules(row->rule_name, detected, row->protocol, install_path);
    }
    const std::string new_name = profile_base_name(profile_name);
    // Rules that cannot be deleted are left behind; the new set is what matters for the start.
    if (auto deleted = delete_firewall_rules(row->rule_name, row->protocol); !deleted.ok())
        VAM_LOG_WARN(kFirewallCommandsProfileRulesLog, "[FIREWALL] Old rules not all deleted: {}",
                     deleted.error());
    // A failure returns before the row is touched. The row then keeps the old profile name, so
    // after a rename the next check sees the difference again and retries.
    VAM_TRY_VOID(add_firewall_rules(new_name, detected, row->protocol, install_path));
    FirewallSettings updated = *row;
    updated.profile_name = profile_name;
    updated.rule_name = new_name;
    updated.updated_at = firewall_time_now();
    VAM_TRY(auto guard, db.lock_db());
    return database::update_firewall_settings(*guard, updated);
}

awaitable<Status> ProfileFirewallRemover::delete_profile_firewall_rules(std::shared_ptr<DbConn> db,
                                                                        std::string profile_uuid) {
    co_return co_await blocking([db = std::move(db), uuid = std::move(profile_uuid)] {
        // The namespace is spelled out because the member of the same name hides the free
        // function. The captured shared_ptr keeps the connection alive while the blocking work
        // runs.
        return firewall_commands::delete_profile_firewall_rules(*db, uuid);
    });
}

void build_firewall_rule_remover(SetupContext& ctx) {
    ctx.manage<profile_commands::FirewallRuleRemover>(std::make_shared<ProfileFirewallRemover>());
}

}  // namespace vam::commands::firewall_commands
