#include "model/alerts.hpp"

// The codecs of the records declared in alerts.hpp, compiled here only.
VAM_ALERT_TABLE_RECORDS(VAM_RECORD_INSTANTIATE)
