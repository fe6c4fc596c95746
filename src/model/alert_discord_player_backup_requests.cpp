#include "model/alert_discord_player_backup_requests.hpp"

// The codecs of the records declared in alert_discord_player_backup_requests.hpp, compiled here only.
VAM_ALERT_DISCORD_PLAYER_BACKUP_REQUEST_RECORDS(VAM_RECORD_INSTANTIATE)
