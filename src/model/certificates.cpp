#include "model/certificates.hpp"

// The codecs of the records declared in certificates.hpp, compiled here only.
VAM_CERTIFICATE_RECORDS(VAM_RECORD_INSTANTIATE)
