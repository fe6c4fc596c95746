#pragma once
// The tray's image: the application's icon file read at the tray's size, or one opaque white
// pixel when no candidate file can be read, so the tray always has an icon.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vam::shell {

inline constexpr int kTrayIconSize = 32;
// Beside the executable: the working folder is wherever the program was started from.
inline constexpr const char* kTrayIconFile = "icons/icon.ico";

struct PixbufUnref {
    void operator()(GdkPixbuf* p) const { g_object_unref(p); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, PixbufUnref>;

struct TrayIcon {
    Pixbuf image;  // empty only when not even the white pixel could be made
    // Set when the fallback was used: the reader's error for the last candidate.
    std::optional<std::string> load_error;
};

// Tries each file in turn at kTrayIconSize x kTrayIconSize.
TrayIcon load_tray_icon(const std::vector<std::filesystem::path>& candidates);

// The candidate of the running program: its folder's icon file.
std::vector<std::filesystem::path> tray_icon_candidates();

}  // namespace vam::shell
