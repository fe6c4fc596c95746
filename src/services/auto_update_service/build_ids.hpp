#pragma once
// The build ids of Steam app manifests, and how two of them compare.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "runtime/result.hpp"

namespace vam::auto_update {

// The value of the first line that begins with the quoted key buildid. Failures: "Failed to read
// manifest file: ..." and "Build ID not found in manifest", each logged.
Result<std::string> read_manifest_build_id(const std::filesystem::path& manifest);

// An optional "+" and decimal digits as an unsigned 64-bit number; anything else (empty, other
// characters, overflow) is 0.
std::uint64_t build_id_number(std::string_view id);

}  // namespace vam::auto_update
