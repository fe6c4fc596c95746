#include "model/player_profile_backups.hpp"

// The codecs of the records declared in player_profile_backups.hpp, compiled here only.
VAM_PLAYER_PROFILE_BACKUP_RECORDS(VAM_RECORD_INSTANTIATE)
