#include "model/long_work.hpp"

// The codecs of the records declared in long_work.hpp, compiled here only.
VAM_LONG_WORK_RECORDS(VAM_RECORD_INSTANTIATE)
