#include "tests/support/TinyWindowManager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <map>

namespace lk::test {

namespace {

bool redirectRefused = false;
int noteRefusal(Display*, XErrorEvent*) {
    redirectRefused = true;
    return 0;
}
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

struct Frame {
    int x = 0, y = 0, width = 0, height = 0;
};

} // namespace

TinyWindowManager::TinyWindowManager(const std::string& displayName) {
    Display* display = XOpenDisplay(displayName.c_str());
    if (!display) return;
    Window root = DefaultRootWindow(display);
    redirectRefused = false;
    XSetErrorHandler(noteRefusal);
    XSelectInput(display, root, SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(display, False);
    XSetErrorHandler(ignoreErrors);
    if (redirectRefused) {
        XCloseDisplay(display);
        return;
    }
    Window check = XCreateSimpleWindow(display, root, -10, -10, 1, 1, 0, 0, 0);
    Atom checkAtom = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    XChangeProperty(display, root, checkAtom, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&check), 1);
    XChangeProperty(display, check, checkAtom, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&check), 1);
    Atom supported[] = {XInternAtom(display, "_NET_WM_STATE", False),
                        XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False)};
    XChangeProperty(display, root, XInternAtom(display, "_NET_SUPPORTED", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(supported), 2);
    XSync(display, False);
    ok_ = true;
    thread_ = std::thread([this, display] { run(display); });
}

TinyWindowManager::~TinyWindowManager() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

void TinyWindowManager::run(void* opaque) {
    Display* display = static_cast<Display*>(opaque);
    Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    Atom fullScreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    int screenWidth = DisplayWidth(display, DefaultScreen(display));
    int screenHeight = DisplayHeight(display, DefaultScreen(display));
    std::map<Window, Frame> restore; // windows in full screen and their frames before
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    while (!stop_) {
        if (XPending(display) == 0) {
            poll(&connection, 1, 50);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapRequest) {
            XMapWindow(display, event.xmaprequest.window);
        } else if (event.type == ConfigureRequest) {
            const XConfigureRequestEvent& request = event.xconfigurerequest;
            if (restore.count(request.window)) continue; // full screen keeps its frame
            XWindowChanges changes{
                request.x,     request.y,     request.width, request.height, request.border_width,
                request.above, request.detail};
            XConfigureWindow(display, request.window, static_cast<unsigned>(request.value_mask), &changes);
        } else if (event.type == ClientMessage && event.xclient.message_type == state &&
                   (static_cast<Atom>(event.xclient.data.l[1]) == fullScreen ||
                    static_cast<Atom>(event.xclient.data.l[2]) == fullScreen)) {
            Window window = event.xclient.window;
            long action = event.xclient.data.l[0]; // 0 remove, 1 add, 2 toggle
            bool isFull = restore.count(window) != 0;
            bool wantFull = action == 2 ? !isFull : action == 1;
            if (wantFull && !isFull) {
                XWindowAttributes attributes;
                XGetWindowAttributes(display, window, &attributes);
                restore[window] = {attributes.x, attributes.y, attributes.width, attributes.height};
                XMoveResizeWindow(display, window, 0, 0, static_cast<unsigned>(screenWidth),
                                  static_cast<unsigned>(screenHeight));
                XChangeProperty(display, window, state, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<unsigned char*>(&fullScreen), 1);
            } else if (!wantFull && isFull) {
                Frame frame = restore[window];
                restore.erase(window);
                XMoveResizeWindow(display, window, frame.x, frame.y, static_cast<unsigned>(frame.width),
                                  static_cast<unsigned>(frame.height));
                XChangeProperty(display, window, state, XA_ATOM, 32, PropModeReplace, nullptr, 0);
            }
        } else if (event.type == DestroyNotify) {
            restore.erase(event.xdestroywindow.window);
        }
        XFlush(display);
    }
    XCloseDisplay(display);
}

} // namespace lk::test
