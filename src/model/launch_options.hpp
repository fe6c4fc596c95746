#pragma once
// A server's launch options as every reader of them gets them: one entry per known server
// argument, the map and the operator's own arguments; and the addresses a server may bind to.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/record.hpp"
#include "model/server_files.hpp"

namespace vam {

struct CommandLineArgument {
    std::string name;
    bool enabled = false;
    std::optional<std::string> value;
    std::string description;
    CustomArgumentKind arg_type = CustomArgumentKind::Dash;
    bool has_value = false;
    bool needs_quotes = false;
    std::optional<std::string> default_value;
    bool default_enabled = false;
    bool operator==(const CommandLineArgument&) const = default;
};

// One entry per known argument, in the known arguments' table order.
struct CommandLineConfig {
    std::optional<std::string> map_argument;
    std::vector<CommandLineArgument> arguments;
    CustomArguments custom_arguments;
    bool operator==(const CommandLineConfig&) const = default;

    // The entry of a known argument by its table name (exact).
    const CommandLineArgument* find(std::string_view name) const;
};

struct BindableIp {
    std::string ip;
    std::string label;
    bool operator==(const BindableIp&) const = default;
};

}  // namespace vam

VAM_RECORD(vam::CommandLineArgument, "CommandLineArgument", VAM_FIELD(name), VAM_FIELD(enabled),
           VAM_FIELD(value), VAM_FIELD(description), VAM_FIELD(arg_type), VAM_FIELD(has_value),
           VAM_FIELD(needs_quotes), VAM_FIELD(default_value), VAM_FIELD(default_enabled));
VAM_RECORD(vam::CommandLineConfig, "CommandLineConfig", VAM_FIELD(map_argument), VAM_FIELD(arguments),
           VAM_FIELD(custom_arguments));
VAM_RECORD(vam::BindableIp, "BindableIp", VAM_FIELD(ip), VAM_FIELD(label));

// The records of this file; their codecs are compiled once, in launch_options.cpp.
// clang-format off
#define VAM_LAUNCH_OPTION_RECORDS(X) \
    X(vam::CommandLineArgument) \
    X(vam::CommandLineConfig) \
    X(vam::BindableIp)
// clang-format on
VAM_LAUNCH_OPTION_RECORDS(VAM_RECORD_EXTERN)
