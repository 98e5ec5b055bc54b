// Where SDL's large blocks come from while the game starts.
//
// The pictures' textures, the back buffer and the decoded sounds are a few
// megabytes that SDL allocates and clears at start-up. Mapped in 4 KiB pages,
// each first touch is a page fault, and where faults are dear (a virtual
// machine that shadows the page tables: a fifth of the start-up there) that
// is most of the loading time. So from PlatformInit until the first frame is
// shown, SDL's blocks of 64 KiB or more are carved one after another from one
// region that asks the kernel for 2 MiB pages. Smaller blocks, and every block
// after start-up, come from the C library as before.
//
// A block freed at the region's top gives its room to the next block; once
// start-up is over, any other freed block gives its pages back to the system.
// The region stays reserved for the life of the process, so telling whether a
// block is one of its own is a bounds test that needs no lock.
#pragma once

#include <cstddef>

constexpr size_t kStartUpRegionBytes = 64u << 20;  // address space reserved; only touched pages cost memory
constexpr size_t kStartUpLargeBlockBytes = 64u << 10;  // smaller blocks come from the C library

// Reserves the region once, opens it for new blocks, and makes SDL allocate
// through the four functions below. Call before SDL allocates for the run.
void OpenStartUpMemory();

// From now on new blocks come from the C library; the region's blocks stay
// valid until freed. Idempotent.
void CloseStartUpMemory();

// SDL's memory functions: the ones SDL used before (the C library's), except
// for large blocks while the region is open. Free and realloc take blocks
// from either.
void* StartUpMalloc(size_t bytes);
void* StartUpCalloc(size_t count, size_t bytes);
void* StartUpRealloc(void* block, size_t bytes);
void StartUpFree(void* block);

// --- Test hooks ---------------------------------------------------------

// true for a block that came from the region.
bool IsStartUpBlock(const void* block);

// Bytes of the region handed out and not yet given back at its top.
size_t StartUpRegionBytesUsed();
