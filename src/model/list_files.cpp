#include "model/list_files.hpp"

// The codecs of the records declared in list_files.hpp, compiled here only.
VAM_LIST_FILE_RECORDS(VAM_RECORD_INSTANTIATE)
