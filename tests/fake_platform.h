// A recording stand-in for the platform, linked into the rule tests in
// place of SDL: every call is logged in order, draws and sound starts are
// kept as records, and inputs and random results come from what a test sets.
#pragma once

#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <vector>

namespace fake {

struct Draw {
    int x;
    int y;
    double scale;
    double angle;
    int image;
    int transparent;
    int mirror;
    bool operator==(const Draw&) const = default;
};

struct SoundStart {
    int sound;
    int playType;
    int fromStart;
    bool operator==(const SoundStart&) const = default;
};

// One line of text as drawn, with the size in force.
struct Text {
    int size;
    int x;
    int y;
    std::string text;
    unsigned colour;
    bool operator==(const Text&) const = default;
};

struct Rect {
    int x1, y1, x2, y2;
    unsigned colour;
    int filled;
    bool operator==(const Rect&) const = default;
};

extern std::vector<std::string> log;        // every call with its arguments, in order
extern std::vector<Draw> draws;             // every DrawImageRotated
extern std::vector<SoundStart> soundStarts; // every StartSound
extern std::vector<int> randomLimits;       // the n of every RandomUpTo
extern std::vector<Text> texts;             // every DrawTextAt and DrawFormattedTextAt
extern std::vector<Rect> rects;             // every DrawRect

extern int platformInitResult;     // what PlatformInit returns
extern int passesBeforeClose;      // PumpMessages says 0 this many times, then -1
extern int escapeFromPump;         // IsKeyDown(Escape) is 1 from this PumpMessages call on (1-based); 0 never
extern int mouseButtons;           // what GetMouseButtons returns
extern int pointerX;               // what GetMousePosition writes
extern int pointerY;
extern std::deque<int> randomResults;   // RandomUpTo answers; then the seeded generator, or 0
extern bool randomSeeded;          // once randomResults is empty, answer from randomEngine
extern std::mt19937 randomEngine;  // the seeded generator behind RandomUpTo
extern bool recording;             // false: calls are answered but nothing is kept
extern int soundPlayingResult;     // what IsSoundPlaying returns
extern int nextHandle;             // the next handle a loader hands out

// Back to a fresh platform with nothing recorded.
void Reset();
// From now on RandomUpTo answers floor(r * (n + 1) / 2^32) from a generator
// with this seed once the set answers run out.
void SeedRandomAnswers(uint32_t seed);

}  // namespace fake
