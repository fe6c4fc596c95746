#pragma once
// What the native window keeps from its browser view: the view's own shortcuts that the pages do
// not want, and links that ask for a new window, which go to the desktop instead.
#include <gdk/gdk.h>

#include <string_view>

namespace vam::shell {

// F3, F7, F5 alone or with Ctrl or Shift, Shift+Tab, Ctrl+F, Ctrl+J, Ctrl+O, Ctrl+U, Ctrl+G,
// Ctrl+R and Ctrl+P with or without Shift, and Ctrl+Shift+I. Alt never counts as a shortcut here.
bool is_suppressed_shortcut(guint keyval, guint modifiers);

// A new-window link handed to the desktop's handler: web, mail and phone addresses.
bool is_desktop_link(std::string_view uri);

}  // namespace vam::shell
