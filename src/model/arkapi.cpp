#include "model/arkapi.hpp"

// The codecs of the records declared in arkapi.hpp, compiled here only.
VAM_ARKAPI_RECORDS(VAM_RECORD_INSTANTIATE)
