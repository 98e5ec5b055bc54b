// Asset files opened for SDL's loaders on Windows: the path taken as UTF-8
// and opened as UTF-16, from the program's folder when it is relative; only
// a regular file on a disk, never a device name (CON, NUL, COM1 ...), a
// folder, a pipe or anything else that could block; the size checked on the
// open handle before a byte is read; every read in binary mode, so that no
// CR LF is folded and no 0x1A ends the file early.
#include "platform/regular_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "platform/win32.h"

namespace {

// The names Windows takes for devices in any folder and with any extension.
constexpr const wchar_t* kDeviceNames[] = {L"CON",    L"PRN",     L"AUX",      L"NUL",  L"CONIN$",
                                           L"CONOUT$", L"CLOCK$", L"COM",      L"LPT"};

// true when the last part of the path names a device: CON, CON.txt, COM1 ...
bool NamesDevice(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/:");
    std::wstring name = path.substr(slash == std::wstring::npos ? 0 : slash + 1);
    name = name.substr(0, name.find(L'.'));
    while (!name.empty() && (name.back() == L' ')) {
        name.pop_back();
    }
    for (const wchar_t* device : kDeviceNames) {
        const size_t length = std::wcslen(device);
        if (_wcsnicmp(name.c_str(), device, length) != 0) {
            continue;
        }
        const bool numbered = device[0] == L'C' ? device[1] == L'O' && device[2] == L'M' && length == 3
                                                : device[0] == L'L' && length == 3;
        if (!numbered && name.size() == length) {
            return true;
        }
        if (numbered && name.size() == length + 1 && name[length] >= L'0' && name[length] <= L'9') {
            return true;
        }
    }
    return false;
}

// The device namespaces \\.\ and \\?\ reach devices by any name.
bool NamesNamespace(const std::wstring& path) {
    return path.size() >= 4 && (path[0] == L'\\' || path[0] == L'/') &&
           (path[1] == L'\\' || path[1] == L'/') && (path[2] == L'.' || path[2] == L'?');
}

}  // namespace

int OpenRegularFile(const char* path, uint64_t maxBytes, uint64_t* size) {
    if (path == nullptr) {
        return -1;
    }
    const std::wstring wide = PathBesideProgram(path);
    if (wide.empty() || NamesDevice(wide) || NamesNamespace(wide)) {
        return -1;
    }
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open at all.
    HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return -1;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    LARGE_INTEGER bytes{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0 ||
        !GetFileSizeEx(handle, &bytes) || bytes.QuadPart <= 0 ||
        static_cast<uint64_t>(bytes.QuadPart) > maxBytes) {
        CloseHandle(handle);
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return -1;
    }
    *size = static_cast<uint64_t>(bytes.QuadPart);
    return fd;
}

// Reads at the offset and seeks back to where the descriptor stood, so that
// a loader handed the descriptor afterwards starts where it expects.
bool PeekFileBytes(int fd, uint64_t offset, uint8_t* to, size_t count) {
    const int64_t before = _lseeki64(fd, 0, SEEK_CUR);
    if (before < 0 || _lseeki64(fd, static_cast<int64_t>(offset), SEEK_SET) < 0) {
        return false;
    }
    size_t done = 0;
    bool whole = true;
    while (done < count) {
        const int got = _read(fd, to + done, static_cast<unsigned>(count - done));
        if (got <= 0) {
            whole = false;
            break;
        }
        done += static_cast<size_t>(got);
    }
    return _lseeki64(fd, before, SEEK_SET) == before && whole;
}

bool PathExists(const char* path) {
    const std::wstring wide = PathBesideProgram(path);
    return !wide.empty() && GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string FolderOfPath(const char* path) {
    std::wstring wide = PathBesideProgram(path);
    const size_t slash = wide.find_last_of(L"\\/");
    wide.resize(slash == std::wstring::npos ? 0 : slash);
    return NarrowPath(wide.c_str());
}

void CloseRegularFile(int fd) {
    _close(fd);
}

SDL_RWops* StreamOverFile(int fd) {
    FILE* file = _fdopen(fd, "rb");
    if (file == nullptr) {
        _close(fd);
        return nullptr;
    }
    SDL_RWops* stream = SDL_RWFromFP(file, SDL_TRUE);
    if (stream == nullptr) {
        std::fclose(file);
    }
    return stream;
}
