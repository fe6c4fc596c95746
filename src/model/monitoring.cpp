#include "model/monitoring.hpp"

// The codecs of the records declared in monitoring.hpp, compiled here only.
VAM_MONITORING_RECORDS(VAM_RECORD_INSTANTIATE)
