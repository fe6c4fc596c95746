#include "model/steamcmd.hpp"

// The codecs of the records declared in steamcmd.hpp, compiled here only.
VAM_STEAMCMD_RECORDS(VAM_RECORD_INSTANTIATE)
