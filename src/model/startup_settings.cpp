#include "model/startup_settings.hpp"

// The codecs of the records declared in startup_settings.hpp, compiled here only.
VAM_STARTUP_SETTING_RECORDS(VAM_RECORD_INSTANTIATE)
