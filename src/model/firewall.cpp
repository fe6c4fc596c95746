#include "model/firewall.hpp"

// The codecs of the records declared in firewall.hpp, compiled here only.
VAM_FIREWALL_RECORDS(VAM_RECORD_INSTANTIATE)
