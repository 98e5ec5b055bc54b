// One copy of the game per user: the lock that a running copy holds, and the
// request by which a second copy brings the running one's window to the
// front before it gives up.
//
// The lock is a POSIX record lock, a write lock on the whole of a file that
// stays open for the whole run, so the kernel releases it however the copy
// ends. Such a lock belongs to the process and goes the moment the process
// closes any descriptor of the file, so the file is opened once and only
// once. It lives in the per-user runtime folder when XDG_RUNTIME_DIR names a
// usable one, else in the temporary folder. A runtime folder that is not
// usable when the game starts is treated as if the variable were unset, for
// the whole run: the sound start-up would otherwise create the folder, and
// the next copy would lock elsewhere.
//
// A second copy asks the kernel which process holds the lock and sends it
// kRaiseSignal; the running copy's handler only notes the request, and its
// message handling brings the window forward (TakeRaiseRequest). Nothing
// written in the file is trusted: only the process the kernel names as the
// holder of a whole-file write lock is ever signalled.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/internal.h"
#include "platform/single_copy_posix.h"

namespace {

constexpr const char* kRuntimeLockName = "/solmeto.lock";
// A holder that lets go between a failed take and the question who holds
// the lock is followed by another try, this many times in all.
constexpr int kLockTries = 3;

int lockFd = -1;                           // the lock file, locked for the whole run; -1 unguarded
volatile sig_atomic_t raiseRequested = 0;  // a second copy asked for the window; set by the handler

void NoteRaiseRequest(int) {
    raiseRequested = 1;
}

// Installed before the lock is taken: once the lock is held a second copy may
// signal at any moment, and the signal's default action would end the game.
// It stays installed after the lock goes, for a second copy that found this
// one holding it just before.
void InstallRaiseHandler() {
    struct sigaction action {};
    action.sa_handler = NoteRaiseRequest;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // other threads' calls carry on as if never interrupted
    sigaction(kRaiseSignal, &action, nullptr);
}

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

// The lock a running copy holds: writing, over the whole file.
struct flock WholeFileWriteLock() {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;  // to the end of the file, however long it grows
    return lock;
}

// What the kernel says of the lock file's locks, to a process that could
// not take the whole-file write lock.
enum class Holder {
    None,        // the holder let go in between
    RunningCopy, // a whole-file write lock, as a running copy holds
    Other,       // some other lock, not a copy of the game's
    Unknown,     // the kernel would not say
};

// Who holds the lock file: holderPid is the running copy's process id, or 0
// when it runs where this process cannot see it (another process namespace).
Holder FindHolder(int fd, pid_t* holderPid) {
    struct flock lock = WholeFileWriteLock();
    *holderPid = 0;
    if (fcntl(fd, F_GETLK, &lock) != 0) {
        return Holder::Unknown;
    }
    if (lock.l_type == F_UNLCK) {
        return Holder::None;
    }
    if (lock.l_type != F_WRLCK || lock.l_whence != SEEK_SET || lock.l_start != 0 ||
        lock.l_len != 0) {
        return Holder::Other;
    }
    if (lock.l_pid > 0 && lock.l_pid != getpid()) {
        *holderPid = lock.l_pid;
    }
    return Holder::RunningCopy;
}

// Locks the open lock file: true when this copy holds it now or must run
// unguarded, false when a running copy holds it (after asking that copy to
// bring its window forward). Closes the file unless it is held.
bool LockOpenFile(int fd, const std::string& path) {
    for (int attempt = 0; attempt < kLockTries; ++attempt) {
        struct flock lock = WholeFileWriteLock();
        if (fcntl(fd, F_SETLK, &lock) == 0) {
            lockFd = fd;
            return true;
        }
        if (errno != EACCES && errno != EAGAIN) {
            PlatformLog("cannot lock %s: %s", path.c_str(), std::strerror(errno));
            close(fd);
            return true;
        }
        pid_t holderPid = 0;
        switch (FindHolder(fd, &holderPid)) {
            case Holder::None:
                continue;
            case Holder::RunningCopy:
                close(fd);
                if (holderPid > 0) {
                    kill(holderPid, kRaiseSignal);
                }
                return false;
            case Holder::Other:
                PlatformLog("the lock file %s is locked by another program", path.c_str());
                close(fd);
                return true;
            case Holder::Unknown:
                PlatformLog("cannot ask who locks %s: %s", path.c_str(), std::strerror(errno));
                close(fd);
                return true;
        }
    }
    // Copies keep taking and letting go of the lock: one of them is starting.
    close(fd);
    return false;
}

}  // namespace

bool TakeSingleCopyLock() {
    InstallRaiseHandler();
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
    return LockOpenFile(fd, path);
}

void ReleaseSingleCopyLock() {
    if (lockFd >= 0) {
        close(lockFd);  // the file stays, so no other copy ever races its creation
        lockFd = -1;
    }
}

bool TakeRaiseRequest() {
    if (raiseRequested == 0) {
        return false;
    }
    raiseRequested = 0;
    return true;
}
