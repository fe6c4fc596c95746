#include "model/rcon_results.hpp"

// The codecs of the records declared in rcon_results.hpp, compiled here only.
VAM_RCON_RESULT_RECORDS(VAM_RECORD_INSTANTIATE)
