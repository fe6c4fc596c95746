#pragma once
// The application's name and version as it reports them.
namespace vam {
inline constexpr const char* kAppName = "Kestrav's ARK: Reridore Ascended\u2122 Server Manager";
inline constexpr const char* kAppVersion = "0.4.30";
}  // namespace vam
