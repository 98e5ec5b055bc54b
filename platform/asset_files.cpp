// Bounded file reads and BMP and WAV header checks. Every length read from a
// file is checked against the bytes actually present before it is used.
#include "platform/asset_files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kBmpFileHeaderBytes = 14;
constexpr uint32_t kBmpCoreHeaderBytes = 12;   // OS/2 1.x header with 16-bit sides
constexpr uint32_t kBmpInfoHeaderBytes = 40;
constexpr uint32_t kBmpCompressionRgb = 0;
constexpr uint32_t kBmpCompressionRle8 = 1;
constexpr uint32_t kBmpCompressionRle4 = 2;
constexpr uint32_t kBmpCompressionBitfields = 3;
constexpr uint16_t kWavFormatPcm = 1;
constexpr uint16_t kWavFormatExtensible = 0xfffe;
constexpr uint32_t kMinSampleRateHz = 1000;    // slower sounds would swell without bound when resampled
constexpr uint32_t kMaxSampleRateHz = 384000;  // the fastest rate any sound card offers
constexpr uint16_t kMaxWavChannels = 8;

// Opens a regular, non-empty file within the limit: its descriptor and size,
// or -1.
int OpenAssetFile(const char* path, size_t* size) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return -1;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 ||
        static_cast<uint64_t>(info.st_size) > kMaxAssetFileBytes) {
        close(fd);
        return -1;
    }
    *size = static_cast<size_t>(info.st_size);
    return fd;
}

}  // namespace

bool ReadAssetFile(const char* path, std::vector<uint8_t>& bytes) {
    bytes.clear();
    size_t size = 0;
    const int fd = OpenAssetFile(path, &size);
    if (fd < 0) {
        return false;
    }
    bytes.resize(size);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = read(fd, bytes.data() + done, bytes.size() - done);
        if (got <= 0) {
            break;
        }
        done += static_cast<size_t>(got);
    }
    const bool ok = done == bytes.size();
    close(fd);
    if (!ok) {
        bytes.clear();
    }
    return ok;
}

MappedAssetFile::~MappedAssetFile() {
    if (data != nullptr) {
        munmap(const_cast<uint8_t*>(data), size);
    }
}

bool MapAssetFile(const char* path, MappedAssetFile& file) {
    size_t size = 0;
    const int fd = OpenAssetFile(path, &size);
    if (fd < 0) {
        return false;
    }
    // Populated at once: one call instead of a fault for every page.
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    close(fd);
    if (mapped == MAP_FAILED) {
        return false;
    }
    file.data = static_cast<const uint8_t*>(mapped);
    file.size = size;
    return true;
}

bool CheckBmp(AssetBytes bytes, BmpLayout* layout) {
    const size_t size = bytes.size();
    if (size < kBmpFileHeaderBytes + kBmpCoreHeaderBytes || bytes[0] != 'B' || bytes[1] != 'M') {
        return false;
    }
    const uint8_t* info = bytes.data() + kBmpFileHeaderBytes;
    const uint32_t pixelOffset = ReadLittle32(bytes.data() + 10);
    const uint32_t headerBytes = ReadLittle32(info);
    if (headerBytes < kBmpCoreHeaderBytes || headerBytes > size - kBmpFileHeaderBytes) {
        return false;
    }
    int64_t w = 0;
    int64_t h = 0;
    uint32_t bitsPerPixel = 0;
    uint32_t compression = kBmpCompressionRgb;
    uint64_t rowBytes = 0;
    if (headerBytes == kBmpCoreHeaderBytes) {
        w = ReadLittle16(info + 4);
        h = ReadLittle16(info + 6);
        bitsPerPixel = ReadLittle16(info + 10);
    } else if (headerBytes >= kBmpInfoHeaderBytes) {
        w = static_cast<int32_t>(ReadLittle32(info + 4));
        h = static_cast<int32_t>(ReadLittle32(info + 8));
        bitsPerPixel = ReadLittle16(info + 14);
        compression = ReadLittle32(info + 16);
    } else {
        return false;
    }
    const bool topDown = h < 0;  // a negative height stores the rows top-down
    if (topDown) {
        h = -h;
    }
    if (w <= 0 || h <= 0 || w > kMaxImageSidePixels || h > kMaxImageSidePixels) {
        return false;
    }
    if (pixelOffset < kBmpFileHeaderBytes + headerBytes || pixelOffset >= size) {
        return false;
    }
    const uint64_t available = size - pixelOffset;
    switch (compression) {
        case kBmpCompressionRgb:
        case kBmpCompressionBitfields: {
            if (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8 &&
                bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32) {
                return false;
            }
            rowBytes = ((static_cast<uint64_t>(w) * bitsPerPixel + 31) / 32) * 4;
            if (rowBytes * static_cast<uint64_t>(h) > available) {
                return false;  // truncated pixel data
            }
            break;
        }
        case kBmpCompressionRle8:
        case kBmpCompressionRle4:
            // Run-length data has no fixed size; its decoder stops at the end.
            if ((compression == kBmpCompressionRle8 && bitsPerPixel != 8) ||
                (compression == kBmpCompressionRle4 && bitsPerPixel != 4)) {
                return false;
            }
            break;
        default:
            return false;
    }
    *layout = BmpLayout{.width = static_cast<int32_t>(w),
                        .height = static_cast<int32_t>(h),
                        .topDown = topDown,
                        .headerBytes = headerBytes,
                        .bitsPerPixel = bitsPerPixel,
                        .compression = compression,
                        .pixelOffset = pixelOffset,
                        .rowBytes = rowBytes};
    return true;
}

