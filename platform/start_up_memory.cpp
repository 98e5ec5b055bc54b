// SDL's large blocks at start-up, carved from one region of 2 MiB pages; see
// start_up_memory.h.
#include "platform/start_up_memory.h"

#include <SDL.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

constexpr size_t kHugePageBytes = 2u << 20;  // the pages the region asks for
constexpr size_t kBlockAlignBytes = 64;      // every block starts on a cache line
constexpr size_t kHeaderBytes = 64;          // a block's record, one alignment unit before it
constexpr size_t kPageBytes = 4096;          // the smallest page given back

// What precedes each block in the region.
struct BlockHeader {
    size_t spanBytes;  // header and block together, a multiple of kBlockAlignBytes
};

struct StartUpRegion {
    uint8_t* base = nullptr;  // first byte, aligned to a huge page; null when it could not be reserved
    bool installed = false;   // SDL allocates through this file's functions; set on the main thread
    std::mutex lock;          // guards the fields below
    bool open = false;        // new large blocks come from here; written on the main thread only
    size_t used = 0;          // bytes from base handed out, freed top blocks taken back
    size_t liveBlocks = 0;    // blocks handed out and not yet freed
};

StartUpRegion region;

// The functions SDL allocated through before, which take every block that is
// not the region's: the C library's until SDL's are known.
SDL_malloc_func otherMalloc = std::malloc;
SDL_calloc_func otherCalloc = std::calloc;
SDL_realloc_func otherRealloc = std::realloc;
SDL_free_func otherFree = std::free;

size_t RoundUp(size_t value, size_t unit) {
    return (value + unit - 1) / unit * unit;
}

BlockHeader* HeaderOf(void* block) {
    return reinterpret_cast<BlockHeader*>(static_cast<uint8_t*>(block) - kHeaderBytes);
}

size_t PayloadBytes(void* block) {
    return HeaderOf(block)->spanBytes - kHeaderBytes;
}

void Reserve() {
    // Reserved with room to align; never unmapped, so bounds tests stay valid.
    const size_t reserved = kStartUpRegionBytes + kHugePageBytes;
    void* mapped = mmap(nullptr, reserved, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED) {
        return;
    }
    const auto start = reinterpret_cast<uintptr_t>(mapped);
    region.base = reinterpret_cast<uint8_t*>(RoundUp(start, kHugePageBytes));
}

// A block from the region, or null when it is closed, the block is small or
// there is no room.
void* TakeBlock(size_t bytes) {
    if (region.base == nullptr || bytes < kStartUpLargeBlockBytes ||
        bytes > kStartUpRegionBytes) {
        return nullptr;
    }
    const size_t span = kHeaderBytes + RoundUp(bytes, kBlockAlignBytes);
    std::lock_guard<std::mutex> hold(region.lock);
    if (!region.open || span > kStartUpRegionBytes - region.used) {
        return nullptr;
    }
    auto* header = reinterpret_cast<BlockHeader*>(region.base + region.used);
    header->spanBytes = span;
    region.used += span;
    region.liveBlocks += 1;
    return reinterpret_cast<uint8_t*>(header) + kHeaderBytes;
}

// Gives pages wholly inside [from, to) back to the system; they read as zero
// when next touched.
void ReleasePages(uint8_t* from, uint8_t* to) {
    const uintptr_t first = RoundUp(reinterpret_cast<uintptr_t>(from), kPageBytes);
    const uintptr_t last = reinterpret_cast<uintptr_t>(to) / kPageBytes * kPageBytes;
    if (last > first) {
        madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
    }
}

void GiveBackBlock(void* block) {
    auto* header = reinterpret_cast<uint8_t*>(HeaderOf(block));
    std::lock_guard<std::mutex> hold(region.lock);
    const size_t span = HeaderOf(block)->spanBytes;
    // While the region is open a freed block keeps its pages: giving part of
    // a 2 MiB page back splits it, and the kernel's background collapsing
    // would later copy it whole again while the game runs.
    region.liveBlocks -= 1;
    if (region.liveBlocks == 0) {
        if (!region.open) {
            ReleasePages(region.base, region.base + region.used);
        }
        region.used = 0;
    } else if (header + span == region.base + region.used) {
        region.used -= span;  // the next block takes this room
    } else if (!region.open) {
        ReleasePages(header, header + span);
    }
}

}  // namespace

void OpenStartUpMemory() {
    if (region.base == nullptr) {
        Reserve();
    }
    if (region.base == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> hold(region.lock);
        region.open = true;
        madvise(region.base, kStartUpRegionBytes, MADV_HUGEPAGE);  // a hint; 4 KiB pages serve too
    }
#if !defined(__SANITIZE_ADDRESS__)
    // Blocks SDL took before now go back through the functions it took them
    // from. Under the address sanitizer SDL keeps its own functions, so that
    // its blocks stay checked.
    if (!region.installed) {
        SDL_GetMemoryFunctions(&otherMalloc, &otherCalloc, &otherRealloc, &otherFree);
        region.installed =
            SDL_SetMemoryFunctions(StartUpMalloc, StartUpCalloc, StartUpRealloc, StartUpFree) == 0;
    }
#endif
}

void CloseStartUpMemory() {
    // Only the main thread opens and closes the region, so this test needs no lock.
    if (region.base == nullptr || !region.open) {
        return;
    }
    std::lock_guard<std::mutex> hold(region.lock);
    region.open = false;
    // The kernel's background collapsing of small pages into 2 MiB ones
    // holds the process's memory map while it copies; it is kept away from
    // the region while the game runs. The pages it has keep their size.
    madvise(region.base, kStartUpRegionBytes, MADV_NOHUGEPAGE);
}

void* StartUpMalloc(size_t bytes) {
    void* block = TakeBlock(bytes);
    return block != nullptr ? block : otherMalloc(bytes);
}

void* StartUpCalloc(size_t count, size_t bytes) {
    if (count != 0 && bytes > SIZE_MAX / count) {
        return nullptr;
    }
    void* block = TakeBlock(count * bytes);
    if (block == nullptr) {
        return otherCalloc(count, bytes);
    }
    std::memset(block, 0, count * bytes);  // a top block's room may have been used before
    return block;
}

void* StartUpRealloc(void* block, size_t bytes) {
    if (!IsStartUpBlock(block)) {
        if (block == nullptr) {
            return StartUpMalloc(bytes);
        }
        return otherRealloc(block, bytes);
    }
    const size_t kept = PayloadBytes(block);
    if (bytes <= kept) {
        return block;
    }
    void* grown = StartUpMalloc(bytes);
    if (grown == nullptr) {
        return nullptr;  // the old block stays valid, as realloc promises
    }
    std::memcpy(grown, block, kept);
    GiveBackBlock(block);
    return grown;
}

void StartUpFree(void* block) {
    if (IsStartUpBlock(block)) {
        GiveBackBlock(block);
    } else {
        otherFree(block);
    }
}

// --- Test hooks ---------------------------------------------------------

bool IsStartUpBlock(const void* block) {
    const auto* at = static_cast<const uint8_t*>(block);
    return region.base != nullptr && at >= region.base + kHeaderBytes &&
           at < region.base + kStartUpRegionBytes;
}

size_t StartUpRegionBytesUsed() {
    std::lock_guard<std::mutex> hold(region.lock);
    return region.used;
}
