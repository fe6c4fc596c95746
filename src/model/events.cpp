#include "model/events.hpp"

// The codecs of the records declared in events.hpp, compiled here only.
VAM_EVENT_RECORDS(VAM_RECORD_INSTANTIATE)
