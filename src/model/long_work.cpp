#include "model/long_work.hpp"

// The codecs of the records and enumerations declared in long_work.hpp, compiled here only.
VAM_LONG_WORK_RECORDS(VAM_RECORD_INSTANTIATE)
VAM_LONG_WORK_ENUMS(VAM_ENUM_INSTANTIATE)
