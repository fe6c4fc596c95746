#include "model/config_scheduler.hpp"

// The codecs of the records declared in config_scheduler.hpp, compiled here only.
VAM_CONFIG_SCHEDULER_RECORDS(VAM_RECORD_INSTANTIATE)
