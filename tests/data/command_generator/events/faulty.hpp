// An event list with a row of each fault: a code name that is not the wire name's, a name listed
// twice, a row out of order and a line that is no row (one with a pages' type written beside it).
// clang-format off
#define VAM_EVENTS(X) \
    X(greeting_sent, "greeting-sent", Greeting) \
    X(greet_withdrawn, "greeting_withdrawn", Text) \
    X(greeting_sent, "greeting-sent", Greeting) \
    X(aardvark_seen, "aardvark_seen", Text) \
    X(wave_seen, "wave:seen", Object, "{ hand?: string }") \
    X(zebra_seen, "zebra seen", Text)
// clang-format on
