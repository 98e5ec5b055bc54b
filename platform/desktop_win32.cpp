// The desktop on Windows (platform/desktop.h): SDL's own video driver, the
// monitor's scale, where the pointer is once it has left the window, the
// program's icon on its window, and the message boxes that say why the game
// cannot start or that its files are missing, in Japanese on a Japanese
// Windows and in English elsewhere. There is always a window manager, and
// the system has no advice on the renderer.
#include "platform/desktop.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/internal.h"
#include "platform/win32.h"

namespace {

constexpr int kBaseDotsPerInch = 96;   // a monitor at 100 %
constexpr int kMaxScalePercent = 800;  // larger scales asked for are taken as this
constexpr int kProgramIconId = 1;      // the icon's id in the program's resources (solmeto.rc.in)
constexpr const wchar_t* kCaption = L"ソルメト";  // every box's caption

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

// true when the player's Windows speaks Japanese: its boxes are written in
// Japanese then, in English elsewhere.
bool ReadsJapanese() {
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE;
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

bool FitsWindowToDisplay() {
    return true;
}

bool HasWindowManager(SDL_Window*) {
    return true;
}

int ReadDesktopScalePercent(SDL_Window* window) {
    HWND handle = FindWin32Window(window);
    if (handle == nullptr) {
        return 100;
    }
    const int dpi = WindowDotsPerInch(handle);
    return std::clamp((dpi * 100 + kBaseDotsPerInch / 2) / kBaseDotsPerInch, 100, kMaxScalePercent);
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

// --- What the player is told -------------------------------------------------

void ShowStartFailureBox(const char* line) {
    const std::string text =
        std::string(ReadsJapanese() ? "ソルメトを起動できませんでした。\n\n" : "ソルメト could not start.\n\n") + line;
    MessageBoxW(nullptr, WidePath(text.c_str()).c_str(), kCaption, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

void ShowMissingFilesBox(const char* folder) {
    std::string shown = folder;
    std::replace(shown.begin(), shown.end(), '/', '\\');
    const std::string text =
        ReadsJapanese()
            ? "ゲームのファイルが見つかりません。\n\n探したフォルダ：\n" + shown +
                  "\n\nzip ファイルは中身をすべて展開してから、展開したフォルダの solmeto.exe "
                  "を起動してください。\nOK を押すと、絵と音なしで始まります。"
            : "The game's files were not found.\n\nLooked in:\n" + shown +
                  "\n\nUnpack the whole zip first, then start solmeto.exe from the unpacked folder."
                  "\nAfter OK the game starts without its pictures and sounds.";
    MessageBoxW(FindWin32Window(platform.window), WidePath(text.c_str()).c_str(), kCaption,
                MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
}

// By the resource's handle: SDL's own route reads the program's path into
// a buffer of MAX_PATH characters, and loses the icon past it.
void ShowProgramIcon(SDL_Window* window) {
    HWND handle = FindWin32Window(window);
    if (handle == nullptr) {
        return;
    }
    HINSTANCE program = GetModuleHandleW(nullptr);
    const int sides[][2] = {{ICON_BIG, SM_CXICON}, {ICON_SMALL, SM_CXSMICON}};
    for (const auto& [kind, metric] : sides) {
        const int side = GetSystemMetrics(metric);
        HANDLE icon = LoadImageW(program, MAKEINTRESOURCEW(kProgramIconId), IMAGE_ICON, side, side, 0);
        if (icon != nullptr) {
            SendMessageW(handle, WM_SETICON, static_cast<WPARAM>(kind), reinterpret_cast<LPARAM>(icon));
        }
    }
}
