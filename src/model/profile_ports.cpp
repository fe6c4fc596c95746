#include "model/profile_ports.hpp"

// The codecs of the records declared in profile_ports.hpp, compiled here only.
VAM_PROFILE_PORT_RECORDS(VAM_RECORD_INSTANTIATE)
