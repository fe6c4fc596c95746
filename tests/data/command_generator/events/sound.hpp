// A sound event list: a record payload, a string and an object typed on the pages.
#include "model/greetings.hpp"

// clang-format off
#define VAM_EVENTS(X) \
    X(greeting_sent, "greeting-sent", Greeting, "-") \
    X(greeting_withdrawn, "greeting_withdrawn", Text, "string") \
    X(wave_seen, "wave:seen", Object, "{ hand?: string }")
// clang-format on
