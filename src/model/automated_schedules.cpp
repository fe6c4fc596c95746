#include "model/automated_schedules.hpp"

// The codecs of the records declared in automated_schedules.hpp, compiled here only.
VAM_AUTOMATED_SCHEDULE_RECORDS(VAM_RECORD_INSTANTIATE)
