#include "model/server_wipe.hpp"

// The codecs of the records declared in server_wipe.hpp, compiled here only.
VAM_SERVER_WIPE_RECORDS(VAM_RECORD_INSTANTIATE)
