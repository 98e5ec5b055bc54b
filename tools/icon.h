// The game's icon, for menus, docks and software centres: one cherry petal
// crossed by the stroke of the blade on a tile of the dusk sky. Drawn by
// the same generator as DATA/, as PNGs at the sizes of the hicolor icon
// theme and as an SVG for the scalable folder, all committed in
// packaging/icons/ and held to the generator by the asset test.
#pragma once

#include <string>
#include <vector>

namespace art {

// The square sizes of the PNGs, pixels.
constexpr int kIconSizesPx[] = {16, 24, 32, 48, 64, 128, 256};
// The SVG's side, in its own px units.
constexpr int kIconSvgSidePx = 256;

// File names inside the icon folder: "16x16.png" and so on, "scalable.svg".
inline std::string IconPngName(int sidePx) {
    return std::to_string(sidePx) + "x" + std::to_string(sidePx) + ".png";
}
constexpr const char* kIconSvgName = "scalable.svg";

// Writes every PNG and the SVG into the folder (art_icon.cpp); false when
// any cannot be written.
bool WriteIcons(const std::string& folder);

// The asset test's part for the icons (icon_check.cpp): the committed folder
// holds exactly what the generator wrote into the fresh one, each PNG is an
// RGBA picture of its size, and in each the petal, the blade and the tile
// all cover enough pixels to be told apart, the smallest size included.
// Returns one line per problem.
std::vector<std::string> CheckIcons(const std::string& committedFolder,
                                    const std::string& freshFolder);

}  // namespace art
