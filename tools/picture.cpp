// BMP files and whole-picture operations for the asset makers and checkers.
#include "tools/picture.h"

#include "tools/file_bytes.h"

namespace {

// Turns pictures into BMP bytes and back, and cuts, stacks, overlays and searches them in memory.
// Encoding first tests the requested format, then looks up palette indices if it uses a palette,
// packs the pixel rows, and only then builds the headers, because these record sizes and offsets
// that depend on the finished data. Reading accepts a narrower set of files than encoding can
// produce. The functions share no state: the operations at the end work on pixel arrays alone,
// with the colour key as background.
constexpr uint32_t kFileHeaderBytes = 14;
constexpr uint32_t kCoreHeaderBytes = 12;      // OS/2: 16-bit sides, 3-byte palette entries
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr uint32_t kV4HeaderBytes = 108;       // with masks and a colour space
constexpr uint32_t kV5HeaderBytes = 124;
constexpr uint16_t kBitsPerPixel = 24;         // what ReadBmp reads
constexpr uint32_t kCompressionRgb = 0;
constexpr uint32_t kCompressionRle8 = 1;
constexpr uint32_t kCompressionRle4 = 2;
constexpr uint32_t kCompressionBitFields = 3;
constexpr int32_t kPixelsPerMetre = 2835;      // 72 pixels per inch
constexpr uint32_t kColourSpaceSrgb = 0x73524742;  // 'sRGB'
constexpr int kMaxRunPixels = 255;             // one run-length count
constexpr int kMinLiteralPixels = 3;           // shorter stretches are stored as runs of one

// Bytes in one stored 24-bit row, rounded up to a multiple of four: a width of 5 needs 15 bytes
// and takes (15 + 3) / 4 * 4 = 16.
size_t RowBytes(int width) { return (static_cast<size_t>(width) * 3 + 3) / 4 * 4; }

bool IsPalettised(int bits) { return bits == 1 || bits == 4 || bits == 8; }

// The masks of red, green, blue and alpha that bit fields name.
std::vector<uint32_t> BitFieldMasks(int bits) {
    if (bits == 16) {
        return {0xf800, 0x07e0, 0x001f, 0};
    }
    // These masks match the byte order PutPlainRow stores for 32 bits: blue, green, red, 0xff
    // reads as the little-endian value 0xffRRGGBB.
    return {0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000};
}

// Each pixel's palette index, row by row from the top; false when a colour
// is missing from the palette.
bool IndexPixels(const Picture& picture, const std::vector<Rgb>& palette,
                 std::vector<uint8_t>* indices) {
    indices->resize(picture.pixels.size());
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        size_t found = 0;
        // The first match wins, so a colour repeated later in the palette is never used. The cast
        // to one byte below relies on FormatHolds having capped the palette at 256 entries.
        while (found < palette.size() && !(palette[found] == picture.pixels[i])) {
            ++found;
        }
        if (found == palette.size()) {
            return false;
        }
        (*indices)[i] = static_cast<uint8_t>(found);
    }
    return true;
}

