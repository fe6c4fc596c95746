// An event list with a row of each fault: a code name that is not the wire name's, a name listed
// twice, a row out of order and a line that is no row.
// clang-format off
#define VAM_EVENTS(X) \
    X(greeting_sent, "greeting-sent", Greeting, "R.Greeting") \
    X(greet_withdrawn, "greeting_withdrawn", Text, "string") \
    X(greeting_sent, "greeting-sent", Greeting, "R.Greeting") \
    X(aardvark_seen, "aardvark_seen", Text, "string") \
    X(wave_seen, "wave:seen", Object) \
    X(zebra_seen, "zebra seen", Text, "string")
// clang-format on
