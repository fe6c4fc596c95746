#include "model/crash_detection.hpp"

// The codecs of the records declared in crash_detection.hpp, compiled here only.
VAM_CRASH_DETECTION_TABLE_RECORDS(VAM_RECORD_INSTANTIATE)
