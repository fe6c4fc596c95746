#include "model/player_lists.hpp"

// The codecs of the records declared in player_lists.hpp, compiled here only.
VAM_PLAYER_LIST_RECORDS(VAM_RECORD_INSTANTIATE)
