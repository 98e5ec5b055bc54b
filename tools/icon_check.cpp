// The asset test's checks of the icon folder: exactly the files the
// generator writes, byte for byte; each PNG an 8-bit RGBA picture of the
// size its name gives; the SVG an SVG document of the scalable side; and in
// every PNG enough petal, blade and tile pixels that the three read apart,
// with transparent corners, down to 16 pixels.
#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>

#include "tools/file_bytes.h"
#include "tools/icon.h"

namespace art {
namespace {

// Shares of a PNG's pixels each part must cover at least.
constexpr double kLeastPetalShare = 0.12;
constexpr double kLeastBladeShare = 0.04;
constexpr double kLeastSkyShare = 0.15;
constexpr uint32_t kMostCornerAlpha = 96;  // of 255, in each corner pixel

struct Classes {
    int petal = 0;  // pink: red well above green
    int blade = 0;  // light and cool: blue at least red, all channels high
    int sky = 0;    // dark
    int total = 0;
};

// Counts the colour classes of a PNG read by Cairo (premultiplied ARGB).
Classes Count(cairo_surface_t* png) {
    Classes c;
    const int w = cairo_image_surface_get_width(png);
    const int h = cairo_image_surface_get_height(png);
    const int stride = cairo_image_surface_get_stride(png);
    const unsigned char* data = cairo_image_surface_get_data(png);
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < w; ++x) {
            ++c.total;
            const uint32_t p = row[x];
            const int a = static_cast<int>(p >> 24);
            if (a < 224) {
                continue;  // a corner or the tile's soft edge
            }
            // Undo the premultiplication for the nearly opaque pixels counted.
            const int r = static_cast<int>((p >> 16) & 0xff) * 255 / a;
            const int g = static_cast<int>((p >> 8) & 0xff) * 255 / a;
            const int b = static_cast<int>(p & 0xff) * 255 / a;
            if (r > 170 && r - g > 25 && r > b) {
                ++c.petal;
            } else if (std::min({r, g, b}) > 140 && b >= r && b >= g) {
                ++c.blade;
            } else if (std::max({r, g, b}) < 120) {
                ++c.sky;
            }
        }
    }
    return c;
}

// The tile's rounded corners leave each corner pixel of the square mostly
// transparent.
bool CornersClear(cairo_surface_t* png) {
    const int w = cairo_image_surface_get_width(png);
    const int stride = cairo_image_surface_get_stride(png);
    const unsigned char* data = cairo_image_surface_get_data(png);
    auto alpha = [&](int x, int y) {
        return reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride)[x] >> 24;
    };
    for (const int x : {0, w - 1}) {
        for (const int y : {0, w - 1}) {
            if (alpha(x, y) > kMostCornerAlpha) {
                return false;
            }
        }
    }
    return true;
}

std::string Percent(int part, int total) {
    return std::to_string(100 * part / std::max(total, 1)) + "%";
}

}  // namespace

std::vector<std::string> CheckIcons(const std::string& committedFolder,
                                    const std::string& freshFolder) {
    std::vector<std::string> problems;
    std::set<std::string> names = {kIconSvgName};
    for (const int side : kIconSizesPx) {
        names.insert(IconPngName(side));
    }
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(committedFolder, error)) {
        if (names.count(entry.path().filename().string()) == 0) {
            problems.push_back(entry.path().filename().string() +
                               ": in the icon folder but not made by the generator");
        }
    }
    if (error) {
        problems.push_back("cannot list the icon folder " + committedFolder);
    }
    for (const std::string& name : names) {
        std::vector<uint8_t> committed, fresh;
        if (!ReadFileBytes(committedFolder + "/" + name, &committed) || committed.empty()) {
            problems.push_back(name + ": missing from " + committedFolder);
        } else if (!ReadFileBytes(freshFolder + "/" + name, &fresh) || committed != fresh) {
            problems.push_back(name +
                               ": differs from what the generator makes now (regenerate: "
                               "cmake --build build --target assets)");
        }
    }

    std::vector<uint8_t> svg;
    if (ReadFileBytes(committedFolder + "/" + kIconSvgName, &svg)) {
        const std::string text(svg.begin(), svg.end());
        const std::string side = std::to_string(kIconSvgSidePx);
        if (text.rfind("<?xml", 0) != 0 || text.find("<svg") == std::string::npos ||
            text.find("width=\"" + side + "px\"") == std::string::npos ||
            text.find("<image") != std::string::npos) {
            problems.push_back(std::string(kIconSvgName) + ": not an SVG document " + side +
                               " px wide drawn in vectors");
        }
    }

    for (const int side : kIconSizesPx) {
        const std::string name = IconPngName(side);
        const std::string path = committedFolder + "/" + name;
        std::vector<uint8_t> bytes;
        // The PNG header: signature, then IHDR with width, height, depth and
        // colour type 6 (RGBA).
        if (!ReadFileBytes(path, &bytes) || bytes.size() < 33) {
            continue;  // reported above
        }
        auto be32 = [&](size_t at) {
            return (static_cast<uint32_t>(bytes[at]) << 24) |
                   (static_cast<uint32_t>(bytes[at + 1]) << 16) |
                   (static_cast<uint32_t>(bytes[at + 2]) << 8) | bytes[at + 3];
        };
        if (bytes[1] != 'P' || bytes[2] != 'N' || bytes[3] != 'G' ||
            be32(16) != static_cast<uint32_t>(side) || be32(20) != static_cast<uint32_t>(side) ||
            bytes[24] != 8 || bytes[25] != 6) {
            problems.push_back(name + ": not an 8-bit RGBA PNG of " + std::to_string(side) + " x " +
                               std::to_string(side) + " pixels");
            continue;
        }
        cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
        if (cairo_surface_status(png) != CAIRO_STATUS_SUCCESS) {
            problems.push_back(name + ": unreadable");
            cairo_surface_destroy(png);
            continue;
        }
        const Classes c = Count(png);
        const bool clear = CornersClear(png);
        cairo_surface_destroy(png);
        const std::string figures = " (petal " + Percent(c.petal, c.total) + ", blade " +
                                    Percent(c.blade, c.total) + ", tile " +
                                    Percent(c.sky, c.total) + ")";
        std::printf("%-14s petal %3d, blade %3d, tile %3d of %d pixels\n", name.c_str(), c.petal,
                    c.blade, c.sky, c.total);
        if (c.petal < kLeastPetalShare * c.total) {
            problems.push_back(name + ": too little of the petal shows" + figures);
        }
        if (c.blade < kLeastBladeShare * c.total) {
            problems.push_back(name + ": too little of the blade shows" + figures);
        }
        if (c.sky < kLeastSkyShare * c.total) {
            problems.push_back(name + ": too little of the dark tile shows round them" + figures);
        }
        if (!clear) {
            problems.push_back(name + ": its corners are not transparent");
        }
    }
    return problems;
}

}  // namespace art
