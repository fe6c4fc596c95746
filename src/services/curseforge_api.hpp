#pragma once
// What every request to the mod web service shares: the settings that name the key and the
// address, the client's name, the request limits, and the address itself as the settings give it.
#include <chrono>
#include <cstddef>
#include <string>

#include "database/sqlite.hpp"

namespace vam {

inline constexpr const char* kCurseForgeApiKeySetting = "curseforge_api_key";
inline constexpr const char* kCurseForgeBaseUrlSetting = "curseforge_api_base_url";
inline constexpr const char* kDefaultCurseForgeBaseUrl = "https://api.curseforge.com";
inline constexpr const char* kCurseForgeUserAgent = "VelkorVizIverizovArurodEdidovu/0.4.30";
inline constexpr std::size_t kCurseForgeBatchSize = 50;

// The limits of one request: the service must not hold a caller for as long as it stays silent.
struct CurseForgeLimits {
    std::chrono::milliseconds connect{std::chrono::seconds(10)};
    std::chrono::milliseconds total{std::chrono::seconds(30)};
};

// The service's address from the settings (the default when unset or empty), without trailing
// slashes. Every request carries the operator's key, so an address that is neither HTTPS nor this
// machine is refused: "CurseForge API address must use HTTPS: " and the address.
Result<std::string> curseforge_base_url(database::Connection& conn);

}  // namespace vam
