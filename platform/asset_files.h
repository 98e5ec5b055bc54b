// Reading asset files safely: a bounded whole-file read and the header checks
// that turn a missing, empty, truncated, wrong-format or absurdly sized BMP or
// WAV into a refusal before any decoder sees it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr size_t kMaxAssetFileBytes = 64u << 20;   // larger files are refused unread
constexpr int32_t kMaxImageSidePixels = 8192;      // widest and tallest picture accepted
constexpr uint64_t kMaxDecodedSoundBytes = 64u << 20;  // a sound in the device's format

// Reads the whole regular file at path into bytes; false when it cannot be
// opened, is not a regular file, is empty or is larger than the limit.
bool ReadAssetFile(const char* path, std::vector<uint8_t>& bytes);

// Width and height of a BMP whose header is sound and whose pixel data the
// file holds in full; false otherwise.
bool CheckBmp(const std::vector<uint8_t>& bytes, int32_t* width, int32_t* height);

// true for a RIFF WAVE file whose format is sane and whose data chunk lies
// whole inside the file, and whose decoded size at outRate Hz with
// outFrameBytes per frame stays under the limit. decodedBytes, when given,
// receives that size: the most bytes the samples can take once decoded.
bool CheckWav(const std::vector<uint8_t>& bytes, int outRate, int outFrameBytes,
              uint64_t* decodedBytes = nullptr);
