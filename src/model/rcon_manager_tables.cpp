#include "model/rcon_manager_tables.hpp"

// The codecs of the records declared in rcon_manager_tables.hpp, compiled here only.
VAM_RCON_MANAGER_TABLE_RECORDS(VAM_RECORD_INSTANTIATE)
