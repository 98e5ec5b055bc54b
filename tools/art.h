// The six pictures of the game, each made by its own function, and what
// they share: where the game draws each one on its 640 x 480 screen (from
// game/layout.h, which the drawing reads too), the ground line everything
// stands on, and the palette of the scene.
//
// The tree, the swordsman and the slash trail always land on the same spot
// of the same background, so their soft edges are blended into what lies
// under them there rather than into black: the game's key leaves no pixel
// half transparent, and this keeps their outlines smooth without a fringe.
#pragma once

#include "game/layout.h"
#include "tools/picture.h"

namespace art {

// The top-left screen pixel of a picture of the given size centred at (cx, cy).
constexpr int LeftOf(int cx, int width) { return cx - width / 2; }
constexpr int TopOf(int cy, int height) { return cy - height / 2; }

// Screen row of the ground where the tree and the swordsman stand.
constexpr double kGroundY = 441.0;

// The screen pixel of a petal's unit in the logical field, on either axis.
constexpr int PetalPixelOf(float units) {
    return static_cast<int>(units * kPixelsPerUnit + kPetalOffsetPixels);
}

// Where petals are cut: the rows of the blade band, the column they sway
// about, and the columns a petal in the band can cover: the fastest ones
// cross the band while still drifting right, with their centres as far left
// as column 76, and a petal reaches 12 pixels either side of its centre.
constexpr int kCutBandTop = PetalPixelOf(kBladeTopUnits);
constexpr int kCutBandBottom = PetalPixelOf(kBladeBottomUnits);
constexpr int kSwayColumn = PetalPixelOf(kSwayLineUnits);
constexpr int kCutBandLeft = 64;
constexpr int kCutBandRight = 262;

// Ink: the near-black of every silhouette, never the key itself.
constexpr Rgb kInk{16, 12, 20};

Picture MakeBackground();
// The tree, blended at its edges into the background under it.
Picture MakeTree(const Picture& background);
// The swordsman's three frames stacked, blended into the background.
Picture MakeSwordsman(const Picture& background);
// The slash trail, blended into the background and the swinging swordsman.
Picture MakeTrail(const Picture& background, const Picture& swordsman);
// The five petal frames side by side.
Picture MakePetals();
// The game-over banner's two frames stacked: right part, then left part.
Picture MakeBanner();

}  // namespace art
