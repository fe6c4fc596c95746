#pragma once
// The network ports a server binds, as its start reads them, and the refusal of a start whose ports
// another managed server already holds: two servers on one RCON port answer each other's commands,
// so a shutdown meant for one stops the other.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vam::commands::server_management {

struct StartPorts {
    std::uint16_t game = 7777;          // the raw socket takes the port above it
    std::optional<std::uint16_t> rcon;  // none while RCON is off
};

// The game port from the command-line configuration, RCON from the staged GameUserSettings.ini
// (the start copies it into place; the active file when nothing is staged), options of the
// command line overriding the file as the server itself reads them. For a server that runs already,
// `staged_first` off: its active file is what it read, the staged one may hold the next start's edits.
StartPorts read_start_ports(const std::string& install_path, bool staged_first = true);

struct PortHolder {
    std::string name;
    StartPorts ports;
};

// "Port <n> is already used by the running server <name>" for the first of the start's ports (game,
// raw, RCON) that one of the holders uses in any role; none when all are free.
std::optional<std::string> port_clash(const StartPorts& mine, const std::vector<PortHolder>& holders);

}  // namespace vam::commands::server_management
