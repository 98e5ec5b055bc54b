// One copy of the game per user: the lock that a running copy holds, and the
// request by which a second copy brings the running one's window to the
// front before it gives up.
//
// The lock is a file held open and flock()ed for the whole run, so the kernel
// releases it however the copy ends. It lives in the per-user runtime folder
// when XDG_RUNTIME_DIR names a usable one, else in the temporary folder. A
// runtime folder that is not usable when the game starts is treated as if
// the variable were unset, for the whole run: the sound start-up would
// otherwise create the folder, and the next copy would lock elsewhere.
// The holder writes its process id into the file, so that a second copy can
// find its window.
#include <SDL.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/internal.h"

namespace {

int lockFd = -1;  // the lock file, held open and locked for the whole run; -1 unguarded

constexpr const char* kRuntimeLockName = "/solmeto.lock";
constexpr size_t kPidTextBytes = 24;  // room for a process id and its newline
constexpr long kActivateFromUser = 2; // _NET_ACTIVE_WINDOW source: asked for by the user

bool IsDirectory(const char* path, bool ownedByUser) {
    struct stat info {};
    return path != nullptr && path[0] == '/' && std::strlen(path) < PATH_MAX &&
           stat(path, &info) == 0 && S_ISDIR(info.st_mode) &&
           (!ownedByUser || info.st_uid == getuid());
}

// The runtime folder from XDG_RUNTIME_DIR, or an empty string when it is
// unset, empty, relative, missing, not a folder, not this user's own, or so
// long that the lock's path would not fit.
std::string UsableRuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || std::strlen(runtime) + std::strlen(kRuntimeLockName) >= PATH_MAX ||
        !IsDirectory(runtime, true)) {
        return "";
    }
    return runtime;
}

// The lock in the runtime folder, else in the temporary folder.
std::string LockFilePath(const std::string& runtime) {
    if (!runtime.empty()) {
        return runtime + kRuntimeLockName;
    }
    const char* temporary = std::getenv("TMPDIR");
    const std::string name = "/solmeto-" + std::to_string(getuid()) + ".lock";
    if (temporary != nullptr && std::strlen(temporary) + name.size() < PATH_MAX &&
        IsDirectory(temporary, false)) {
        return temporary + name;
    }
    return "/tmp" + name;
}

// The process id written into a held lock file, or 0.
long ReadHolderPid(int fd) {
    char text[kPidTextBytes] = {};
    const ssize_t got = pread(fd, text, sizeof(text) - 1, 0);
    if (got <= 0) {
        return 0;
    }
    char* end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    return (end != text && pid > 0) ? pid : 0;
}

void WriteHolderPid(int fd) {
    char text[kPidTextBytes] = {};
    const int length = std::snprintf(text, sizeof(text), "%ld\n", static_cast<long>(getpid()));
    if (ftruncate(fd, 0) != 0 || pwrite(fd, text, static_cast<size_t>(length), 0) != length) {
        PlatformLog("cannot write the process id into the lock file: %s", std::strerror(errno));
    }
}

// The first 32-bit word of a window's property of this type, or 0.
unsigned long ReadWord(Display* display, Window window, const char* property, Atom type) {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    unsigned long value = 0;
    if (XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, 1, False,
                           type, &actualType, &format, &count, &after, &data) == Success &&
        data != nullptr && actualType == type && format == 32 && count == 1) {
        value = *reinterpret_cast<unsigned long*>(data);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return value;
}

bool IsGameWindowOf(Display* display, Window window, long pid) {
    if (ReadWord(display, window, "_NET_WM_PID", XA_CARDINAL) != static_cast<unsigned long>(pid)) {
        return false;
    }
    XClassHint hint{};
    if (XGetClassHint(display, window, &hint) == 0) {
        return false;
    }
    const bool ours = hint.res_class != nullptr && std::strcmp(hint.res_class, kApplicationId) == 0;
    XFree(hint.res_name);
    XFree(hint.res_class);
    return ours;
}

// The top-level windows: the window manager's client list where it keeps
// one, else the root's children. Free with XFree.
Window* ListTopLevelWindows(Display* display, Window root, unsigned long* count) {
    Atom type = None;
    int format = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const Atom clientList = XInternAtom(display, "_NET_CLIENT_LIST", False);
    if (XGetWindowProperty(display, root, clientList, 0, LONG_MAX / 4, False, XA_WINDOW, &type,
                           &format, count, &after, &data) == Success &&
        data != nullptr && type == XA_WINDOW && format == 32) {
        return reinterpret_cast<Window*>(data);
    }
    if (data != nullptr) {
        XFree(data);
    }
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int childCount = 0;
    if (XQueryTree(display, root, &rootReturn, &parent, &children, &childCount) == 0) {
        *count = 0;
        return nullptr;
    }
    *count = childCount;
    return children;
}

// Asks the window manager to activate the window (raising it, and restoring
// it when minimised); without one, raises and focuses it directly.
void ActivateWindow(Display* display, Window root, Window window) {
    if (ReadWord(display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW) == 0) {
        XRaiseWindow(display, window);
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        return;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = kActivateFromUser;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

// Brings the window of the copy with this process id to the front, on X11.
void BringWindowForward(long pid) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return;
    }
    const Window root = DefaultRootWindow(display);
    unsigned long count = 0;
    Window* windows = ListTopLevelWindows(display, root, &count);
    for (unsigned long i = 0; i < count; ++i) {
        if (IsGameWindowOf(display, windows[i], pid)) {
            ActivateWindow(display, root, windows[i]);
            break;
        }
    }
    if (windows != nullptr) {
        XFree(windows);
    }
    XSync(display, False);
    XCloseDisplay(display);
}

}  // namespace

bool TakeSingleCopyLock() {
    const std::string runtime = UsableRuntimeFolder();
    if (runtime.empty()) {
        // Whatever the variable says, the rest of the run sees it unset.
        unsetenv("XDG_RUNTIME_DIR");
    }
    const std::string path = LockFilePath(runtime);
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        PlatformLog("cannot open the lock file %s: %s", path.c_str(), std::strerror(errno));
        return true;  // a lock that cannot be made lets the game run unguarded
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != getuid()) {
        PlatformLog("the lock file %s is not this user's own file", path.c_str());
        close(fd);
        return true;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        if (held) {
            const long holder = ReadHolderPid(fd);
            if (holder > 0) {
                BringWindowForward(holder);
            }
        } else {
            PlatformLog("cannot lock %s: %s", path.c_str(), std::strerror(errno));
        }
        close(fd);
        return !held;
    }
    WriteHolderPid(fd);
    lockFd = fd;
    return true;
}

void ReleaseSingleCopyLock() {
    if (lockFd >= 0) {
        close(lockFd);  // the file stays, so no other copy ever races its creation
        lockFd = -1;
    }
}
