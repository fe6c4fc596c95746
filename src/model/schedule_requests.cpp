#include "model/schedule_requests.hpp"

// The codecs of the records declared in schedule_requests.hpp, compiled here only.
VAM_SCHEDULE_REQUEST_RECORDS(VAM_RECORD_INSTANTIATE)
VAM_SCHEDULE_REQUEST_ENUMS(VAM_ENUM_INSTANTIATE)
