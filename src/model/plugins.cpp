#include "model/plugins.hpp"

// The codecs of the records declared in plugins.hpp, compiled here only.
VAM_PLUGIN_RECORDS(VAM_RECORD_INSTANTIATE)
