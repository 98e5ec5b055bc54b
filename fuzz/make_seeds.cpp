// Writes the seed corpora of the fuzz targets: small pictures and sounds in
// every layout the loaders take, so that fuzzing starts from files that load.
// The pictures come from the asset tools' BMP writer; the sounds are built
// chunk by chunk here, in the formats SDL's WAV loader decodes.
//   make_seeds OUT_DIR   (writes OUT_DIR/image/*.bmp and OUT_DIR/sound/*.wav)
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/file_bytes.h"
#include "tools/picture.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr double kTwoPi = 6.283185307179586;
constexpr double kToneHz = 440.0;       // the seeds' sine
constexpr double kToneLevel = 0.6;      // of full scale
// These tags go into the first field of the format chunk and tell a loader how to decode the data
// chunk. With kTagExtensible the real format is named by the subformat that follows in the extra
// bytes.
constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagMsAdpcm = 2;
constexpr uint16_t kTagFloat = 3;
constexpr uint16_t kTagALaw = 6;
constexpr uint16_t kTagMuLaw = 7;
constexpr uint16_t kTagImaAdpcm = 0x11;
constexpr uint16_t kTagExtensible = 0xfffe;

// --- Pictures --------------------------------------------------------------

// A few colours and pure black, so the colour key has work to do.
const std::vector<Rgb> kColours{{0, 0, 0},       {255, 0, 0},     {0, 255, 0},
                                {0, 0, 255},     {255, 255, 255}, {1, 0, 0}};
// Serves both as the pixels' colours and as the palette of the indexed seeds, so each pixel's
// colour has a palette entry. A picture drawn with kColours would not fit this palette.
const std::vector<Rgb> kFour{{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
// One bit per pixel can tell only two palette entries apart, hence a list of its own for the 1-bit
// seed.
const std::vector<Rgb> kTwo{{0, 0, 0}, {255, 255, 255}};

// A picture whose pixel (x, y) is colours[(x + 2y + shift) mod size].
Picture Pattern(int width, int height, const std::vector<Rgb>& colours, int shift = 0) {
    Picture picture(width, height, kKey);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // With the six kColours, pixel (3, 2) takes entry (3 + 4) mod 6 = 1, red. The sum is
            // cast before the modulo, so a shift that made it negative would wrap to a huge number
            // first. The list must not be empty.
            picture.At(x, y) = colours[static_cast<size_t>(x + 2 * y + shift) % colours.size()];
        }
    }
    return picture;
}

// A picture of long runs of one colour, as run-length data stores well,
// with a stretch of differing colours on every other row.
Picture Runs(int width, int height, const std::vector<Rgb>& colours) {
    Picture picture(width, height, kKey);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Worked for row 0 with four colours and width 12: the entries are 0 0, then 2 3 0 1
            // in the stretch, then 1 1 2 2 2 2. Row 1 has no stretch and gives 1 1 1 1 2 2 2 2 3 3
            // 3 3, three runs of four.
            const bool stretch = y % 2 == 0 && x >= 2 && x < 6;
            picture.At(x, y) = colours[static_cast<size_t>(stretch ? x + y : x / 4 + y) % colours.size()];
        }
    }
    return picture;
}

// The name points at a string literal, so nothing has to own it; the picture is held by value.
struct PictureSeed {
    const char* name;
    Picture picture;
    BmpFormat format;
};

