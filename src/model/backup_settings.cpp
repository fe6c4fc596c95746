#include "model/backup_settings.hpp"

// The codecs of the records declared in backup_settings.hpp, compiled here only.
VAM_BACKUP_SETTING_RECORDS(VAM_RECORD_INSTANTIATE)
