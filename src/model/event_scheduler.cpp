#include "model/event_scheduler.hpp"

// The codecs of the records declared in event_scheduler.hpp, compiled here only.
VAM_EVENT_SCHEDULER_RECORDS(VAM_RECORD_INSTANTIATE)
