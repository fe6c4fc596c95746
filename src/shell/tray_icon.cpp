/*
 * Loads the tray image from the first candidate that gdk-pixbuf can decode, and falls back to a
 * generated pixel with the last error noted.
 */
#include "shell/tray_icon.hpp"

#include "platform/process.hpp"

namespace vam::shell {

TrayIcon load_tray_icon(const std::vector<std::filesystem::path>& candidates) {
    TrayIcon icon;
    // Stays the reported error when the candidate list is empty, as when the executable's path is
    // unknown.
    std::string last_error = "no icon file to try";
    for (const auto& file : candidates) {
        GError* error = nullptr;
        GdkPixbuf* image =
            gdk_pixbuf_new_from_file_at_size(file.c_str(), kTrayIconSize, kTrayIconSize, &error);
        if (image) {
            icon.image.reset(image);
            return icon;
        }
        last_error = error ? error->message : "unknown error";
        // Frees the error and resets it to null, after its message was copied.
        g_clear_error(&error);
    }
    icon.load_error = last_error;
    icon.image.reset(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 1, 1));
    if (icon.image) gdk_pixbuf_fill(icon.image.get(), 0xffffffff);
    return icon;
}

std::vector<std::filesystem::path> tray_icon_candidates() {
    std::vector<std::filesystem::path> out;
    if (auto exe = platform::current_exe_path(); exe.ok())
        out.push_back(exe.value().parent_path() / kTrayIconFile);
    return out;
}

}  // namespace vam::shell
