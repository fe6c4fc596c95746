#include "model/rcon_manager_tables.hpp"

// The codecs of the records and enumerations declared in rcon_manager_tables.hpp, compiled here only.
VAM_RCON_MANAGER_TABLE_RECORDS(VAM_RECORD_INSTANTIATE)
VAM_RCON_MANAGER_TABLE_ENUMS(VAM_ENUM_INSTANTIATE)
