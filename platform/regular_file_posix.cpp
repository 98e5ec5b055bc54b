// Asset files opened for SDL's loaders on POSIX systems (Linux and the page's
// in-memory files): the regular-file and size checks made on the
// descriptor, a peek at fixed offsets, and the stream handed to SDL.
#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int OpenRegularFile(const char* path, uint64_t maxBytes, uint64_t* size) {
    if (path == nullptr) {
        return -1;
    }
    // Without O_NONBLOCK, opening a FIFO would wait for a writer.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return -1;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 ||
        static_cast<uint64_t>(info.st_size) > maxBytes) {
        close(fd);
        return -1;
    }
    *size = static_cast<uint64_t>(info.st_size);
    return fd;
}

bool PeekFileBytes(int fd, uint64_t offset, uint8_t* to, size_t count) {
    size_t done = 0;
    while (done < count) {
        const ssize_t got =
            pread(fd, to + done, count - done, static_cast<off_t>(offset + done));
        if (got <= 0) {
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

bool PathExists(const char* path) {
    struct stat status{};
    return lstat(path, &status) == 0;
}

std::string FolderOfPath(const char* path) {
    std::string whole = path;
    if (whole.empty() || whole[0] != '/') {
        char* here = getcwd(nullptr, 0);
        whole = std::string(here != nullptr ? here : ".") + "/" + whole;
        std::free(here);
    }
    const size_t slash = whole.find_last_of('/');
    return slash == 0 ? "/" : whole.substr(0, slash);
}

void CloseRegularFile(int fd) {
    close(fd);
}

SDL_RWops* StreamOverFile(int fd) {
    FILE* file = fdopen(fd, "rb");
    if (file == nullptr) {
        close(fd);
        return nullptr;
    }
    SDL_RWops* stream = SDL_RWFromFP(file, SDL_TRUE);
    if (stream == nullptr) {
        std::fclose(file);
    }
    return stream;
}
