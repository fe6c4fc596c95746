#include "model/mod_cache.hpp"

// The codecs of the records declared in mod_cache.hpp, compiled here only.
VAM_MOD_CACHE_RECORDS(VAM_RECORD_INSTANTIATE)
