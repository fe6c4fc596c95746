// Asks the windows of the X display that carry a title to close, as a window manager's close
// button does (WM_DELETE_WINDOW): close_window <title>. Prints "closed <n>" with how many it asked;
// exit code 1 when there is no display or no such window. Windows come and go while the tree is
// walked (the one just asked to close among them): one that is gone is passed over.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Xlib's own handler ends the program at the first error, after the close was sent but before it
// was counted; a window that vanished under the walk is the only error expected here.
int pass_over_vanished(Display*, XErrorEvent* error) {
    if (error->error_code != BadWindow) std::fprintf(stderr, "X error %d\n", error->error_code);
    return 0;
}

bool has_title(Display* display, Window window, const char* title) {
    const Atom utf8_name = XInternAtom(display, "_NET_WM_NAME", False);
    for (const Atom property : {utf8_name, static_cast<Atom>(XA_WM_NAME)}) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, left = 0;
        unsigned char* value = nullptr;
        if (XGetWindowProperty(display, window, property, 0, 1024, False, AnyPropertyType, &type, &format,
                               &count, &left, &value) != Success)
            continue;
        const bool same = value && format == 8 && std::string(reinterpret_cast<char*>(value), count) == title;
        if (value) XFree(value);
        if (same) return true;
    }
    return false;
}

int close_titled(Display* display, Window window, const char* title) {
    int asked = 0;
    if (has_title(display, window, title)) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
        ++asked;
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) asked += close_titled(display, children[i], title);
        if (children) XFree(children);
    }
    return asked;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: close_window <title>\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    XSetErrorHandler(pass_over_vanished);
    const int asked = close_titled(display, DefaultRootWindow(display), argv[1]);
    XSync(display, False);
    XCloseDisplay(display);
    std::printf("closed %d\n", asked);
    return asked > 0 ? 0 : 1;
}
