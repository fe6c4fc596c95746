#include "model/auto_update.hpp"

// The codecs of the records declared in auto_update.hpp, compiled here only.
VAM_AUTO_UPDATE_RECORDS(VAM_RECORD_INSTANTIATE)
