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
#include <stdlib.h>
#include <string.h>

static int x_error_seen;

static int on_x_error(Display *display, XErrorEvent *error) {
    (void)display;
    (void)error;
    x_error_seen = 1;
    return 0;
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fputs("usage: xclose WINDOW\n", stderr);
        return 1;
    }
    char *end = NULL;
    const Window window = (Window)strtoul(argv[1], &end, 0);
    if (end == argv[1] || *end != '\0' || window == 0) {
        fputs("usage: xclose WINDOW\n", stderr);
        return 1;
    }
    Display *display = XOpenDisplay(NULL);
    if (display == NULL) {
        fputs("xclose: cannot open the display\n", stderr);
        return 2;
    }
    XSetErrorHandler(on_x_error);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || x_error_seen) {
        fputs("xclose: no such window\n", stderr);
        return 3;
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
