#pragma once
// The application's name and version as it reports them.
namespace vam {
inline constexpr const char* kAppName = "Velkor ARK Ascended Server Manager";
inline constexpr const char* kAppVersion = "0.4.30";
}  // namespace vam