// One stored row of plain pixels, padded to four bytes.
void PutPlainRow(std::vector<uint8_t>& out, const Picture& picture, const BmpFormat& format,
                 const uint8_t* indices, int y) {
    // Padding is measured from here, since out already holds the rows stored before this one.
    const size_t start = out.size();
    const int bits = format.bitsPerPixel;
    uint32_t pending = 0;  // palette bits not yet stored, highest first
    int pendingBits = 0;
    for (int x = 0; x < picture.width; ++x) {
        const Rgb c = picture.At(x, y);
        if (IsPalettised(bits)) {
            // The leftmost pixel ends up in the highest bits. At 4 bits, indices 1, 2, 3 give the
            // byte 0x12 and leave 3 pending, which is stored after the loop as 0x30. Depths of 1,
            // 4 and 8 all divide 8, so the count meets 8 exactly and no index straddles two bytes.
            pending = pending << bits | indices[x];
            pendingBits += bits;
            if (pendingBits == 8) {
                out.push_back(static_cast<uint8_t>(pending));
                pending = 0;
                pendingBits = 0;
            }
        } else if (bits == 16) {
            const bool wideGreen = format.compression == BmpFormat::BitFields;
            // Low bits are dropped to fit the channels. The colour (255, 128, 8) becomes 31, 32, 1
            // and so 0xfc01 with six bits of green, or 31, 16, 1 and so 0x7e01 with five.
            Put16(out, wideGreen ? (c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3
                                 : (c.r >> 3) << 10 | (c.g >> 3) << 5 | c.b >> 3);
        } else {
            out.push_back(c.b);
            out.push_back(c.g);
            out.push_back(c.r);
            if (bits == 32) {
                out.push_back(0xff);
            }
        }
    }
    // A row whose width does not fill its last byte still has bits waiting; they are moved up so
    // that the unused bits are the low ones.
    if (pendingBits > 0) {
        out.push_back(static_cast<uint8_t>(pending << (8 - pendingBits)));
    }
    while ((out.size() - start) % 4 != 0) {
        out.push_back(0);
    }
}

// One row of palette indices as run-length data, ended by its end-of-line
// mark. Eight bits: runs of one index, and stretches of differing ones
// stored literally. Four bits: runs of one index only.
void PutRunLengthRow(std::vector<uint8_t>& out, const uint8_t* indices, int width, int bits) {
    int x = 0;
    while (x < width) {
        int run = 1;
        // A run stops at 255 because its length is stored in one byte; a longer stretch simply
        // continues as another run.
        while (x + run < width && run < kMaxRunPixels && indices[x + run] == indices[x]) {
            ++run;
        }
        int literal = 0;
        if (bits == 8 && run == 1) {
            // A pixel joins the literal stretch only if its right neighbour differs or the row
            // ends, so the stretch stops before a pixel that begins a run. For 1 2 3 4 4 4 it
            // takes 1 2 3, stored as 0, 3, 1, 2, 3 and a padding 0; the fours follow as the run 3,
            // 4.
            while (x + literal < width && literal < kMaxRunPixels &&
                   (x + literal + 1 >= width || indices[x + literal + 1] != indices[x + literal])) {
                ++literal;
            }
        }
        // After a zero byte, the values 0, 1 and 2 are end of line, end of picture and a position
        // jump, so a literal count has to be at least 3.
        if (literal >= kMinLiteralPixels) {
            out.push_back(0);
            out.push_back(static_cast<uint8_t>(literal));
            out.insert(out.end(), indices + x, indices + x + literal);
            if (literal % 2 != 0) {
                out.push_back(0);  // literal stretches end on a 16-bit boundary
            }
            x += literal;
            continue;
        }
        out.push_back(static_cast<uint8_t>(run));
        // A 4-bit run byte holds two indices that are used in turn, so the same one goes in both
        // halves: index 5 is stored as 0x55.
        out.push_back(bits == 8 ? indices[x] : static_cast<uint8_t>(indices[x] << 4 | indices[x]));
        x += run;
    }
    out.push_back(0);
    out.push_back(0);  // end of line
}

// Tells whether the picture's size and the format's fields fit together. Whether each colour is in
// the palette is left to IndexPixels.
bool FormatHolds(const Picture& picture, const BmpFormat& format) {
    const int bits = format.bitsPerPixel;
    const uint32_t header = format.infoHeaderBytes;
    if (picture.width <= 0 || picture.height <= 0 ||
        (header != kCoreHeaderBytes && header != kInfoHeaderBytes && header != kV4HeaderBytes &&
         header != kV5HeaderBytes)) {
        return false;
    }
    // This header has 16-bit unsigned sides and no compression field, so it cannot express a
    // negative height, run lengths or masks.
    if (header == kCoreHeaderBytes &&
        (picture.width > 0xffff || picture.height > 0xffff || format.topDown ||
         format.compression != BmpFormat::Plain)) {
        return false;
    }
    // A palette must be given exactly when the depth uses one, and may not have more entries than
    // an index can reach: 2, 16 or 256 for 1, 4 or 8 bits.
    if (IsPalettised(bits) != !format.palette.empty() ||
        format.palette.size() > (size_t{1} << (IsPalettised(bits) ? bits : 0))) {
        return false;
    }
    switch (format.compression) {
        case BmpFormat::Plain:
            return IsPalettised(bits) || bits == 16 || bits == 24 || bits == 32;
        case BmpFormat::RunLength:
            return (bits == 8 || bits == 4) && !format.topDown;
        case BmpFormat::BitFields:
            return bits == 16 || bits == 32;
    }
    return false;
}

}  // namespace

