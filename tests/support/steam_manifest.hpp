#pragma once
// The Steam app manifest of the game's server app as SteamCMD leaves it, with a build id.
#include <string>

namespace vam::testing {

inline std::string manifest(const std::string& build) {
    return "\"AppState\"\n{\n\t\"appid\"\t\t\"2430930\"\n\t\"buildid\"\t\t\"" + build + "\"\n}\n";
}

}  // namespace vam::testing
