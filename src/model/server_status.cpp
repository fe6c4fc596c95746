#include "model/server_status.hpp"

// The codecs of the records declared in server_status.hpp, compiled here only.
VAM_SERVER_STATUS_RECORDS(VAM_RECORD_INSTANTIATE)
VAM_SERVER_STATUS_ENUMS(VAM_ENUM_INSTANTIATE)
