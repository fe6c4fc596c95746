#pragma once
// A profile's rules as its stored row records them: one profile's firewall work at a time, its
// removal (for the commands and the profile deletion) and the check at every start. The shared
// connection is held only to read or write the row, never while netsh runs. Everything here blocks.
#include <memory>
#include <optional>
#include <string>

#include "database/db_conn.hpp"
#include "model/firewall.hpp"
#include "runtime/result.hpp"
#include "services/profile_services.hpp"
#include "services/setup_context.hpp"

namespace vam::commands::firewall_commands {

// Held while one profile's rules and row are read and changed: two commands (or a command and a
// start) on one profile would otherwise interleave their netsh runs and leave two rule sets or none.
// Other profiles go on meanwhile.
class ProfileFirewallLock {
  public:
    explicit ProfileFirewallLock(std::string profile_uuid);
    ~ProfileFirewallLock();
    ProfileFirewallLock(const ProfileFirewallLock&) = delete;
    ProfileFirewallLock& operator=(const ProfileFirewallLock&) = delete;

  private:
    std::string uuid_;
};

// The profile's row, the shared connection held for that read only.
Result<std::optional<FirewallSettings>> read_firewall_row(DbConn& db, const std::string& profile_uuid);
// The current time as the table stores it.
std::string firewall_time_now();

// Deletes the rules the profile's row names (not the row); no row is success. Takes the lock of
// the profile when `take_lock`.
Status delete_profile_firewall_rules(DbConn& db, const std::string& profile_uuid, bool take_lock = true);

// The start's check: with the rules wanted, a changed name or port set rebuilds them under the
// current name; otherwise they are switched on, or made when they are missing. The flags line is
// printed. Takes the profile's lock.
Status reconcile_firewall_rules(const std::string& profile_uuid, const std::string& profile_name,
                                const std::string& install_path, DbConn& db);

// What the profile deletion calls.
class ProfileFirewallRemover final : public profile_commands::FirewallRuleRemover {
  public:
    [[nodiscard]] awaitable<Status> delete_profile_firewall_rules(std::shared_ptr<DbConn> db,
                                                                  std::string profile_uuid) override;
};

void build_firewall_rule_remover(SetupContext& ctx);

}  // namespace vam::commands::firewall_commands
