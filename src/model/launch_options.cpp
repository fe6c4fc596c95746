#include "model/launch_options.hpp"

namespace vam {

const CommandLineArgument* CommandLineConfig::find(std::string_view name) const {
    for (const auto& a : arguments)
        if (a.name == name) return &a;
    return nullptr;
}

}  // namespace vam

// The codecs of the records declared in launch_options.hpp, compiled here only.
VAM_LAUNCH_OPTION_RECORDS(VAM_RECORD_INSTANTIATE)
