#include "model/requests.hpp"

// The codecs of the records declared in requests.hpp, compiled here only.
VAM_REQUEST_RECORDS(VAM_RECORD_INSTANTIATE)
