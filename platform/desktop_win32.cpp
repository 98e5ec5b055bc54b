// The desktop on Windows (platform/desktop.h): SDL's own video driver, the
// monitor's scale, where the pointer is once it has left the window, and
// the message box that says why the game cannot start. There is always a
// window manager, and the system has no advice on the renderer.
#include "platform/desktop.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <windows.h>

#include <algorithm>

#include "platform/internal.h"
#include "platform/win32.h"

namespace {

constexpr int kBaseDotsPerInch = 96;   // a monitor at 100 %
constexpr int kMaxDesktopScale = 8;    // larger scales asked for are taken as this

HWND pointerWindow = nullptr;  // the game's window, while the pointer is read off it

HWND FindWin32Window(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) ||
        info.subsystem != SDL_SYSWM_WINDOWS) {
        return nullptr;
    }
    return info.info.win.window;
}

// The monitor's dots per inch, from the per-monitor call of Windows 10 1607
// and later where it exists, else the system's.
int WindowDotsPerInch(HWND window) {
    using GetDpiForWindowCall = UINT(WINAPI*)(HWND);
    HMODULE user = GetModuleHandleW(L"user32.dll");
    auto getDpiForWindow = user != nullptr ? reinterpret_cast<GetDpiForWindowCall>(
                                                 reinterpret_cast<void*>(GetProcAddress(user, "GetDpiForWindow")))
                                           : nullptr;
    if (getDpiForWindow != nullptr) {
        const UINT dpi = getDpiForWindow(window);
        if (dpi > 0) {
            return static_cast<int>(dpi);
        }
    }
    HDC screen = GetDC(nullptr);
    const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : kBaseDotsPerInch;
    if (screen != nullptr) {
        ReleaseDC(nullptr, screen);
    }
    return dpi;
}

}  // namespace

// SDL's own Windows driver is the one to use, whatever DISPLAY or
// WAYLAND_DISPLAY Wine or a shell passes on; a driver the user names stays.
// There is always a desktop.
bool PrepareVideo(const char*) {
    SDL_setenv(SDL_HINT_VIDEODRIVER, "windows", 0);
    return true;
}

// SDL's reason, whatever the environment holds.
void ReportVideoFailure() {
    ReportStartFailure("cannot open a window: %s", SDL_GetError());
}

// Windows has nothing to add: a graphics card's renderer first.
RenderingAdvice ReadRenderingAdvice(SDL_Window*) {
    return RenderingAdvice::kNone;
}

bool HasWindowManager(SDL_Window*) {
    return true;
}

int ReadDesktopScale(SDL_Window* window) {
    HWND handle = FindWin32Window(window);
    if (handle == nullptr) {
        return 1;
    }
    const int dpi = WindowDotsPerInch(handle);
    return std::clamp(dpi / kBaseDotsPerInch, 1, kMaxDesktopScale);
}

void FollowPointerOffWindow(SDL_Window* window) {
    pointerWindow = FindWin32Window(window);
}

void ForgetPointerOffWindow() {
    pointerWindow = nullptr;
}

bool ReadPointerOffWindow(int* x, int* y) {
    POINT point{};
    if (pointerWindow == nullptr || !GetCursorPos(&point) || !ScreenToClient(pointerWindow, &point)) {
        return false;
    }
    *x = point.x;
    *y = point.y;
    return true;
}

void ShowStartFailureBox(const char* line) {
    const std::wstring text = WidePath(line);
    MessageBoxW(nullptr, text.c_str(), L"ソルメト", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}
