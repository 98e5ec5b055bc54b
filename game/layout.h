// The scene's geometry: the screen, where each picture's centre is drawn,
// the picture sheets' frame sizes, grids and frame order, and the blade band
// and sway line of the logical field. The drawing, the start-up's loading and
// the rules read it, and so does the asset generator, which makes each
// picture for the spot where the game draws it: the art cannot drift from
// the drawing.
//
// Plain constants only; it includes nothing, so the tools may include it.
#pragma once

// --- The screen -----------------------------------------------------------

constexpr int kScreenWidthPixels = 640;
constexpr int kScreenHeightPixels = 480;

// --- Where each picture is drawn: its centre on the screen, pixels --------

constexpr int kBackgroundCentreX = 320;
constexpr int kBackgroundCentreY = 240;
constexpr int kTreeCentreX = 120;
constexpr int kTreeCentreY = 240;
constexpr int kSwordsmanCentreX = 362;  // a 556 x 360 frame reaches the right edge
constexpr int kSwordsmanCentreY = 300;  // ... and the bottom edge
constexpr int kTrailCentreX = 200;
constexpr int kTrailCentreY = 155;

// --- Whole pictures --------------------------------------------------------

constexpr int kTreeWidthPixels = 400;
constexpr int kTreeHeightPixels = 480;
constexpr int kTrailWidthPixels = 400;
constexpr int kTrailHeightPixels = 280;

// --- Picture sheets, cut into frames row by row from the top-left ---------

// The swordsman: three frames stacked in one column, all drawn at one place.
constexpr int kSwordsmanFrameCount = 3;
constexpr int kSwordsmanColumns = 1;
constexpr int kSwordsmanRows = 3;
constexpr int kSwordsmanFrameWidthPixels = 556;
constexpr int kSwordsmanFrameHeightPixels = 360;
constexpr int kBodyFrame = 0;           // drawn every frame
constexpr int kSwordAtRestFrame = 1;    // over the body while the button is up
constexpr int kSwordSwingingFrame = 2;  // over the body while the button is held in play

// The petals: five square frames in one row.
constexpr int kPetalFrameCount = 5;
constexpr int kPetalColumns = 5;
constexpr int kPetalRows = 1;
constexpr int kPetalFrameSidePixels = 24;
constexpr int kWholePetalFrame = 0;
constexpr int kHalfPetalFrame = 1;      // one of a cut petal's two halves
constexpr int kEdgeOnPetalFrame = 2;    // a petal seen edge-on; never drawn
constexpr int kDecoyFrame = 3;
constexpr int kCutDecoyFrame = 4;

// The game-over banner: two layers stacked in one column.
constexpr int kBannerFrameCount = 2;
constexpr int kBannerColumns = 1;
constexpr int kBannerRows = 2;
constexpr int kBannerWidthPixels = 600;
constexpr int kBannerFrameHeightPixels = 80;
constexpr int kBannerRightFrame = 0;    // the layer that moves right as the banner splits
constexpr int kBannerLeftFrame = 1;     // the layer that moves left

// --- The logical field ------------------------------------------------------

// A petal's pixel is 2 x its unit + 8 on both axes.
constexpr float kPixelsPerUnit = 2.0f;
constexpr float kPetalOffsetPixels = 8.0f;
// A fresh press cuts a petal whose height lies strictly between these two.
constexpr float kBladeTopUnits = 100.0f;
constexpr float kBladeBottomUnits = 130.0f;
// Petals sway about this x: their drift is pushed toward it.
constexpr float kSwayLineUnits = 100.0f;
