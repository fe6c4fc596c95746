#include "model/rcon_manager_requests.hpp"

// The codecs of the records declared in rcon_manager_requests.hpp, compiled here only.
VAM_RCON_MANAGER_REQUEST_RECORDS(VAM_RECORD_INSTANTIATE)
