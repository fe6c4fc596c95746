#include "model/player_storage.hpp"

// The codecs of the records declared in player_storage.hpp, compiled here only.
VAM_PLAYER_STORAGE_RECORDS(VAM_RECORD_INSTANTIATE)