std::vector<uint8_t> EncodeBmp(const Picture& picture, const BmpFormat& format) {
    std::vector<uint8_t> indices;
    // FormatHolds comes first because IndexPixels depends on its palette limit. An empty result is
    // the failure signal that WriteBmp tests for.
    if (!FormatHolds(picture, format) ||
        (IsPalettised(format.bitsPerPixel) && !IndexPixels(picture, format.palette, &indices))) {
        return {};
    }
    const int bits = format.bitsPerPixel;
    const uint32_t header = format.infoHeaderBytes;
    const bool core = header == kCoreHeaderBytes;
    const bool fields = format.compression == BmpFormat::BitFields;
    uint32_t compression = kCompressionRgb;
    if (format.compression == BmpFormat::RunLength) {
        compression = bits == 8 ? kCompressionRle8 : kCompressionRle4;
    } else if (fields) {
        compression = kCompressionBitFields;
    }

    // Pixel data is built before the headers, since its length goes into both of them and cannot
    // be foreseen for run-length rows.
    std::vector<uint8_t> pixels;
    for (int row = 0; row < picture.height; ++row) {
        // File rows normally run from the bottom: with a height of 3 the stored rows are y = 2, 1,
        // 0.
        const int y = format.topDown ? row : picture.height - 1 - row;
        const uint8_t* rowIndices =
            indices.empty() ? nullptr : indices.data() + static_cast<size_t>(y) * picture.width;
        if (format.compression == BmpFormat::RunLength) {
            PutRunLengthRow(pixels, rowIndices, picture.width, bits);
        } else {
            PutPlainRow(pixels, picture, format, rowIndices, y);
        }
    }
    if (format.compression == BmpFormat::RunLength) {
        pixels.push_back(0);
        pixels.push_back(1);  // end of picture
    }

    std::vector<uint8_t> info;
    Put32(info, header);
    if (core) {
        Put16(info, static_cast<uint32_t>(picture.width));
        Put16(info, static_cast<uint32_t>(picture.height));
        Put16(info, 1);  // planes
        Put16(info, static_cast<uint32_t>(bits));
    } else {
        Put32(info, static_cast<uint32_t>(picture.width));
        // A negative height is how the file marks top-down rows; 10 rows are stored as -10, the
        // bits 0xfffffff6.
        Put32(info, static_cast<uint32_t>(format.topDown ? -picture.height : picture.height));
        Put16(info, 1);  // planes
        Put16(info, static_cast<uint32_t>(bits));
        Put32(info, compression);
        Put32(info, static_cast<uint32_t>(pixels.size()));
        Put32(info, static_cast<uint32_t>(kPixelsPerMetre));
        Put32(info, static_cast<uint32_t>(kPixelsPerMetre));
        Put32(info, static_cast<uint32_t>(format.palette.size()));  // palette colours
        Put32(info, 0);                                             // important colours
        // The longer headers have room for four masks and the colour space, bringing info to 60
        // bytes before it is filled up to the full header size. The 40-byte header has no such
        // room, so its three masks follow it and count towards the pixel offset.
        if (header > kInfoHeaderBytes) {
            // The masks and colour space of the longer headers, the rest zero.
            for (uint32_t mask : fields ? BitFieldMasks(bits) : std::vector<uint32_t>(4, 0)) {
                Put32(info, mask);
            }
            Put32(info, kColourSpaceSrgb);
            info.resize(header, 0);
        } else if (fields) {
            const std::vector<uint32_t> masks = BitFieldMasks(bits);
            for (int i = 0; i < 3; ++i) {
                Put32(info, masks[static_cast<size_t>(i)]);  // after the header: red, green, blue
            }
        }
    }
    // The OS/2 header names no colour count: its palette is always full.
    std::vector<Rgb> palette = format.palette;
    // With 4 bits and three given colours, 13 key entries are added to make 16. No pixel refers to
    // them, but a reader works out where the palette ends from the depth.
    if (core && IsPalettised(bits)) {
        palette.resize(size_t{1} << bits, kKey);
    }
    for (const Rgb& c : palette) {
        info.push_back(c.b);
        info.push_back(c.g);
        info.push_back(c.r);
        if (!core) {
            info.push_back(0);
        }
    }

    // info now holds header, any masks and palette, so its length gives the start of the pixels:
    // 14 + 40 = 54 for the default format.
    const uint32_t offset = kFileHeaderBytes + static_cast<uint32_t>(info.size());
    std::vector<uint8_t> out;
    out.reserve(offset + pixels.size());
    out.push_back('B');
    out.push_back('M');
    Put32(out, offset + static_cast<uint32_t>(pixels.size()));
    Put32(out, 0);  // reserved
    Put32(out, offset);
    out.insert(out.end(), info.begin(), info.end());
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

bool WriteBmp(const std::string& path, const Picture& picture) {
    return WriteBmp(path, picture, BmpFormat{});
}

// When encoding fails, WriteFileBytes is not called at all.
bool WriteBmp(const std::string& path, const Picture& picture, const BmpFormat& format) {
    const std::vector<uint8_t> bytes = EncodeBmp(picture, format);
    return !bytes.empty() && WriteFileBytes(path, bytes);
}

bool ReadBmp(const std::string& path, Picture* picture) {
    std::vector<uint8_t> in;
    if (!ReadFileBytes(path, &in)) {
        return false;
    }
    // The size test comes first because the fields below sit at fixed places within those 54
    // bytes. Headers shorter than 40 bytes are refused, as their sides are laid out differently.
    if (in.size() < kFileHeaderBytes + kInfoHeaderBytes || in[0] != 'B' || in[1] != 'M' ||
        Get32(in.data() + 14) < kInfoHeaderBytes || Get16(in.data() + 28) != kBitsPerPixel ||
        Get32(in.data() + 30) != kCompressionRgb) {
        return false;
    }
    const int width = static_cast<int32_t>(Get32(in.data() + 18));
    const int signedHeight = static_cast<int32_t>(Get32(in.data() + 22));
    const bool bottomUp = signedHeight > 0;
    const int height = bottomUp ? signedHeight : -signedHeight;
    // The pixel start is taken from the file, not assumed to be 54, so longer headers are read
    // too.
    const size_t offset = Get32(in.data() + 10);
    const size_t rowBytes = width > 0 ? RowBytes(width) : 0;
    // Every row, the last included, must be present with its padding. The output is assigned only
    // after this test, so a refused file leaves the caller's picture as it was.
    if (width <= 0 || height <= 0 || offset + rowBytes * height > in.size()) {
        return false;
    }
    *picture = Picture(width, height, kKey);
    for (int row = 0; row < height; ++row) {
        const int y = bottomUp ? height - 1 - row : row;
        const uint8_t* p = in.data() + offset + rowBytes * row;
        for (int x = 0; x < width; ++x) {
            picture->At(x, y) = Rgb{p[3 * x + 2], p[3 * x + 1], p[3 * x]};
        }
    }
    return true;
}

// Needs at least one frame, since the first sets the size. Two frames of 10 by 4 give 10 by 8,
// with the second starting at y = 4.
Picture StackDown(const std::vector<Picture>& frames) {
    Picture out(frames.front().width, frames.front().height * static_cast<int>(frames.size()),
                kKey);
    for (size_t i = 0; i < frames.size(); ++i) {
        for (int y = 0; y < frames[i].height; ++y) {
            for (int x = 0; x < frames[i].width; ++x) {
                out.At(x, static_cast<int>(i) * frames[i].height + y) = frames[i].At(x, y);
            }
        }
    }
    return out;
}

// The sideways counterpart of StackDown, with the same need for a first frame: frame i starts at x
// = i times the frame width.
Picture StackAcross(const std::vector<Picture>& frames) {
    Picture out(frames.front().width * static_cast<int>(frames.size()), frames.front().height,
                kKey);
    for (size_t i = 0; i < frames.size(); ++i) {
        for (int y = 0; y < frames[i].height; ++y) {
            for (int x = 0; x < frames[i].width; ++x) {
                out.At(static_cast<int>(i) * frames[i].width + x, y) = frames[i].At(x, y);
            }
        }
    }
    return out;
}

// The area may reach beyond the picture; what lies outside stays key in the result, which always
// has the requested size.
Picture Crop(const Picture& picture, int left, int top, int width, int height) {
    Picture out(width, height, kKey);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (picture.Inside(left + x, top + y)) {
                out.At(x, y) = picture.At(left + x, top + y);
            }
        }
    }
    return out;
}

