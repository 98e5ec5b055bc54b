// Finished sounds: 16-bit PCM samples, with the WAV writer and reader the
// asset makers and checkers share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Sound {
    int rateHz = 0;
    int channels = 0;
    int bitsPerSample = 0;
    uint16_t formatTag = 0;        // 1 for PCM
    std::vector<int16_t> samples;  // interleaved when there are several channels
};

// A canonical 44-byte-header RIFF WAVE file, PCM, 16-bit, mono.
bool WriteWav(const std::string& path, int rateHz, const std::vector<int16_t>& samples);

// Reads a RIFF WAVE file's format chunk and, for 16-bit data, its samples;
// false when the file is not RIFF WAVE or has no format or data chunk.
bool ReadWav(const std::string& path, Sound* sound);
