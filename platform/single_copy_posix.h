// What the POSIX single-copy lock shares with its tests (single_copy_posix.cpp).
#pragma once

#include <signal.h>

// The signal by which a second copy asks the running one for its window
// (on Windows, an event of the session: single_copy_win32.cpp).
constexpr int kRaiseSignal = SIGUSR1;
