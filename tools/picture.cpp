// BMP files and whole-picture operations for the asset makers and checkers.
#include "tools/picture.h"

#include "tools/file_bytes.h"

namespace {

constexpr uint32_t kFileHeaderBytes = 14;
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr uint16_t kBitsPerPixel = 24;
constexpr uint32_t kCompressionRgb = 0;
constexpr int32_t kPixelsPerMetre = 2835;  // 72 pixels per inch

size_t RowBytes(int width) { return (static_cast<size_t>(width) * 3 + 3) / 4 * 4; }

}  // namespace

bool WriteBmp(const std::string& path, const Picture& picture) {
    const size_t rowBytes = RowBytes(picture.width);
    const uint32_t pixelBytes = static_cast<uint32_t>(rowBytes * picture.height);
    std::vector<uint8_t> out;
    out.reserve(kFileHeaderBytes + kInfoHeaderBytes + pixelBytes);
    out.push_back('B');
    out.push_back('M');
    Put32(out, kFileHeaderBytes + kInfoHeaderBytes + pixelBytes);
    Put32(out, 0);  // reserved
    Put32(out, kFileHeaderBytes + kInfoHeaderBytes);
    Put32(out, kInfoHeaderBytes);
    Put32(out, static_cast<uint32_t>(picture.width));
    Put32(out, static_cast<uint32_t>(picture.height));  // positive: bottom-up rows
    Put16(out, 1);                                      // planes
    Put16(out, kBitsPerPixel);
    Put32(out, kCompressionRgb);
    Put32(out, pixelBytes);
    Put32(out, static_cast<uint32_t>(kPixelsPerMetre));
    Put32(out, static_cast<uint32_t>(kPixelsPerMetre));
    Put32(out, 0);  // palette colours
    Put32(out, 0);  // important colours
    for (int y = picture.height - 1; y >= 0; --y) {
        for (int x = 0; x < picture.width; ++x) {
            const Rgb c = picture.At(x, y);
            out.push_back(c.b);
            out.push_back(c.g);
            out.push_back(c.r);
        }
        for (size_t pad = static_cast<size_t>(picture.width) * 3; pad < rowBytes; ++pad) {
            out.push_back(0);
        }
    }
    return WriteFileBytes(path, out);
}

bool ReadBmp(const std::string& path, Picture* picture) {
    std::vector<uint8_t> in;
    if (!ReadFileBytes(path, &in)) {
        return false;
    }
    if (in.size() < kFileHeaderBytes + kInfoHeaderBytes || in[0] != 'B' || in[1] != 'M' ||
        Get32(in.data() + 14) < kInfoHeaderBytes || Get16(in.data() + 28) != kBitsPerPixel ||
        Get32(in.data() + 30) != kCompressionRgb) {
        return false;
    }
    const int width = static_cast<int32_t>(Get32(in.data() + 18));
    const int signedHeight = static_cast<int32_t>(Get32(in.data() + 22));
    const bool bottomUp = signedHeight > 0;
    const int height = bottomUp ? signedHeight : -signedHeight;
    const size_t offset = Get32(in.data() + 10);
    const size_t rowBytes = width > 0 ? RowBytes(width) : 0;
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
            patch.push_back(static_cast<size_t>(top + y) * picture.width + (left + x));
            border = border || x == 0 || y == 0 || x == width - 1 || y == height - 1;
            const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& n : next) {
                if (n[0] < 0 || n[1] < 0 || n[0] >= width || n[1] >= height) {
                    continue;
                }
                const int q = n[1] * width + n[0];
                if (!seen[static_cast<size_t>(q)] && IsKey(picture.At(left + n[0], top + n[1]))) {
                    seen[static_cast<size_t>(q)] = true;
                    stack.push_back(q);
                }
            }
        }
        if (!border && patch.size() < static_cast<size_t>(kSmallestHolePixels)) {
            holes.push_back(std::move(patch));
        }
    }
    return holes;
}
