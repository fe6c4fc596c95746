#pragma once
// Loader mode: a copy of the fake named AsaApiLoader.exe plays the plugin framework's loader. It
// starts ArkAscendedServer.exe from its own folder with its own arguments as a child, passes a
// termination request on to it, and ends with the server's exit code once the server has ended.
#include <filesystem>
#include <string>
#include <vector>

#include "transcript.hpp"

namespace fake {

bool is_loader(const std::filesystem::path& exe);
int run_loader(const std::filesystem::path& exe, const std::vector<std::string>& args,
               Transcript& transcript);

}  // namespace fake
