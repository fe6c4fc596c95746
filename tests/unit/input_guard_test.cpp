// The browser view's shortcuts the native window keeps back, and the links it hands to the desktop.
#include <gtest/gtest.h>

#include "shell/input_guard.hpp"

namespace vam::test {
namespace {

constexpr guint kCtrl = GDK_CONTROL_MASK, kShift = GDK_SHIFT_MASK, kAlt = GDK_MOD1_MASK;

TEST(InputGuard, KeepsBackTheViewsOwnShortcutsOnly) {
    const struct {
        guint key, mods;
        bool suppressed;
    } cases[] = {
        {GDK_KEY_F3, 0, true},
        {GDK_KEY_F7, 0, true},
        {GDK_KEY_F5, 0, true},
        {GDK_KEY_F5, kCtrl, true},
        {GDK_KEY_F5, kShift, true},
        {GDK_KEY_F5, kCtrl | kShift, false},
        {GDK_KEY_ISO_Left_Tab, kShift, true},  // what the desktop reports for Shift+Tab
        {GDK_KEY_Tab, 0, false},
        {GDK_KEY_f, kCtrl, true},
        {GDK_KEY_F, kCtrl, true},  // Caps Lock on
        {GDK_KEY_f, kCtrl | kShift, false},
        {GDK_KEY_g, kCtrl, true},
        {GDK_KEY_G, kCtrl | kShift, true},
        {GDK_KEY_r, kCtrl, true},
        {GDK_KEY_R, kCtrl | kShift, true},
        {GDK_KEY_p, kCtrl, true},
        {GDK_KEY_P, kCtrl | kShift, true},
        {GDK_KEY_I, kCtrl | kShift, true},
        {GDK_KEY_i, kCtrl, false},
        {GDK_KEY_j, kCtrl, true},
        {GDK_KEY_u, kCtrl, true},
        {GDK_KEY_o, kCtrl, true},
        // The pages' own editing keys pass.
        {GDK_KEY_c, kCtrl, false},
        {GDK_KEY_v, kCtrl, false},
        {GDK_KEY_x, kCtrl, false},
        {GDK_KEY_a, kCtrl, false},
        {GDK_KEY_f, 0, false},
        {GDK_KEY_r, kCtrl | kAlt, false},
        {GDK_KEY_F3, kAlt, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shell::is_suppressed_shortcut(c.key, c.mods | GDK_MOD2_MASK), c.suppressed)
            << gdk_keyval_name(c.key) << " with modifiers " << c.mods;
}

TEST(InputGuard, OnlyWebMailAndPhoneLinksGoToTheDesktop) {
    for (const char* uri :
         {"http://example.com/", "https://example.com/a?b=c", "mailto:ops@example.com", "tel:+441234567"})
        EXPECT_TRUE(shell::is_desktop_link(uri)) << uri;
    for (const char* uri : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.com/", "about:blank",
                            "data:text/html,x", ""})
        EXPECT_FALSE(shell::is_desktop_link(uri)) << uri;
}

}  // namespace
}  // namespace vam::test
