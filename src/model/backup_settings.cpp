#include "model/backup_settings.hpp"

// The codecs of the records and enumerations declared in backup_settings.hpp, compiled here only.
VAM_BACKUP_SETTING_RECORDS(VAM_RECORD_INSTANTIATE)
VAM_BACKUP_SETTING_ENUMS(VAM_ENUM_INSTANTIATE)
