// WAV files for the asset makers and checkers.
#include "tools/wave.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kMonoChannels = 1;
constexpr uint16_t kBitsPerSample = 16;
constexpr uint32_t kFormatChunkBytes = 16;

void Put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value & 0xff));
    out.push_back(static_cast<uint8_t>((value >> 8) & 0xff));
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
    Put16(out, value & 0xffff);
    Put16(out, value >> 16);
}

void PutTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

uint32_t Get16(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8);
}

uint32_t Get32(const uint8_t* p) { return Get16(p) | (Get16(p + 2) << 16); }

}  // namespace

bool WriteWav(const std::string& path, int rateHz, const std::vector<int16_t>& samples) {
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * sizeof(int16_t));
    const uint32_t frameBytes = kMonoChannels * kBitsPerSample / 8;
    std::vector<uint8_t> out;
    PutTag(out, "RIFF");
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
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    return std::fclose(file) == 0 && written;
}

bool ReadWav(const std::string& path, Sound* sound) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    std::vector<uint8_t> in;
    uint8_t chunk[65536];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        in.insert(in.end(), chunk, chunk + got);
    }
    std::fclose(file);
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
            if (sound->bitsPerSample == kBitsPerSample) {
                for (size_t i = 0; i + 1 < bytes; i += 2) {
                    sound->samples.push_back(static_cast<int16_t>(Get16(in.data() + body + i)));
                }
            }
            haveData = true;
        }
        at = body + bytes + (bytes & 1);  // chunks are padded to even sizes
    }
    return haveFormat && haveData;
}
