#include "platform/window/X11Desktop.h"

#include <SDL2/SDL_syswm.h>

#include <cstring>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace lk::x11 {

#if defined(SDL_VIDEO_DRIVER_X11)

namespace {

bool x11Of(SDL_Window* window, Display** display, Window* handle) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    *display = info.info.x11.display;
    *handle = info.info.x11.window;
    return true;
}

// A 32-bit property of the given type, read whole (up to 4096 items).
class Property {
public:
    Property(Display* display, Window on, Atom property, Atom type) {
        Atom actual = None;
        int format = 0;
        unsigned long after = 0;
        if (XGetWindowProperty(display, on, property, 0, 4096, False, type, &actual, &format, &count_, &after,
                               &data_) != Success ||
            actual != type || format != 32) {
            count_ = 0;
        }
    }
    ~Property() {
        if (data_) XFree(data_);
    }
    Property(const Property&) = delete;
    Property& operator=(const Property&) = delete;
    unsigned long count() const { return count_; }
    // Xlib hands 32-bit items as longs.
    unsigned long at(unsigned long i) const { return reinterpret_cast<const unsigned long*>(data_)[i]; }

private:
    unsigned char* data_ = nullptr;
    unsigned long count_ = 0;
};

Window windowProperty(Display* display, Window on, Atom property) {
    Property value(display, on, property, XA_WINDOW);
    return value.count() == 1 ? value.at(0) : None;
}

bool listsAtom(Display* display, Window on, Atom property, Atom wanted) {
    Property value(display, on, property, XA_ATOM);
    for (unsigned long i = 0; i < value.count(); ++i) {
        if (value.at(i) == wanted) return true;
    }
    return false;
}

// A check window left behind by a window manager that died is gone or no longer
// points at itself; reading it then must not end the process.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

} // namespace

bool fullScreenManaged(SDL_Window* window) {
    Display* display = nullptr;
    Window handle = None;
    if (!x11Of(window, &display, &handle)) return false;
    Window root = DefaultRootWindow(display);
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    XSync(display, False);
    auto previous = XSetErrorHandler(ignoreErrors);
    Window child = windowProperty(display, root, check);
    bool alive = child != None && windowProperty(display, child, check) == child;
    XSync(display, False);
    XSetErrorHandler(previous);
    if (!alive) return false;
    return listsAtom(display, root, XInternAtom(display, "_NET_SUPPORTED", False),
                     XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False));
}

bool serverSize(SDL_Window* window, int* width, int* height) {
    Display* display = nullptr;
    Window handle = None;
    if (!x11Of(window, &display, &handle)) return false;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, handle, &attributes)) return false;
    *width = attributes.width;
    *height = attributes.height;
    return true;
}

bool isConfigureOf(const SDL_Event& event, SDL_Window* window) {
    if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11)
        return false;
    Display* display = nullptr;
    Window handle = None;
    if (!x11Of(window, &display, &handle)) return false;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    return x.type == ConfigureNotify && x.xconfigure.window == handle;
}

#else

bool fullScreenManaged(SDL_Window*) { return false; }
bool serverSize(SDL_Window*, int*, int*) { return false; }
bool isConfigureOf(const SDL_Event&, SDL_Window*) { return false; }

#endif

void watchConfigureEvents() { SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE); }

} // namespace lk::x11
