#include "commands/firewall_commands.hpp"

#include "database/firewall.hpp"
#include "database/profiles.hpp"
#include "logging/log.hpp"

namespace vam::commands::firewall_commands {

namespace {

constexpr const char* kFirewallCommandsLog = "commands::firewall_commands";

const char* flag(bool b) {
    return b ? "true" : "false";
}

template <class F>
Status write_row(DbConn& db, F write) {
    VAM_TRY(auto guard, db.lock_db());
    return write(*guard);
}

// "[FIREWALL] [<name> (<uuid>)] ", the name as the profiles table has it now.
std::string log_prefix(DbConn& db, const std::string& uuid) {
    std::string name = "Unknown";
    if (auto guard = db.lock_db(); guard.ok()) name = database::get_profile_name(**guard, uuid);
    return "[FIREWALL] [" + name + " (" + uuid + ")] ";
}

// The row changed to what the request asks; the rules are already in that state.
FirewallSettings requested_row(const CreateFirewallRequest& r, const std::string& base_name,
                               const std::string& now) {
    return FirewallSettings{r.profile_uuid, r.enabled, r.profile_name, r.protocol, base_name, now, now};
}

Status create_firewall(const CreateFirewallRequest& r, const std::string& base_name, const std::string& ports,
                       const std::string& now, DbConn& db) {
    VAM_LOG_INFO(kFirewallCommandsLog, "[FIREWALL] Creating new firewall settings");
    if (r.enabled) {
        VAM_LOG_INFO(kFirewallCommandsLog, "[FIREWALL] Creating Windows firewall rules: {}, ports: {}",
                     base_name, ports);
        VAM_TRY_VOID(add_firewall_rules(base_name, ports, r.protocol, r.install_path));
    }
    VAM_TRY_VOID(write_row(db, [&](database::Connection& c) {
        return database::insert_firewall_settings(c, requested_row(r, base_name, now));
    }));
    VAM_LOG_INFO(kFirewallCommandsLog, "[FIREWALL] Firewall settings created successfully");
    return {};
}

// Deletes the row's set before anything is added, so a profile never holds two sets.
void delete_old_rules(const FirewallSettings& row) {
    VAM_LOG_INFO(kFirewallCommandsLog, "[FIREWALL] Deleting old rules: {}", row.rule_name);
    if (auto deleted = delete_firewall_rules(row.rule_name, row.protocol); !deleted.ok())
        VAM_LOG_WARN(kFirewallCommandsLog, "[FIREWALL] Old rules not all deleted: {}", deleted.error());
}

Status update_firewall(const CreateFirewallRequest& r, const FirewallSettings& row,
                       const std::string& base_name, const std::string& ports, const std::string& now,
                       DbConn& db) {
    VAM_LOG_INFO(kFirewallCommandsLog, "[FIREWALL] Updating existing firewall settings");
    if (r.protocol != row.protocol || base_name != row.rule_name) {
        VAM_LOG_INFO(kFirewallCommandsLog, "[FIREWALL] Rule update needed (protocol or name changed)");
        delete_old_rules(row);
        if (r.enabled) {
            VAM_LOG_INFO(kFirewallCommandsLog, "[FIREWALL] Creating new rules: {}, ports: {}", base_name,
                         ports);
            VAM_TRY_VOID(add_firewall_rules(base_name, ports, r.protocol, r.install_path));
        }
    } else if (r.enabled != row.enabled) {
        VAM_LOG_INFO(kFirewallCommandsLog, "[FIREWALL] Toggling rule enabled state to: {}", flag(r.enabled));
        if (r.enabled) {
            // Made afresh with the installation's current ports, in place of the disabled set.
            delete_old_rules(row);
            VAM_TRY_VOID(add_firewall_rules(base_name, ports, r.protocol, r.install_path));
        } else {
            VAM_TRY_VOID(set_firewall_rules_enabled(base_name, false, r.protocol));
        }
    }
    VAM_TRY_VOID(write_row(db, [&](database::Connection& c) {
        return database::update_firewall_settings(c, requested_row(r, base_name, now));
    }));
    VAM_LOG_INFO(kFirewallCommandsLog, "[FIREWALL] Firewall settings updated successfully");
    return {};
}

Status create_or_update_blocking(const CreateFirewallRequest& r, DbConn& db) {
    VAM_LOG_INFO(kFirewallCommandsLog,
                 "[FIREWALL] Create/update firewall for profile: {} ({}), protocol: {}, enabled: {}",
                 r.profile_name, r.profile_uuid, r.protocol, flag(r.enabled));
    // Refused before anything runs or is stored, whatever the switch says.
    VAM_TRY_VOID(expand_protocol(r.protocol));
    const std::string now = firewall_time_now();
    ProfileFirewallLock lock(r.profile_uuid);
    auto ports = detect_server_ports(r.install_path);
    if (!ports.ok()) {
        VAM_LOG_ERROR(kFirewallCommandsLog, "[FIREWALL] Failed to detect ports: {}", ports.error());
        return err(ports.take_error());
    }
    VAM_LOG_INFO(kFirewallCommandsLog, "[FIREWALL] Detected ports: {}", *ports);
    const std::string base_name = profile_base_name(r.profile_name);
    VAM_TRY(auto row, read_firewall_row(db, r.profile_uuid));
    if (!row) return create_firewall(r, base_name, *ports, now, db);
    return update_firewall(r, *row, base_name, *ports, now, db);
}

Status set_enabled_blocking(const std::string& uuid, bool enabled, DbConn& db) {
    ProfileFirewallLock lock(uuid);
    const std::string pre = log_prefix(db, uuid);
    VAM_LOG_INFO(kFirewallCommandsLog, "{}Setting firewall enabled to {}", pre, flag(enabled));
    VAM_TRY(auto row, read_firewall_row(db, uuid));
    if (!row) {
        VAM_LOG_ERROR(kFirewallCommandsLog, "{}Firewall settings not found", pre);
        return err("Firewall settings not found for this profile");
    }
    VAM_LOG_INFO(kFirewallCommandsLog, "[FIREWALL] {} firewall rules: {}, protocol: {}",
                 enabled ? "Enabling" : "Disabling", row->rule_name, row->protocol);
    VAM_TRY_VOID(set_firewall_rules_enabled(row->rule_name, enabled, row->protocol));
    VAM_TRY_VOID(write_row(db, [&](database::Connection& c) {
        return database::update_firewall_enabled_status(c, uuid, enabled, firewall_time_now());
    }));
    VAM_LOG_INFO(kFirewallCommandsLog, "{}Firewall state updated successfully", pre);
    return {};
}

Status remove_blocking(const std::string& uuid, DbConn& db) {
    ProfileFirewallLock lock(uuid);
    const std::string pre = log_prefix(db, uuid);
    VAM_LOG_INFO(kFirewallCommandsLog, "{}Removing firewall", pre);
    VAM_TRY_VOID(delete_profile_firewall_rules(db, uuid, false));
    VAM_TRY_VOID(
        write_row(db, [&](database::Connection& c) { return database::delete_firewall_settings(c, uuid); }));
    VAM_LOG_INFO(kFirewallCommandsLog, "{}Firewall settings removed successfully", pre);
    return {};
}

}  // namespace

[[nodiscard]] awaitable<Status> create_or_update_firewall(CreateFirewallRequest request, Db db) {
    co_return co_await blocking(
        [request = std::move(request), db = db.ptr] { return create_or_update_blocking(request, *db); });
}

[[nodiscard]] awaitable<Status> set_firewall_enabled_for_profile(std::string profile_uuid, bool enabled,
                                                                 Db db) {
    co_return co_await blocking([uuid = std::move(profile_uuid), enabled, db = db.ptr] {
        return set_enabled_blocking(uuid, enabled, *db);
    });
}

[[nodiscard]] awaitable<Status> remove_firewall_for_profile(std::string profile_uuid, Db db) {
    co_return co_await blocking(
        [uuid = std::move(profile_uuid), db = db.ptr] { return remove_blocking(uuid, *db); });
}

[[nodiscard]] awaitable<Result<std::vector<FirewallSettings>>> list_firewall_settings(Db db) {
    VAM_LOG_DEBUG(kFirewallCommandsLog, "[FIREWALL] Listing all firewall settings");
    co_return co_await with_db(
        db.ptr, [](database::Connection& c) { return database::select_all_firewall_settings(c); });
}

[[nodiscard]] awaitable<Result<std::optional<FirewallSettings>>> get_firewall_settings(
    std::string profile_uuid, Db db) {
    co_return co_await blocking([uuid = std::move(profile_uuid), db = db.ptr] {
        VAM_LOG_DEBUG(kFirewallCommandsLog, "{}Getting firewall settings", log_prefix(*db, uuid));
        return read_firewall_row(*db, uuid);
    });
}

[[nodiscard]] awaitable<Result<std::optional<std::string>>> get_firewall_rule_ports(std::string rule_name,
                                                                                    std::string protocol) {
    co_return co_await blocking([rule_name = std::move(rule_name), protocol = std::move(protocol)] {
        return query_firewall_rule_ports(rule_name, protocol);
    });
}

[[nodiscard]] awaitable<Result<std::string>> get_detected_server_ports(std::string install_path) {
    VAM_LOG_DEBUG(kFirewallCommandsLog, "[FIREWALL] Detecting server ports at: {}", install_path);
    co_return co_await blocking([path = std::move(install_path)] { return detect_server_ports(path); });
}

}  // namespace vam::commands::firewall_commands
