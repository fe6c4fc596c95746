#include "model/map_entries.hpp"

// The codecs of the records declared in map_entries.hpp, compiled here only.
VAM_MAP_ENTRY_RECORDS(VAM_RECORD_INSTANTIATE)
