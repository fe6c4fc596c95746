#include "shell/input_guard.hpp"

namespace vam::shell {

bool is_suppressed_shortcut(guint keyval, guint modifiers) {
    const guint mods = modifiers & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK);
    const bool ctrl = mods & GDK_CONTROL_MASK, shift = mods & GDK_SHIFT_MASK;
    if (mods & GDK_MOD1_MASK) return false;
    switch (gdk_keyval_to_lower(keyval)) {
        case GDK_KEY_F3:
        case GDK_KEY_F7:
            return !ctrl && !shift;
        case GDK_KEY_F5:
            return !shift || !ctrl;  // F5, Ctrl+F5, Shift+F5
        case GDK_KEY_ISO_Left_Tab:
        case GDK_KEY_Tab:
            return shift && !ctrl;
        case GDK_KEY_f:
        case GDK_KEY_j:
        case GDK_KEY_o:
        case GDK_KEY_u:
            return ctrl && !shift;
        case GDK_KEY_g:
        case GDK_KEY_r:
        case GDK_KEY_p:
            return ctrl;  // with or without Shift
        case GDK_KEY_i:
            return ctrl && shift;
        default:
            return false;
    }
}

bool is_desktop_link(std::string_view uri) {
    for (std::string_view scheme : {"http://", "https://", "mailto:", "tel:"})
        if (uri.substr(0, scheme.size()) == scheme) return true;
    return false;
}

}  // namespace vam::shell
