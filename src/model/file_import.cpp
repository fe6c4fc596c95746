#include "model/file_import.hpp"

// The codecs of the records declared in file_import.hpp, compiled here only.
VAM_FILE_IMPORT_RECORDS(VAM_RECORD_INSTANTIATE)
