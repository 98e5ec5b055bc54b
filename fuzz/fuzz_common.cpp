// The platform started offscreen for the fuzz targets, the input file, and
// the check of the back buffer's pixels. None of it is code under test: it
// is built without coverage, so that the fuzzer neither follows its
// branches nor spends its time tracing them.
//
// The input lives in an in-memory file (memfd) reached through
// /proc/self/fd/N, a regular file as the loaders require, so no input ever
// touches the disk. The single-copy lock goes into a private folder, so that
// parallel fuzzing processes never see each other as another copy running.
#include "fuzz/fuzz_common.h"

#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "platform/testing.h"

namespace {

constexpr int kScreenWidth = 640;   // as the platform is started
constexpr int kScreenHeight = 480;

int inputFd = -1;
std::string inputPath;
std::string lockFolder;

void RemoveLockFolder() {
    PlatformEnd();
    if (!lockFolder.empty()) {
        unlink((lockFolder + "/solmeto.lock").c_str());
        rmdir(lockFolder.c_str());
    }
}

}  // namespace

void Broken(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

void StartPlatformOffscreen() {
    char folderTemplate[] = "/tmp/solmeto-fuzz-XXXXXX";
    const char* folder = mkdtemp(folderTemplate);
    if (folder == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    lockFolder = folder;
    setenv("XDG_RUNTIME_DIR", folder, 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    SetWindowed(kWindowed);
    SetScreenMode(kScreenWidth, kScreenHeight, 16, 60);
    SetWindowTitle("fuzz");
    // SOLMETO_FUZZ_LOG=1 keeps the platform's diagnostics, to see why an input is refused.
    const char* log = getenv("SOLMETO_FUZZ_LOG");
    SetLogFileEnabled(log != nullptr && log[0] == '1');
    if (PlatformInit() != 0) {
        std::fprintf(stderr, "the platform does not start offscreen\n");
        std::exit(1);
    }
    std::atexit(RemoveLockFolder);
    if (SetDrawTarget(kBackBufferTarget) != 0) {
        std::fprintf(stderr, "no back buffer\n");
        std::exit(1);
    }
    inputFd = memfd_create("solmeto-fuzz-input", MFD_CLOEXEC);
    if (inputFd < 0) {
        std::perror("memfd_create");
        std::exit(1);
    }
    inputPath = "/proc/self/fd/" + std::to_string(inputFd);
}

const char* WriteInputFile(const uint8_t* data, size_t size) {
    if (ftruncate(inputFd, 0) != 0) {
        Broken("cannot empty the input file");
    }
    size_t done = 0;
    while (done < size) {
        const ssize_t wrote = pwrite(inputFd, data + done, size - done, static_cast<off_t>(done));
        if (wrote <= 0) {
            Broken("cannot write the input file");
        }
        done += static_cast<size_t>(wrote);
    }
    return inputPath.c_str();
}

void ExpectScreenShows(const std::vector<uint32_t>& reference, int width, int height,
                       bool mirrored, const char* what) {
    static std::vector<uint32_t> screen(static_cast<size_t>(kScreenWidth) * kScreenHeight);
    if (ReadBackBuffer(screen.data()) != 0) {
        Broken("the back buffer cannot be read");
    }
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            uint32_t expected = 0;
            if (x < width && y < height) {
                const int column = mirrored ? width - 1 - x : x;
                expected = reference[static_cast<size_t>(y) * width + column];
            }
            if ((screen[static_cast<size_t>(y) * kScreenWidth + x] & 0x00ffffffu) != expected) {
                Broken(what);
            }
        }
    }
}