// Halves are rounded down, so a sprite 5 wide centred on 10 covers x = 8 to 12. Parts falling
// outside the target are dropped.
void DrawKeyed(Picture* target, const Picture& sprite, int centreX, int centreY) {
    const int left = centreX - sprite.width / 2;
    const int top = centreY - sprite.height / 2;
    for (int y = 0; y < sprite.height; ++y) {
        for (int x = 0; x < sprite.width; ++x) {
            const Rgb c = sprite.At(x, y);
            if (!IsKey(c) && target->Inside(left + x, top + y)) {
                target->At(left + x, top + y) = c;
            }
        }
    }
}

// Flood-fills each patch of key in turn. The frame must lie within the picture, because pixels are
// fetched without an Inside test.
std::vector<std::vector<size_t>> SmallHoles(const Picture& picture, int left, int top, int width,
                                            int height) {
    std::vector<std::vector<size_t>> holes;
    std::vector<bool> seen(static_cast<size_t>(width) * height, false);
    std::vector<int> stack;
    for (int start = 0; start < width * height; ++start) {
        const int sx = start % width, sy = start / width;
        if (seen[static_cast<size_t>(start)] || !IsKey(picture.At(left + sx, top + sy))) {
            continue;
        }
        std::vector<size_t> patch;
        bool border = false;
        seen[static_cast<size_t>(start)] = true;
        stack.push_back(start);
        while (!stack.empty()) {
            const int p = stack.back();
            stack.pop_back();
            const int x = p % width, y = p / width;
            // Positions are local to the frame while filling but are recorded for the whole
            // picture: with left 10, top 5 and a picture 100 wide, local (2, 1) becomes 6 * 100 +
            // 12 = 612.
            patch.push_back(static_cast<size_t>(top + y) * picture.width + (left + x));
            // Filling goes on after the border is reached, so that the whole patch is marked seen;
            // otherwise its remainder could later be taken for a separate hole.
            border = border || x == 0 || y == 0 || x == width - 1 || y == height - 1;
            // Only the four side neighbours connect, so key pixels touching at a corner belong to
            // different patches.
            const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& n : next) {
                if (n[0] < 0 || n[1] < 0 || n[0] >= width || n[1] >= height) {
                    continue;
                }
                const int q = n[1] * width + n[0];
                if (!seen[static_cast<size_t>(q)] && IsKey(picture.At(left + n[0], top + n[1]))) {
                    // Marked when pushed, not when popped, so a pixel reached from two neighbours
                    // enters the patch once.
                    seen[static_cast<size_t>(q)] = true;
                    stack.push_back(q);
                }
            }
        }
        // An enclosed patch of 11 pixels is reported; one of 12 counts as a real gap.
        if (!border && patch.size() < static_cast<size_t>(kSmallestHolePixels)) {
            holes.push_back(std::move(patch));
        }
    }
    return holes;
}
