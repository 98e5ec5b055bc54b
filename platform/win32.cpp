// What the Windows platform's own files share (platform/win32.h): paths as
// Windows takes them, UTF-8 to UTF-16 and back, and the program's folder.
#include "platform/win32.h"

#include <windows.h>

// --- Paths --------------------------------------------------------------------

std::wstring WidePath(const char* utf8) {
    if (utf8 == nullptr || utf8[0] == '\0') {
        return {};
    }
    // A length of -1 makes the count include the terminating null. Malformed UTF-8 fails here and
    // gives an empty string, which FindRegistered takes as no family to look for.
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
    if (length <= 0) {
        return {};
    }
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, wide.data(), length);
    // Drops the counted terminator ("abc" counts 4, keeps 3), which would otherwise sit inside any
    // path joined on after it.
    wide.resize(static_cast<size_t>(length - 1));
    return wide;
}

// Unlike WidePath, this does not refuse malformed input: an unpaired surrogate becomes U+FFFD.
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

// Worked out on the first call and kept. The result ends in its separator, so a file name can be
// appended directly; it is empty on failure.
const std::string& ProgramFolder() {
    static const std::string folder = [] {
        std::wstring path(MAX_PATH, L'\0');
        for (;;) {
            const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
            if (length == 0) {
                return std::string();
            }
            // A truncated path returns the full buffer size, so only a smaller length is complete;
            // otherwise the buffer doubles, 260 to 520 and so on.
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

// Rooted paths and those with a drive letter, even "C:name", come back unchanged; empty or
// malformed input gives an empty path, not the folder.
std::wstring PathBesideProgram(const char* utf8) {
    const std::wstring wide = WidePath(utf8);
    const bool absolute = wide.size() >= 2 && (wide[1] == L':' || (wide[0] == L'\\' && wide[1] == L'\\'));
    if (wide.empty() || absolute || wide[0] == L'\\' || wide[0] == L'/') {
        return wide;
    }
    return WidePath(ProgramFolder().c_str()) + wide;
}
