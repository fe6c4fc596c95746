#include "model/profile.hpp"

// The codecs of the records declared in profile.hpp, compiled here only.
VAM_PROFILE_RECORDS(VAM_RECORD_INSTANTIATE)