// Each entry pairs a picture with the layout it is stored in; fields not named keep BmpFormat's
// defaults. The designators must follow the order in which BmpFormat declares its fields. Several
// widths are odd on purpose for the row padding: BMP rows are filled up to a multiple of four
// bytes, so 7 pixels of 24 bits take 21 bytes and 3 of padding. The 1x1 seed passes shift 1 to get
// red, since shift 0 would leave only the black key colour.
std::vector<PictureSeed> PictureSeeds() {
    using F = BmpFormat;
    return {
        {"rgb24_24x24.bmp", Pattern(24, 24, kColours), {}},
        {"rgb24_120x24_sheet.bmp", Pattern(120, 24, kColours), {}},
        {"rgb24_1x1.bmp", Pattern(1, 1, kColours, 1), {}},
        {"rgb24_7x5_odd.bmp", Pattern(7, 5, kColours), {}},
        {"rgb24_topdown.bmp", Pattern(9, 6, kColours), {.topDown = true}},
        {"rgb32_16x8.bmp", Pattern(16, 8, kColours), {.bitsPerPixel = 32}},
        {"pal8_20x18.bmp", Pattern(20, 18, kFour), {.bitsPerPixel = 8, .palette = kFour}},
        {"pal8_topdown.bmp", Pattern(6, 5, kFour),
         {.bitsPerPixel = 8, .topDown = true, .palette = kFour}},
        {"pal4_13x7.bmp", Pattern(13, 7, kFour), {.bitsPerPixel = 4, .palette = kFour}},
        {"pal1_17x3.bmp", Pattern(17, 3, kTwo), {.bitsPerPixel = 1, .palette = kTwo}},
        {"rgb16_555_10x4.bmp", Pattern(10, 4, kColours), {.bitsPerPixel = 16}},
        {"bitfields565_10x4.bmp", Pattern(10, 4, kColours),
         {.bitsPerPixel = 16, .compression = F::BitFields}},
        {"bitfields32_v4_6x6.bmp", Pattern(6, 6, kColours),
         {.bitsPerPixel = 32, .compression = F::BitFields, .infoHeaderBytes = 108}},
        {"rgb24_v5_5x5.bmp", Pattern(5, 5, kColours), {.infoHeaderBytes = 124}},
        {"os2_core_8x8.bmp", Pattern(8, 8, kFour),
         {.bitsPerPixel = 8, .palette = kFour, .infoHeaderBytes = 12}},
        {"rle8_12x9.bmp", Runs(12, 9, kFour),
         {.bitsPerPixel = 8, .palette = kFour, .compression = F::RunLength}},
        {"rle4_11x6.bmp", Runs(11, 6, kFour),
         {.bitsPerPixel = 4, .palette = kFour, .compression = F::RunLength}},
    };
}

// --- Sounds ----------------------------------------------------------------

void PutTag(Bytes& out, const char* tag) {
    // Copies exactly four characters and no terminator, so a shorter name must be filled up with
    // spaces, as in "fmt " and "cue ".
    out.insert(out.end(), tag, tag + 4);
}

void PutBytes(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}

// A chunk: its tag, its size and body, and a pad byte after an odd body.
Bytes Chunk(const char* tag, const Bytes& body) {
    Bytes out;
    PutTag(out, tag);
    // The size counts the body alone, without the tag, this field or the pad byte. A body of 3
    // bytes records 3 but makes a chunk of 4 + 4 + 3 + 1 = 12 bytes, which keeps the next chunk at
    // an even offset.
    Put32(out, static_cast<uint32_t>(body.size()));
    PutBytes(out, body);
    if (body.size() % 2 != 0) {
        out.push_back(0);
    }
    return out;
}

// Wraps finished chunks, in the order given, into a whole file. The size written covers "WAVE" and
// the chunks but not the 8 bytes before them: a 24-byte format chunk and a 208-byte data chunk
// give 4 + 24 + 208 = 236 in a file of 244 bytes.
Bytes Riff(const std::vector<Bytes>& chunks) {
    Bytes body;
    PutTag(body, "WAVE");
    for (const Bytes& chunk : chunks) {
        PutBytes(body, chunk);
    }
    Bytes out;
    PutTag(out, "RIFF");
    Put32(out, static_cast<uint32_t>(body.size()));
    PutBytes(out, body);
    return out;
}

// The format chunk; extra, when given, follows its own 16-bit size.
Bytes Format(uint16_t tag, int channels, int rate, int bits, int block,
             const Bytes* extra = nullptr) {
    Bytes body;
    Put16(body, tag);
    Put16(body, static_cast<uint32_t>(channels));
    Put32(body, static_cast<uint32_t>(rate));
    Put32(body, static_cast<uint32_t>(rate * block));
    Put16(body, static_cast<uint32_t>(block));
    Put16(body, static_cast<uint32_t>(bits));
    // A null pointer and an empty vector differ here: null ends the body at 16 bytes, while an
    // empty vector still writes a size of 0 and makes it 18.
    if (extra != nullptr) {
        Put16(body, static_cast<uint32_t>(extra->size()));
        PutBytes(body, *extra);
    }
    return Chunk("fmt ", body);
}

// Makes the four-byte chunk bodies: the frame count of a fact chunk and the zero of the cue chunk.
Bytes Number32(uint32_t value) {
    Bytes out;
    Put32(out, value);
    return out;
}

