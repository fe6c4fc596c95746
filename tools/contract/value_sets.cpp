#include "contract/contract.hpp"
#include "model/backup_settings.hpp"
#include "model/discord.hpp"
#include "model/long_work.hpp"
#include "model/rcon_manager_tables.hpp"
#include "model/schedule_requests.hpp"
#include "model/server_wipe.hpp"

namespace vam::contract {

// The enumerations that pages key a table by (advice, labels, descriptions per value), under the
// names the pages use: a value added or renamed here fails the pages' type check until each such
// table has it. The schedule types of backups, wipes and scheduled commands are named although
// their fields stay text: a stored type outside the set has a meaning of its own there.
void value_sets(Writer& w) {
    w.value_set<BackupScheduleType>("BackupScheduleType");
    w.value_set<CommandScheduleType>("CommandScheduleType");
    w.value_set<LongWorkKind>("LongWorkKind");
    w.value_set<PanelMode>("PanelMode");
    w.value_set<ScheduleType>("ScheduleType");
    w.value_set<WipeScheduleType>("WipeScheduleType");
}

}  // namespace vam::contract
