// The desktop on Linux (platform/desktop.h): the choice between an X display
// and Wayland, and why neither would start; then everything the platform
// asks of an X display directly, because SDL cannot answer it or answers it
// wrongly there: whether the server renders directly, whether a window
// manager runs, the desktop's scale, where the pointer is once it has left
// the window, and what SDL reads for its X windows. On Wayland each of
// these answers as if the desktop said nothing. It owns the X connection it
// borrows from SDL for the pointer.
#include "platform/desktop.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/internal.h"

namespace {

// SDL takes the window class from these variables when its X or Wayland video starts.
constexpr const char* kX11WindowClassVariable = "SDL_VIDEO_X11_WMCLASS";
constexpr const char* kWaylandWindowClassVariable = "SDL_VIDEO_WAYLAND_WMCLASS";
// Extensions through which an X server lets a client render on a graphics
// card: DRI3, DRI2, or NVIDIA's own.
constexpr const char* kDirectRenderingExtensions[] = {"DRI3", "DRI2", "NV-GLX"};
constexpr double kBaseDotsPerInch = 96.0;  // Xft.dpi of a desktop at 100 %
constexpr int kMaxScalePercent = 800;      // larger scales asked for are taken as this

Display* pointerDisplay = nullptr;  // SDL's own connection, while the window is on an X display
Window pointerWindow = 0;           // the game's window on that connection

// The X display and window under an SDL window; false when it is not on one.
bool FindX11Window(SDL_Window* window, Display** display, Window* xWindow) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) ||
        info.subsystem != SDL_SYSWM_X11) {
        return false;
    }
    *display = info.info.x11.display;
    *xWindow = info.info.x11.window;
    return true;
}

bool IsSet(const char* variable) {
    const char* value = SDL_getenv(variable);
    return value != nullptr && value[0] != '\0';
}

}  // namespace

// --- The video driver --------------------------------------------------------

// Limits SDL to the desktops that the environment names, an X display before
// Wayland, unless SDL_VIDEODRIVER names a driver itself: without this SDL
// falls back to drivers that show nothing (offscreen, dummy) and the game
// would run unseen. The desktop compositor keeps running while the game shows.
bool PrepareVideo(const char* applicationId) {
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    setenv(kX11WindowClassVariable, applicationId, 0);
    setenv(kWaylandWindowClassVariable, applicationId, 0);
    if (IsSet(SDL_HINT_VIDEODRIVER)) {
        return true;
    }
    std::string drivers;
    if (IsSet("DISPLAY")) {
        drivers = "x11";
    }
    if (IsSet("WAYLAND_DISPLAY")) {
        drivers += drivers.empty() ? "wayland" : ",wayland";
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    return !drivers.empty();
}

// No display named, or the one named did not answer.
void ReportVideoFailure() {
    if (!IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY")) {
        ReportStartFailure("cannot open a window: no display (DISPLAY is not set)");
    } else if (IsSet(SDL_HINT_VIDEODRIVER)) {
        ReportStartFailure("cannot open a window: %s", SDL_GetError());
    } else if (IsSet("DISPLAY")) {
        ReportStartFailure("cannot open a window: no display (cannot connect to DISPLAY=%s)",
                           SDL_getenv("DISPLAY"));
    } else {
        ReportStartFailure("cannot open a window: no display (cannot connect to WAYLAND_DISPLAY=%s)",
                           SDL_getenv("WAYLAND_DISPLAY"));
    }
}

// --- The X display -----------------------------------------------------------

// Asking the server for its extensions is one round trip; finding the same
// out by making an OpenGL context costs a fifth of a second. Off an X
// display there is nothing to say.
RenderingAdvice ReadRenderingAdvice(SDL_Window* window) {
    Display* display = nullptr;
    Window xWindow = 0;
    if (!FindX11Window(window, &display, &xWindow)) {
        return RenderingAdvice::kNone;
    }
    int opcode = 0;
    int event = 0;
    int error = 0;
    for (const char* extension : kDirectRenderingExtensions) {
        if (XQueryExtension(display, extension, &opcode, &event, &error)) {
            return RenderingAdvice::kCheckForSoftwareGl;
        }
    }
    return RenderingAdvice::kSoftwareOnly;
}

// A window manager that follows the desktop conventions names a window of
// its own in the root window's _NET_SUPPORTING_WM_CHECK.
bool FitsWindowToDisplay() {
    return true;
}

bool HasWindowManager(SDL_Window* window) {
    Display* display = nullptr;
    Window xWindow = 0;
    if (!FindX11Window(window, &display, &xWindow)) {
        return true;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const bool named =
        XGetWindowProperty(display, DefaultRootWindow(display),
                           XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                           XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        data != nullptr && type == XA_WINDOW && format == 32 && count == 1;
    if (data != nullptr) {
        XFree(data);
    }
    return named;
}

namespace {

// GDK_SCALE, as GTK reads it: a whole number, in percent; else 0.
int ReadGdkScalePercent() {
    const char* text = std::getenv("GDK_SCALE");
    if (text == nullptr || text[0] == '\0') {
        return 0;
    }
    char* end = nullptr;
    const long scale = std::strtol(text, &end, 10);
    return *end == '\0' && scale >= 1 ? static_cast<int>(std::min<long>(scale * 100, kMaxScalePercent)) : 0;
}

// Xft.dpi in the resource database the server held when SDL connected, in
// percent of 96, to the nearest; 0 when it does not say.
int ReadXftScalePercent(Display* display) {
    const char* resources = XResourceManagerString(display);
    if (resources == nullptr) {
        return 0;
    }
    XrmInitialize();
    XrmDatabase database = XrmGetStringDatabase(resources);
    if (database == nullptr) {
        return 0;
    }
    char* type = nullptr;
    XrmValue value{};
    int scale = 0;
    if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr != nullptr) {
        const double dpi = std::strtod(value.addr, nullptr);
        if (dpi >= kBaseDotsPerInch) {
            scale = static_cast<int>(std::min(std::lround(dpi * 100.0 / kBaseDotsPerInch), long{kMaxScalePercent}));
        }
    }
    XrmDestroyDatabase(database);
    return scale;
}

}  // namespace

int ReadDesktopScalePercent(SDL_Window* window) {
    Display* display = nullptr;
    Window xWindow = 0;
    if (!FindX11Window(window, &display, &xWindow)) {
        return 100;
    }
    const int gdk = ReadGdkScalePercent();
    if (gdk != 0) {
        return gdk;
    }
    const int xft = ReadXftScalePercent(display);
    return xft != 0 ? xft : 100;
}

void FollowPointerOffWindow(SDL_Window* window) {
    if (!FindX11Window(window, &pointerDisplay, &pointerWindow)) {
        ForgetPointerOffWindow();
    }
}

void ForgetPointerOffWindow() {
    pointerDisplay = nullptr;
    pointerWindow = 0;
}

// One round trip to the server. SDL's own idea of the pointer stops at the
// window's edge, and its global position goes stale after pointer warps.
bool ReadPointerOffWindow(int* x, int* y) {
    if (pointerDisplay == nullptr) {
        return false;
    }
    Window root = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    unsigned int buttons = 0;
    return XQueryPointer(pointerDisplay, pointerWindow, &root, &child, &rootX, &rootY, x, y,
                         &buttons) != 0;
}

// --- What the player is told -------------------------------------------------

void ShowStartFailureBox(const char*) {}

void ShowMissingFilesBox(const char*) {}

void ShowProgramIcon(SDL_Window*) {}
