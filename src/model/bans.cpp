#include "model/bans.hpp"

// The codecs of the records declared in bans.hpp, compiled here only.
VAM_BAN_RECORDS(VAM_RECORD_INSTANTIATE)
