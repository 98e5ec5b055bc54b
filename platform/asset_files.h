// Reading asset files safely: a bounded whole-file read or mapping, the little-endian
// numbers the files store, and the header checks that turn a missing, empty,
// truncated, wrong-format or absurdly sized BMP or WAV into a refusal before
// any decoder sees it. A BMP's check hands its layout on to the decoder, so
// the header is read once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

constexpr size_t kMaxAssetFileBytes = 64u << 20;   // larger files are refused unread
constexpr int32_t kMaxImageSidePixels = 8192;      // widest and tallest picture accepted
constexpr uint64_t kMaxDecodedSoundBytes = 64u << 20;  // a sound in the device's format

// Little-endian numbers as BMP and WAV files store them, read byte by byte.
inline uint16_t ReadLittle16(const uint8_t* at) {
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}
inline uint32_t ReadLittle24(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16;
}
inline uint32_t ReadLittle32(const uint8_t* at) {
    return ReadLittle24(at) | static_cast<uint32_t>(at[3]) << 24;
}

// What a BMP's header says, as the check found it sound.
struct BmpLayout {
    int32_t width = 0;          // pixels
    int32_t height = 0;         // pixels, positive however the rows are stored
    bool topDown = false;       // rows stored from the top (a negative height in the file)
    uint32_t headerBytes = 0;   // the info header: 12 for the OS/2 core header, else 40 or more
    uint32_t bitsPerPixel = 0;  // 1, 4, 8, 16, 24 or 32
    uint32_t compression = 0;   // 0 plain rows, 1 and 2 run-length, 3 bit fields
    uint32_t pixelOffset = 0;   // where the first stored row starts in the file
    uint64_t rowBytes = 0;      // one stored row padded to 4 bytes; 0 for run-length data
};

// A file's bytes, read into memory or mapped.
using AssetBytes = std::span<const uint8_t>;

// Reads the whole regular file at path into bytes; false when it cannot be
// opened, is not a regular file, is empty or is larger than the limit.
bool ReadAssetFile(const char* path, std::vector<uint8_t>& bytes);

// A whole asset file mapped read-only into memory, unmapped when it goes.
// Mapping a picture costs a fifth of reading it, where fresh memory is dear.
// The mapping lives only while the picture is decoded at start-up.
struct MappedAssetFile {
    const uint8_t* data = nullptr;  // the file's bytes; null while nothing is mapped
    size_t size = 0;                // bytes

    MappedAssetFile() = default;
    MappedAssetFile(const MappedAssetFile&) = delete;
    MappedAssetFile& operator=(const MappedAssetFile&) = delete;
    ~MappedAssetFile();
    AssetBytes Bytes() const { return {data, size}; }
};

// Maps the whole regular file at path, refusing what ReadAssetFile refuses;
// false also where the file system cannot map it.
bool MapAssetFile(const char* path, MappedAssetFile& file);

// The layout of a BMP whose header is sound and whose pixel data the file
// holds in full; false otherwise, with layout untouched.
bool CheckBmp(AssetBytes bytes, BmpLayout* layout);

// true for the common BMP: a full info header, 24 bits a pixel, plain rows of
// blue, green and red.
bool IsPlainBmp(const BmpLayout& layout);

// true for a RIFF WAVE file whose format is sane and whose data chunk lies
// whole inside the file, and whose decoded size at outRate Hz with
// outFrameBytes per frame stays under the limit. decodedBytes, when given,
// receives that size: the most bytes the samples can take once decoded.
bool CheckWav(AssetBytes bytes, int outRate, int outFrameBytes,
              uint64_t* decodedBytes = nullptr);
