#include "model/server_wipe.hpp"

// The codecs of the records and enumerations declared in server_wipe.hpp, compiled here only.
VAM_SERVER_WIPE_RECORDS(VAM_RECORD_INSTANTIATE)
VAM_SERVER_WIPE_ENUMS(VAM_ENUM_INSTANTIATE)