bool IsPlainBmp(const BmpLayout& layout) {
    return layout.headerBytes >= kBmpInfoHeaderBytes && layout.bitsPerPixel == 24 &&
           layout.compression == kBmpCompressionRgb;
}

bool CheckWav(AssetBytes bytes, int outRate, int outFrameBytes,
              uint64_t* decodedBytes) {
    const size_t size = bytes.size();
    if (size < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        return false;
    }
    bool haveFormat = false;
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    size_t at = 12;
    while (at + 8 <= size) {
        const uint8_t* chunk = bytes.data() + at;
        const uint64_t chunkBytes = ReadLittle32(chunk + 4);
        const uint64_t bodyAt = at + 8;
        if (chunkBytes > size - bodyAt) {
            return false;  // a chunk reaches past the end: truncated
        }
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // The decoder takes the first format chunk and passes over any
            // other: a second one is refused, or the sizes checked here
            // would not be the ones decoded.
            if (haveFormat || chunkBytes < 16) {
                return false;
            }
            const uint8_t* format = bytes.data() + bodyAt;
            const uint16_t tag = ReadLittle16(format);
            channels = ReadLittle16(format + 2);
            rate = ReadLittle32(format + 4);
            blockAlign = ReadLittle16(format + 12);
            bitsPerSample = ReadLittle16(format + 14);
            if (tag == 0 || channels == 0 || channels > kMaxWavChannels || blockAlign == 0 ||
                rate < kMinSampleRateHz || rate > kMaxSampleRateHz ||
                ((tag == kWavFormatPcm || tag == kWavFormatExtensible) &&
                 (bitsPerSample == 0 || bitsPerSample > 32))) {
                return false;
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat || chunkBytes == 0) {
                return false;
            }
            // Compressed formats name as few as 4 bits a sample; assume no
            // fewer, so the decoded size is never underestimated. The
            // decoder counts uncompressed frames by the block alignment,
            // which may claim frames narrower than their samples: count
            // whichever gives more.
            const uint64_t bits = bitsPerSample >= 4 ? bitsPerSample : 4;
            const uint64_t frames =
                std::max(chunkBytes * 8 / (bits * channels), chunkBytes / blockAlign) + 1;
            const uint64_t outFrames =
                frames * (static_cast<uint64_t>(outRate) + rate - 1) / rate;
            const uint64_t outBytes = outFrames * static_cast<uint64_t>(outFrameBytes);
            if (decodedBytes != nullptr) {
                *decodedBytes = outBytes;
            }
            return outBytes <= kMaxDecodedSoundBytes;
        }
        at = static_cast<size_t>(bodyAt + chunkBytes + (chunkBytes & 1));
    }
    return false;
}
