#pragma once
// The records of the generator's demo module, described as the model's records are: a required, a
// defaulted, an optional, a skipped-when-absent and a nested list field, an enumeration and a map.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/json.hpp"
#include "model/record.hpp"

namespace vam {

enum class Hand { left, right };

struct Greeting {
    std::string text;
    std::optional<std::string> from;
};

struct Wave {
    std::string to;
    std::int32_t times = 1;
    std::optional<Hand> hand;
    std::vector<Greeting> greetings;
    std::map<std::string, double> speeds;
};

// Its picture is JSON built by hand: only the faulty catalogue's command replies with it.
struct Postcard {
    std::string to;
    Json picture;
};

}  // namespace vam

VAM_ENUM(vam::Hand, "left", "right");
VAM_RECORD(vam::Greeting, "Greeting", VAM_FIELD(text),
           vam::field("from", &vam::Greeting::from, vam::kSkipIfNone));
VAM_RECORD(vam::Wave, "Wave", VAM_FIELD(to), VAM_FIELD(times, vam::kDefault), VAM_FIELD(hand),
           vam::field("greetings", "greeted", &vam::Wave::greetings), VAM_FIELD(speeds));
VAM_RECORD(vam::Postcard, "Postcard", VAM_FIELD(to), VAM_FIELD(picture));
