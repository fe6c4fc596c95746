#include "model/server_processes.hpp"

// The codecs of the records declared in server_processes.hpp, compiled here only.
VAM_SERVER_PROCESS_RECORDS(VAM_RECORD_INSTANTIATE)
