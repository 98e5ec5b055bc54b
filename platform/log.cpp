// What the platform tells: its lines on standard error, whether diagnostics
// are shown and the one writer every line goes through; and whether the
// game found any of its files, which the player is told when it found none.
#include <SDL.h>

#include <cstdarg>
#include <cstdio>

#include "platform/desktop.h"
#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/regular_file.h"

namespace {

bool logEnabled = true;  // diagnostics go to standard error

// One line on standard error, named after the program.
void WriteLine(const char* format, va_list args) {
    std::fputs("solmeto: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
}

void SilenceSdlLog(void*, int, SDL_LogPriority, const char*) {}

}  // namespace

int SetLogFileEnabled(int enabled) {
    logEnabled = enabled != 0;
    return 0;
}

void StartLogging() {
    if (!logEnabled) {
        SDL_LogSetOutputFunction(SilenceSdlLog, nullptr);
    }
}

void PlatformLog(const char* format, ...) {
    if (!logEnabled) {
        return;
    }
    va_list args;
    va_start(args, format);
    WriteLine(format, args);
    va_end(args);
}

void ReportStartFailure(const char* format, ...) {
    va_list args;
    va_start(args, format);
    WriteLine(format, args);
    va_end(args);
    char line[512];
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    ShowStartFailureBox(line);
}

void NoteAssetLoad(const char* path) {
    if (platform.assetLoads == 0) {
        platform.assetFolder = FolderOfPath(path);
    }
    platform.assetLoads += 1;
    if (PathExists(path)) {
        platform.assetFilesFound += 1;
    }
}

void CheckAssetsOnce() {
    if (platform.assetsChecked || platform.assetLoads == 0) {
        return;
    }
    platform.assetsChecked = true;
    if (platform.assetFilesFound == 0) {
        std::fprintf(stderr, "solmeto: none of the game's files is in %s; playing on without pictures or sounds\n",
                     platform.assetFolder.c_str());
        ShowMissingFilesBox(platform.assetFolder.c_str());
        RestartFramePacing();  // the time the player spent reading is no frame to make up
    }
}

void ReportAlreadyRunning() {
    std::fputs("solmeto: already running\n", stderr);
}
