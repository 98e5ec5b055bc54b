// Whole files as bytes, and little-endian numbers in them: what the BMP and
// WAV writers and readers of the asset tools share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Appends a 16-bit or 32-bit number, low byte first.
void Put16(std::vector<uint8_t>& out, uint32_t value);
void Put32(std::vector<uint8_t>& out, uint32_t value);
// Reads a 16-bit or 32-bit number stored low byte first at `at`.
uint32_t Get16(const uint8_t* at);
uint32_t Get32(const uint8_t* at);

// Writes the bytes as the whole file; false on any failure.
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// Reads the whole file; false when it cannot be opened.
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* bytes);
