#include "model/elevation.hpp"

// The codecs of the records declared in elevation.hpp, compiled here only.
VAM_ELEVATION_RECORDS(VAM_RECORD_INSTANTIATE)