// Sample c of frame i of the seeds' sine, between -kToneLevel and kToneLevel.
double Tone(int i, int c, int rate) {
    // Each channel runs 7 frames ahead of the one before it, so a mix-up of channels changes the
    // data. At 22050 Hz one period is about 50 frames, which makes that roughly a seventh of a
    // turn.
    return std::sin(kTwoPi * kToneHz * (i + 7 * c) / rate) * kToneLevel;
}

// Samples are interleaved, all channels of a frame together, giving frames * channels * bits / 8
// bytes: 200 stereo frames of 24 bits take 1200. Any depth other than 8, 16 or 24 is written as 32
// bits. Tone stays below full scale, so the scaled values fit their integer types.
Bytes Pcm(int frames, int channels, int rate, int bits) {
    Bytes out;
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            const double s = Tone(i, c, rate);
            if (bits == 8) {
                // 8-bit WAV samples are unsigned with silence at 128, unlike the wider signed
                // ones. The peak of 0.6 * 127 cuts to 76, so the bytes lie between 52 and 204.
                out.push_back(static_cast<uint8_t>(128 + static_cast<int>(s * 127)));
            } else if (bits == 16) {
                Put16(out, static_cast<uint32_t>(static_cast<int32_t>(s * 32767)));
            } else if (bits == 24) {
                // The unsigned copy keeps the two's complement bits, of which the low three bytes
                // are stored, lowest first: -2 becomes fe ff ff.
                const uint32_t v = static_cast<uint32_t>(static_cast<int32_t>(s * 8388607));
                out.push_back(v & 0xff);
                out.push_back((v >> 8) & 0xff);
                out.push_back((v >> 16) & 0xff);
            } else {
                Put32(out, static_cast<uint32_t>(static_cast<int32_t>(s * 2147483647.0)));
            }
        }
    }
    return out;
}

// count bytes stepping by step, wrapped by mask: samples of no sound in
// particular, for the companded formats.
Bytes Ramp(int count, int step, int mask) {
    Bytes out;
    for (int i = 0; i < count; ++i) {
        // With step 13 and mask 0xff the bytes run 0, 13, 26 up to 247, then wrap to 4.
        out.push_back(static_cast<uint8_t>((i * step) & mask));
    }
    return out;
}

// Each block opens with 4 bytes per channel that hold one full sample; the rest is 4-bit codes. A
// mono block of 256 bytes therefore holds 252 * 2 + 1 = 505 samples, and a stereo block of 512
// also holds 505 per channel. blockAlign must be larger than the headers, and the remainder a
// multiple of 4 * channels, because the codes of the channels alternate in 4-byte groups.
Bytes ImaAdpcm(int channels, int rate, int blocks, int blockAlign) {
    const int samplesPerBlock = (blockAlign - 4 * channels) * 8 / (4 * channels) + 1;
    Bytes data;
    for (int b = 0; b < blocks; ++b) {
        for (int c = 0; c < channels; ++c) {
            // Goes negative from the second block on (-500 for b = 1, c = 0); the cast passes on
            // the two's complement bits, whose low 16 are the signed sample.
            Put16(data, static_cast<uint32_t>(1000 * c - 500 * b));  // first sample
            data.push_back(static_cast<uint8_t>(20 + c));            // step index
            // The reserved byte that fills the channel's header up to the 4 bytes samplesPerBlock
            // counts on.
            data.push_back(0);
        }
        for (int i = 0; i < blockAlign - 4 * channels; ++i) {
            // Bit 3 of a code is its sign. The mask clears it in both halves and the OR sets it in
            // the low one, so each byte steps down, then up, and the wave does not run off to one
            // side. For i = 1, b = 0: 0x25 becomes 0x2d, down by code 5 and up by code 2.
            data.push_back(static_cast<uint8_t>(((i * 37 + b) & 0x77) | 0x08));
        }
    }
    Bytes extra;
    Put16(extra, static_cast<uint32_t>(samplesPerBlock));
    return Riff({Format(kTagImaAdpcm, channels, rate, 4, blockAlign, &extra),
                 Chunk("fact", Number32(static_cast<uint32_t>(samplesPerBlock * blocks))),
                 Chunk("data", data)});
}

