// Everything the platform asks of Windows directly, because SDL cannot answer
// it there: the desktop's scale, where the pointer is once it has left the
// window, the message box that says why the game cannot start, the
// program's folder and UTF-16 paths. The operations of x11.h are answered here
// as Windows answers them: there is always a window manager, and X has
// nothing to say of the renderer.
#include "platform/win32.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <windows.h>

#include <algorithm>

#include "platform/x11.h"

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

// --- Paths --------------------------------------------------------------------

std::wstring WidePath(const char* utf8) {
    if (utf8 == nullptr || utf8[0] == '\0') {
        return {};
    }
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
    if (length <= 0) {
        return {};
    }
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, wide.data(), length);
    wide.resize(static_cast<size_t>(length - 1));
    return wide;
}

std::string NarrowPath(const wchar_t* wide) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0) {
        return {};
    }
    std::string narrow(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, narrow.data(), length, nullptr, nullptr);
    narrow.resize(static_cast<size_t>(length - 1));
    return narrow;
}

const std::string& ProgramFolder() {
    static const std::string folder = [] {
        std::wstring path(MAX_PATH, L'\0');
        for (;;) {
            const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
            if (length == 0) {
                return std::string();
            }
            if (length < path.size()) {
                path.resize(length);
                break;
            }
            path.resize(path.size() * 2);
        }
        const size_t slash = path.find_last_of(L"\\/");
        path.resize(slash == std::wstring::npos ? 0 : slash + 1);
        return NarrowPath(path.c_str());
    }();
    return folder;
}

std::wstring PathBesideProgram(const char* utf8) {
    const std::wstring wide = WidePath(utf8);
    const bool absolute = wide.size() >= 2 && (wide[1] == L':' || (wide[0] == L'\\' && wide[1] == L'\\'));
    if (wide.empty() || absolute || wide[0] == L'\\' || wide[0] == L'/') {
        return wide;
    }
    return WidePath(ProgramFolder().c_str()) + wide;
}

// --- The desktop (x11.h) --------------------------------------------------------

// SDL's own Windows driver is the one to use, whatever DISPLAY or
// WAYLAND_DISPLAY Wine or a shell passes on; a driver the user names stays.
void PrepareXVideo(const char*) {
    SDL_setenv(SDL_HINT_VIDEODRIVER, "windows", 0);
}

XRendering ReadXRendering(SDL_Window*) {
    return XRendering::kNotOnX;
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

void FollowServerPointer(SDL_Window* window) {
    pointerWindow = FindWin32Window(window);
}

void ForgetServerPointer() {
    pointerWindow = nullptr;
}

bool ReadServerPointer(int* x, int* y) {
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
