#include "model/settings.hpp"

// The codecs of the records declared in settings.hpp, compiled here only.
VAM_SETTING_RECORDS(VAM_RECORD_INSTANTIATE)
