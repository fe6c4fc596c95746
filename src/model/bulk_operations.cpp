#include "model/bulk_operations.hpp"

// The codecs of the records declared in bulk_operations.hpp, compiled here only.
VAM_BULK_OPERATION_RECORDS(VAM_RECORD_INSTANTIATE)