// The block header takes 7 bytes per channel and holds two full samples; each later byte holds two
// codes. That gives 249 * 2 + 2 = 500 samples for a mono block of 256 bytes, and 500 per channel
// for a stereo block of 512.
Bytes MsAdpcm(int channels, int rate, int blocks, int blockAlign) {
    static const int16_t kCoefficients[7][2] = {{256, 0},   {512, -256}, {0, 0},    {192, 64},
                                                {240, 0},   {460, -208}, {392, -232}};
    const int samplesPerBlock = (blockAlign - 7 * channels) * 2 / channels + 2;
    Bytes extra;
    Put16(extra, static_cast<uint32_t>(samplesPerBlock));
    // The number of coefficient pairs that follow. It must match the rows of kCoefficients and the
    // modulo of the predictors below, which are indexes into that table.
    Put16(extra, 7);
    for (const auto& pair : kCoefficients) {
        Put16(extra, static_cast<uint32_t>(pair[0]));
        Put16(extra, static_cast<uint32_t>(pair[1]));
    }
    Bytes data;
    for (int b = 0; b < blocks; ++b) {
        // The header is grouped by field, not by channel as in ImaAdpcm: all predictors, then all
        // deltas, then the samples. That is why each field has a loop of its own.
        for (int c = 0; c < channels; ++c) {
            data.push_back(static_cast<uint8_t>((c + b) % 7));  // predictors
        }
        for (int c = 0; c < channels; ++c) {
            Put16(data, static_cast<uint32_t>(16 + 8 * c));  // deltas
        }
        for (int c = 0; c < channels; ++c) {
            Put16(data, static_cast<uint32_t>(300 * c));  // first samples
        }
        for (int c = 0; c < channels; ++c) {
            Put16(data, static_cast<uint32_t>(-200 * c));  // second samples
        }
        for (int i = 0; i < blockAlign - 7 * channels; ++i) {
            data.push_back(static_cast<uint8_t>((i * 29 + b) & 0xff));
        }
    }
    return Riff({Format(kTagMsAdpcm, channels, rate, 4, blockAlign, &extra),
                 Chunk("fact", Number32(static_cast<uint32_t>(samplesPerBlock * blocks))),
                 Chunk("data", data)});
}

// Owns its name, unlike PictureSeed, because some names are put together at run time.
struct SoundSeed {
    std::string name;
    Bytes bytes;
};

