// WAV files for the asset makers and checkers.
#include "tools/wave.h"

#include <cstring>

#include "tools/file_bytes.h"

namespace {

// Converts between mono 16-bit samples and the bytes of a RIFF WAVE file. Writing builds the whole
// file in memory, sizes first, then hands it to WriteFileBytes. Reading loads the whole file, then
// walks its chunks, skipping unknown ones, and needs the format chunk before the data.
constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kMonoChannels = 1;
constexpr uint16_t kBitsPerSample = 16;
constexpr uint32_t kFormatChunkBytes = 16;

void PutTag(std::vector<uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(tag[i]));
    }
}

}  // namespace

bool WriteWav(const std::string& path, int rateHz, const std::vector<int16_t>& samples) {
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * sizeof(int16_t));
    const uint32_t frameBytes = kMonoChannels * kBitsPerSample / 8;
    std::vector<uint8_t> out;
    PutTag(out, "RIFF");
    // Counts what follows this field: the WAVE tag, two 8-byte chunk headers and both bodies. 100
    // samples make 200 data bytes, so 236 here in a 244-byte file.
    Put32(out, 4 + 8 + kFormatChunkBytes + 8 + dataBytes);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put32(out, kFormatChunkBytes);
    Put16(out, kFormatPcm);
    Put16(out, kMonoChannels);
    Put32(out, static_cast<uint32_t>(rateHz));
    Put32(out, static_cast<uint32_t>(rateHz) * frameBytes);
    Put16(out, frameBytes);
    Put16(out, kBitsPerSample);
    PutTag(out, "data");
    Put32(out, dataBytes);
    for (const int16_t sample : samples) {
        Put16(out, static_cast<uint16_t>(sample));
    }
    return WriteFileBytes(path, out);
}

// A failure past the RIFF check can leave *sound reset or partly filled, so use it only on true.
bool ReadWav(const std::string& path, Sound* sound) {
    std::vector<uint8_t> in;
    if (!ReadFileBytes(path, &in)) {
        return false;
    }
    if (in.size() < 12 || std::memcmp(in.data(), "RIFF", 4) != 0 ||
        std::memcmp(in.data() + 8, "WAVE", 4) != 0) {
        return false;
    }
    bool haveFormat = false;
    bool haveData = false;
    size_t at = 12;
    *sound = Sound{};
    while (at + 8 <= in.size()) {
        const uint8_t* header = in.data() + at;
        const size_t bytes = Get32(header + 4);
        const size_t body = at + 8;
        // The loop condition keeps body within the file, so this subtraction can't wrap, whereas
        // body + bytes might where size_t is 32 bits.
        if (bytes > in.size() - body) {
            return false;
        }
        if (std::memcmp(header, "fmt ", 4) == 0 && bytes >= kFormatChunkBytes) {
            sound->formatTag = static_cast<uint16_t>(Get16(in.data() + body));
            sound->channels = static_cast<int>(Get16(in.data() + body + 2));
            sound->rateHz = static_cast<int>(Get32(in.data() + body + 4));
            sound->bitsPerSample = static_cast<int>(Get16(in.data() + body + 14));
            haveFormat = true;
        } else if (std::memcmp(header, "data", 4) == 0 && haveFormat) {
            // Other depths leave samples empty yet still succeed, so callers must check
            // bitsPerSample.
            if (sound->bitsPerSample == kBitsPerSample) {
                for (size_t i = 0; i + 1 < bytes; i += 2) {
                    sound->samples.push_back(static_cast<int16_t>(Get16(in.data() + body + i)));
                }
            }
            haveData = true;
        }
        // A 5-byte body advances 6.
        at = body + bytes + (bytes & 1);  // chunks are padded to even sizes
    }
    return haveFormat && haveData;
}
