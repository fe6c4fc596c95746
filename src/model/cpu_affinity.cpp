#include "model/cpu_affinity.hpp"

// The codecs of the records declared in cpu_affinity.hpp, compiled here only.
VAM_CPU_AFFINITY_RECORDS(VAM_RECORD_INSTANTIATE)
