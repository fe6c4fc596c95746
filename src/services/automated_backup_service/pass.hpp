#pragma once
// One pass of the automated backups: the switch and the profiles to back up read (those excluded
// left out), then a backup queued for each.
#include <cstddef>
#include <vector>

#include "database/sqlite.hpp"
#include "runtime/channel.hpp"
#include "runtime/result.hpp"
#include "services/automated_backup_service.hpp"

namespace vam {

struct AutomatedBackupPass {
    bool enabled = false;
    std::size_t total = 0;               // profiles before the exclusions
    std::vector<BackupQueueItem> items;  // a first attempt a profile, in the listing's order
};

Result<AutomatedBackupPass> read_automated_backup_pass(database::Connection& conn);
// Queues the items, moved out; how many could not be queued (the receiver gone).
std::size_t queue_automated_backups(const ChannelSender<BackupQueueItem>& sender,
                                    std::vector<BackupQueueItem>& items);

}  // namespace vam
