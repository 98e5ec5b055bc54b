// The six pictures of the game, each made by its own function, and what
// they share: where the game draws each one on its 640 x 480 screen, the
// ground line everything stands on, and the palette of the scene.
//
// The tree, the swordsman and the slash trail always land on the same spot
// of the same background, so their soft edges are blended into what lies
// under them there rather than into black: the game's key leaves no pixel
// half transparent, and this keeps their outlines smooth without a fringe.
#pragma once

#include "tools/picture.h"

namespace art {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

// Where the game centres each picture on the screen (pixels).
constexpr int kTreeCentreX = 120;
constexpr int kTreeCentreY = 240;
constexpr int kSwordsmanCentreX = 362;
constexpr int kSwordsmanCentreY = 300;
constexpr int kTrailCentreX = 200;
constexpr int kTrailCentreY = 155;

// Picture and frame sizes (pixels).
constexpr int kTreeWidth = 400;
constexpr int kTreeHeight = 480;
constexpr int kSwordsmanFrameWidth = 556;
constexpr int kSwordsmanFrameHeight = 360;
constexpr int kSwordsmanFrames = 3;  // body, sword at rest, sword swinging
constexpr int kTrailWidth = 400;
constexpr int kTrailHeight = 280;
constexpr int kPetalFrameSide = 24;
constexpr int kPetalFrames = 5;  // whole, half, edge-on, decoy, decoy cut
constexpr int kBannerWidth = 600;
constexpr int kBannerFrameHeight = 80;

// The top-left screen pixel of a picture of the given size centred at (cx, cy).
constexpr int LeftOf(int cx, int width) { return cx - width / 2; }
constexpr int TopOf(int cy, int height) { return cy - height / 2; }

// Screen row of the ground where the tree and the swordsman stand.
constexpr double kGroundY = 441.0;

// Where petals are cut: the rows of the blade band, the column they sway
// about, and the columns a petal in the band can cover: the fastest ones
// cross the band while still drifting right, with their centres as far left
// as column 76, and a petal reaches 12 pixels either side of its centre.
constexpr int kCutBandTop = 208;
constexpr int kCutBandBottom = 268;
constexpr int kSwayColumn = 208;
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
