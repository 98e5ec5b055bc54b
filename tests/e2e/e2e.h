// What the end-to-end tests share besides the driving in driver.h: the
// colours they look for, the stand-in pictures whose colours tell the game's
// frames apart, and the checks of the title screen and play over them.
//
// The program runs on a display of its own (tests/with_xvfb.sh, with --wm
// for the checks that need a window manager); main opens one connection to
// it, which every helper uses.
#pragma once

// GoogleTest comes before Xlib, whose macros (None, Bool) would break it.
// clang-format off
#include <gtest/gtest.h>
#include "tests/e2e/driver.h"
// clang-format on

#include <cstdint>
#include <string>
#include <vector>

// Colours as 0xRRGGBB.
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kYellow = 0xFFFF00;
constexpr uint32_t kGrey = 0x808080;
constexpr uint32_t kBlack = 0x000000;

// --- Stand-in pictures ---------------------------------------------------------------

// The stand-in swordsman sheet: body, sword at rest, sword swinging.
constexpr uint32_t kBody = 0x203040;
constexpr uint32_t kSwordAtRest = 0x0000C0;
constexpr uint32_t kSwordSwinging = 0xC00000;
// The stand-in petal sheet: whole, half, unused, decoy, decoy cut.
constexpr uint32_t kPetal = 0xFF80C0;
constexpr uint32_t kPetalHalf = 0x80FF80;
constexpr uint32_t kPetalUnused = 0x808000;
constexpr uint32_t kDecoy = 0x8000FF;
constexpr uint32_t kDecoyCut = 0x00FFFF;

// A w x h BMP of equal bands, one per colour: horizontal from the top, or
// vertical from the left with columns. Row (column) i takes colour
// i * count / h (w). None may be black, the key.
bool WriteStandIn(const std::string& path, int width, int height,
                  const std::vector<uint32_t>& colours, bool columns = false);
// dir/DATA with the stand-in swordsman (three 556 x 360 frames) and petal
// sheet (five 24 x 24 frames side by side); "" or why not.
std::string MakeStandInData(const std::string& dir);
// Starts a copy in the scratch folder's standin/, its DATA/ the stand-ins,
// and waits for its window; "" or why not.
std::string StartOverStandIns(Child* child);

// --- The title screen over stand-in pictures ----------------------------------------------

constexpr int kRowBoxRightPx = 299;  // the chosen row's box covers columns 0..299
constexpr int kRowBoxHeightPx = 40;
constexpr int kSwordX = 620;  // inside the sword frames, clear of every text
constexpr int kSwordY = 130;
constexpr int kPointerWaitMs = 2000;  // for the picture to follow the pointer
constexpr int kPlayWaitMs = 1000;     // for a click to leave the title screen

// Grey exactly over columns 0..299 of rows top..top+39, nothing but grey and
// white inside, mostly grey, and no grey anywhere else; "" or why not.
std::string CheckBoxCoversRow(Window window, int top);
// No text, and the sword frame seen at (kSwordX, kSwordY) has the colour.
std::string CheckPlayShows(Window window, uint32_t sword);
// The same of a picture already read.
std::string CheckPlayShows(const Shot& shot, uint32_t sword);
