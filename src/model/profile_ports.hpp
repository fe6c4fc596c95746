#pragma once
// Every profile's game and RCON ports, for the configuration page's warning about a port that
// another server already uses.
#include <cstdint>
#include <string>

#include "model/record.hpp"

namespace vam {

struct ProfilePorts {
    std::string uuid;
    std::string name;
    std::string install_path;
    std::uint16_t port = 7777;                // the first enabled "Port" launch option
    std::uint16_t rcon_port = 27020;          // the active GameUserSettings.ini
    std::uint16_t staging_rcon_port = 27020;  // the staged copy the next start puts in place
    bool operator==(const ProfilePorts&) const = default;
};

}  // namespace vam

VAM_RECORD(vam::ProfilePorts, "ProfilePorts", VAM_FIELD(uuid), VAM_FIELD(name), VAM_FIELD(install_path),
           VAM_FIELD(port), VAM_FIELD(rcon_port), VAM_FIELD(staging_rcon_port));

// The records of this file; their codecs are compiled once, in profile_ports.cpp.
#define VAM_PROFILE_PORT_RECORDS(X) X(vam::ProfilePorts)
VAM_PROFILE_PORT_RECORDS(VAM_RECORD_EXTERN)
