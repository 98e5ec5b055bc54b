/* xclose: asks the window manager to close a window, as a close box or a
 * task bar does: a _NET_CLOSE_WINDOW message to the root window. The window
 * manager then sends the client WM_DELETE_WINDOW; the window is not destroyed
 * here.
 *
 *   xclose WINDOW
 *
 * Exit status: 0 sent, 1 usage, 2 no display, 3 no such window.
 */
#include <X11/Xlib.h>

#include <stdio.h>
#include <string.h>

#include "ximage.h"

int main(int argc, char **argv) {
    Display *display = NULL;
    Window window = 0;
    XWindowAttributes attributes;
    const int found =
        argc == 2 ? x_open_window("xclose", argv[1], &display, &window, &attributes) : 1;
    if (found != 0) {
        if (found == 1) {
            fputs("usage: xclose WINDOW\n", stderr);
        }
        return found;
    }

    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_CLOSE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = 2; /* from a pager or task bar: the user asked */
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    return x_error_seen ? 3 : 0;
}
