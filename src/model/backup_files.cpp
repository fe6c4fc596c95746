#include "model/backup_files.hpp"

// The codecs of the records declared in backup_files.hpp, compiled here only.
VAM_BACKUP_FILE_RECORDS(VAM_RECORD_INSTANTIATE)
