// Opening an asset file for SDL's loaders: only a regular file of bounded
// size is opened, decided on the open descriptor before a byte is read, so
// that a folder, a FIFO, a device or a link to one is refused without
// blocking and a file the size of a disk never reaches a loader.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <string>

// The open descriptor of the regular, non-empty file at path holding at
// most maxBytes bytes, its size in *size; -1 for anything else.
int OpenRegularFile(const char* path, uint64_t maxBytes, uint64_t* size);

// true when path names anything at all, a file, a folder or a link.
bool PathExists(const char* path);

// The folder an asset path is looked for in, whole, as the system writes it.
std::string FolderOfPath(const char* path);

// Closes a descriptor OpenRegularFile gave that no stream has taken.
void CloseRegularFile(int fd);

// Reads exactly count bytes at offset from the descriptor; false when the
// file holds fewer.
bool PeekFileBytes(int fd, uint64_t offset, uint8_t* to, size_t count);

// A stream over the descriptor that owns it: closing the stream closes the
// descriptor. Null (with the descriptor closed) when it cannot be made.
SDL_RWops* StreamOverFile(int fd);
