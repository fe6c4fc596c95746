// A sound event list: a record payload, a string, a record written sorted and an empty object.
#include "model/greetings.hpp"

// clang-format off
#define VAM_EVENTS(X) \
    X(greeting_sent, "greeting-sent", Greeting) \
    X(greeting_withdrawn, "greeting_withdrawn", Text) \
    X(wave_seen, "wave:seen", Sorted<Wave>) \
    X(waves_stopped, "waves_stopped", Empty)
// clang-format on