// Numbers given twice must agree: the block size is channels * bits / 8 for PCM (12 for six
// channels of 16 bits), and the count in a fact chunk is in frames, so 300 mu-law bytes in two
// channels are 150.
std::vector<SoundSeed> SoundSeeds() {
    std::vector<SoundSeed> seeds;
    for (int bits : {8, 16, 24, 32}) {
        for (int channels : {1, 2}) {
            seeds.push_back({"pcm" + std::to_string(bits) + "_" + std::to_string(channels) +
                                 "ch_22050.wav",
                             Riff({Format(kTagPcm, channels, 22050, bits, channels * bits / 8),
                                   Chunk("data", Pcm(200, channels, 22050, bits))})});
        }
    }
    seeds.push_back({"pcm16_1ch_44100.wav", Riff({Format(kTagPcm, 1, 44100, 16, 2),
                                                  Chunk("data", Pcm(300, 1, 44100, 16))})});
    seeds.push_back({"pcm16_2ch_48000.wav", Riff({Format(kTagPcm, 2, 48000, 16, 4),
                                                  Chunk("data", Pcm(300, 2, 48000, 16))})});
    seeds.push_back({"pcm8_1ch_8000.wav", Riff({Format(kTagPcm, 1, 8000, 8, 1),
                                                Chunk("data", Pcm(400, 1, 8000, 8))})});
    seeds.push_back({"pcm16_6ch_32000.wav", Riff({Format(kTagPcm, 6, 32000, 16, 12),
                                                  Chunk("data", Pcm(50, 6, 32000, 16))})});
    // Passed by address to the non-PCM formats so that their format chunk carries an extra size of
    // zero.
    const Bytes none;
    Bytes floats;
    for (int i = 0; i < 200; ++i) {
        const float s = static_cast<float>(Tone(i, 0, 22050));
        uint32_t word = 0;
        static_assert(sizeof word == sizeof s);
        // Copying the bytes is the defined way to get at a float's bit pattern; reading it through
        // a cast pointer would break the aliasing rules.
        std::memcpy(&word, &s, sizeof word);
        Put32(floats, word);
    }
    seeds.push_back({"float32_1ch_22050.wav",
                     Riff({Format(kTagFloat, 1, 22050, 32, 4, &none), Chunk("fact", Number32(200)),
                           Chunk("data", floats)})});
    seeds.push_back({"alaw_1ch_8000.wav",
                     Riff({Format(kTagALaw, 1, 8000, 8, 1, &none), Chunk("fact", Number32(300)),
                           Chunk("data", Ramp(300, 13, 0xff))})});
    seeds.push_back({"mulaw_2ch_8000.wav",
                     Riff({Format(kTagMuLaw, 2, 8000, 8, 2, &none), Chunk("fact", Number32(150)),
                           Chunk("data", Ramp(300, 11, 0xff))})});
    // WAVE_FORMAT_EXTENSIBLE: valid bits, the speaker mask, then the PCM
    // subformat's GUID.
    Bytes extensible;
    // Must match the bits given to Format below, as the two speakers of mask 3 match its two
    // channels. The extra bytes come to 2 + 4 + 16 = 22, so the chunk body is 40.
    Put16(extensible, 16);
    Put32(extensible, 3);
    for (uint8_t b : {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa,
                      0x00, 0x38, 0x9b, 0x71}) {
        extensible.push_back(b);
    }
    seeds.push_back({"extensible_pcm16_2ch.wav",
                     Riff({Format(kTagExtensible, 2, 22050, 16, 4, &extensible),
                           Chunk("data", Pcm(150, 2, 22050, 16))})});
    seeds.push_back({"ima_adpcm_1ch.wav", ImaAdpcm(1, 22050, 3, 256)});
    seeds.push_back({"ima_adpcm_2ch.wav", ImaAdpcm(2, 22050, 2, 512)});
    seeds.push_back({"ms_adpcm_1ch.wav", MsAdpcm(1, 22050, 3, 256)});
    seeds.push_back({"ms_adpcm_2ch.wav", MsAdpcm(2, 22050, 2, 512)});
    // Chunks the loader passes over: a LIST before the format, an odd-sized
    // chunk with its pad byte, and trailing chunks after the samples.
    Bytes list;
    for (char c : std::string("INFOISFT")) {
        list.push_back(static_cast<uint8_t>(c));
    }
    // Counts the four letters and the zero pushed after them. The whole LIST body is then 17
    // bytes, odd, so Chunk pads it as well.
    Put32(list, 5);
    for (char c : std::string("fuzz")) {
        list.push_back(static_cast<uint8_t>(c));
    }
    list.push_back(0);
    seeds.push_back({"pcm16_with_list.wav",
                     Riff({Chunk("LIST", list), Format(kTagPcm, 1, 22050, 16, 2),
                           Chunk("odd ", Bytes{'a', 'b', 'c'}),
                           Chunk("data", Pcm(100, 1, 22050, 16)), Chunk("cue ", Number32(0))})});
    // 101 mono frames of 8 bits make an odd data body, so the chunk after it is found only by a
    // reader that skips the pad byte.
    seeds.push_back({"pcm8_odd_data.wav",
                     Riff({Format(kTagPcm, 1, 11025, 8, 1), Chunk("data", Pcm(101, 1, 11025, 8)),
                           Chunk("smpl", Bytes(36, 0))})});
    return seeds;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds OUT_DIR\n");
        return 2;
    }
    const std::string out = argv[1];
    // The order matters, as mkdir makes one level at a time; the parent of OUT_DIR must exist
    // already. The result is not looked at: a folder may be there from an earlier run, and one
    // that cannot be made shows up when the files in it fail to open.
    for (const std::string& folder : {out, out + "/image", out + "/sound"}) {
        mkdir(folder.c_str(), 0755);
    }
    // A failed file is reported and the rest are still written; the exit code is then 1, against 2
    // for wrong usage.
    bool ok = true;
    for (const PictureSeed& seed : PictureSeeds()) {
        if (!WriteBmp(out + "/image/" + seed.name, seed.picture, seed.format)) {
            std::fprintf(stderr, "cannot write %s\n", seed.name);
            ok = false;
        }
    }
    for (const SoundSeed& seed : SoundSeeds()) {
        if (!WriteFileBytes(out + "/sound/" + seed.name, seed.bytes)) {
            std::fprintf(stderr, "cannot write %s\n", seed.name.c_str());
            ok = false;
        }
    }
    return ok ? 0 : 1;
}
