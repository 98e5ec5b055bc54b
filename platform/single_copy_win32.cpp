// One copy of the game per user session on Windows: the lock that a running
// copy holds, and the request by which a second copy brings the running
// one's window to the front before it gives up.
//
// The lock is a named mutex in the session's own namespace (Local\), owned
// by the running copy's main thread for the whole run. Windows releases a
// mutex whose owner ends, however it ends, so a crashed copy never turns the
// next one away: the next start finds the mutex abandoned and takes it.
//
// The running copy also keeps an event and a small shared block holding its
// process id under names of the same namespace. A second copy lets that
// process take the foreground (AllowSetForegroundWindow: Windows gives the
// foreground only to a process that the one holding it allows), then sets
// the event; the running copy's message handling sees it through
// TakeRaiseRequest and brings its window forward. The id read from the
// block is only ever passed to AllowSetForegroundWindow.
#include <windows.h>

#include "platform/internal.h"

namespace {

constexpr const wchar_t* kLockName = L"Local\\io.github.solmeto.Solmeto.lock";
constexpr const wchar_t* kRaiseEventName = L"Local\\io.github.solmeto.Solmeto.raise";
constexpr const wchar_t* kHolderName = L"Local\\io.github.solmeto.Solmeto.holder";

HANDLE lockMutex = nullptr;  // the lock, owned for the whole run; null unguarded
HANDLE raiseEvent = nullptr; // set by a second copy that asks for the window
HANDLE holderBlock = nullptr; // the shared block that names this copy's process
DWORD* holderPid = nullptr;  // that block, mapped

// Writes this process's id where a second copy looks for it.
void PublishHolder() {
    holderBlock = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(DWORD),
                                     kHolderName);
    if (holderBlock == nullptr) {
        return;
    }
    holderPid = static_cast<DWORD*>(MapViewOfFile(holderBlock, FILE_MAP_WRITE, 0, 0, sizeof(DWORD)));
    if (holderPid != nullptr) {
        *holderPid = GetCurrentProcessId();
    }
}

// The running copy's process, allowed to take the foreground, then asked
// for its window.
void AskHolderForWindow() {
    HANDLE block = OpenFileMappingW(FILE_MAP_READ, FALSE, kHolderName);
    if (block != nullptr) {
        const auto* pid = static_cast<const DWORD*>(MapViewOfFile(block, FILE_MAP_READ, 0, 0, sizeof(DWORD)));
        if (pid != nullptr) {
            if (*pid != 0) {
                AllowSetForegroundWindow(*pid);
            }
            UnmapViewOfFile(pid);
        }
        CloseHandle(block);
    }
    HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, kRaiseEventName);
    if (event != nullptr) {
        SetEvent(event);
        CloseHandle(event);
    }
}

}  // namespace

bool TakeSingleCopyLock() {
    lockMutex = CreateMutexW(nullptr, FALSE, kLockName);
    if (lockMutex == nullptr) {
        PlatformLog("cannot make the lock %ls: error %lu", kLockName, GetLastError());
        return true;  // a lock that cannot be made lets the game run unguarded
    }
    const DWORD taken = WaitForSingleObject(lockMutex, 0);
    if (taken != WAIT_OBJECT_0 && taken != WAIT_ABANDONED) {
        CloseHandle(lockMutex);
        lockMutex = nullptr;
        AskHolderForWindow();
        return false;
    }
    // Auto-reset: each request brings the window forward once.
    raiseEvent = CreateEventW(nullptr, FALSE, FALSE, kRaiseEventName);
    if (raiseEvent != nullptr) {
        ResetEvent(raiseEvent);  // a request left from a copy that ended is no request now
    }
    PublishHolder();
    return true;
}

void ReleaseSingleCopyLock() {
    if (holderPid != nullptr) {
        *holderPid = 0;
        UnmapViewOfFile(holderPid);
        holderPid = nullptr;
    }
    if (holderBlock != nullptr) {
        CloseHandle(holderBlock);
        holderBlock = nullptr;
    }
    if (raiseEvent != nullptr) {
        CloseHandle(raiseEvent);
        raiseEvent = nullptr;
    }
    if (lockMutex != nullptr) {
        ReleaseMutex(lockMutex);
        CloseHandle(lockMutex);
        lockMutex = nullptr;
    }
}

bool TakeRaiseRequest() {
    return raiseEvent != nullptr && WaitForSingleObject(raiseEvent, 0) == WAIT_OBJECT_0;
}
