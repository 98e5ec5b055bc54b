// The recording platform used by the rule tests.
#include "tests/fake_platform.h"

#include <cstdarg>
#include <cstdio>

#include "platform/platform.h"

namespace fake {

// These globals outlive a single test, so whatever one test records or sets stays visible to the
// next until Reset runs.
std::vector<std::string> log;
std::vector<Draw> draws;
std::vector<SoundStart> soundStarts;
std::vector<int> randomLimits;
std::vector<Text> texts;
std::vector<Rect> rects;
int pointerX = 0;
int pointerY = 0;
int platformInitResult = 0;
int passesBeforeClose = 0;
int escapeFromPump = 0;
int mouseButtons = 0;
std::deque<int> randomResults;
int soundPlayingResult = 0;
int nextHandle = 100;
bool randomSeeded = false;
std::mt19937 randomEngine;
bool recording = true;

namespace {
// Counts on even while recording is off, because passesBeforeClose and escapeFromPump are measured
// against it.
int pumpCalls = 0;  // PumpMessages calls so far
int textSize = 16;  // the size set last

// Declared apart from its definition to carry the attribute, which lets the compiler check the
// arguments against the format: parameter 1 is the format, the values start at 2.
void Record(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Record(const char* format, ...) {
    if (!recording) {
        return;
    }
    char line[256];
    va_list args;
    va_start(args, format);
    // A line longer than 255 characters is cut to fit the buffer.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    log.emplace_back(line);
}
}  // namespace

void Reset() {
    log.clear();
    draws.clear();
    soundStarts.clear();
    randomLimits.clear();
    texts.clear();
    rects.clear();
    pointerX = 0;
    pointerY = 0;
    textSize = 16;
    platformInitResult = 0;
    passesBeforeClose = 0;
    escapeFromPump = 0;
    mouseButtons = 0;
    randomResults.clear();
    soundPlayingResult = 0;
    // Handles start over too, so the same order of loads yields the same numbers in each test.
    nextHandle = 100;
    pumpCalls = 0;
    // The engine keeps its state, but RandomUpTo does not consult it while this is false;
    // SeedRandomAnswers seeds it afresh.
    randomSeeded = false;
    recording = true;
}

void SeedRandomAnswers(uint32_t seed) {
    randomEngine.seed(seed);
    randomSeeded = true;
}

}  // namespace fake

using fake::Record;

int SetWindowed(int windowed) {
    Record("SetWindowed(%d)", windowed);
    return 0;
}

int SetScreenMode(int width, int height, int colourBits, int refreshRate) {
    Record("SetScreenMode(%d,%d,%d,%d)", width, height, colourBits, refreshRate);
    return 0;
}

int SetWindowTitle(const char* text) {
    Record("SetWindowTitle(%s)", text);
    return 0;
}

int SetLogFileEnabled(int enabled) {
    Record("SetLogFileEnabled(%d)", enabled);
    return 0;
}

int SetTextFace(const char* face, int charset) {
    Record("SetTextFace(%s,%d)", face, charset);
    return 0;
}

int PlatformInit() {
    Record("PlatformInit()");
    return fake::platformInitResult;
}

int PlatformEnd() {
    Record("PlatformEnd()");
    return 0;
}

int SetDrawTarget(int target) {
    Record("SetDrawTarget(%d)", target);
    return 0;
}

int ClearScreen() {
    Record("ClearScreen()");
    return 0;
}

int PresentFrame() {
    Record("PresentFrame()");
    return 0;
}

int PumpMessages() {
    Record("PumpMessages()");
    fake::pumpCalls += 1;
    // With passesBeforeClose at 2, calls 1 and 2 return 0 and call 3 returns -1; at the default 0
    // the first call already returns -1.
    return fake::pumpCalls <= fake::passesBeforeClose ? 0 : -1;
}

int IsKeyDown(int keyCode) {
    Record("IsKeyDown(%d)", keyCode);
    // The test for nonzero is needed because pumpCalls >= 0 would hold from the start. With
    // escapeFromPump at 3, the key reads as down once the third PumpMessages has been made.
    return keyCode == kEscapeScanCode && fake::escapeFromPump != 0 &&
           fake::pumpCalls >= fake::escapeFromPump;
}

int GetMouseButtons() {
    Record("GetMouseButtons()");
    return fake::mouseButtons;
}

int LoadImageFrames(const char* path, int count, int columns, int rows, int width, int height,
                    int* handles, int flag) {
    Record("LoadImageFrames(%s,%d,%d,%d,%d,%d,%d)", path, count, columns, rows, width, height,
           flag);
    // Handles are consecutive: a count of 4 from 100 fills in 100 to 103 and leaves 104 for the
    // next load. The caller's array must have room for count entries.
    for (int i = 0; i < count; ++i) {
        handles[i] = fake::nextHandle++;
    }
    return 0;
}

int LoadImageFile(const char* path, int flag) {
    Record("LoadImageFile(%s,%d)", path, flag);
    return fake::nextHandle++;
}

int DrawImageRotated(int x, int y, double scale, double angle, int image, int transparent,
                     int mirror) {
    // Seventeen digits are enough to tell any two different doubles apart, so the log shows even a
    // last-bit change in the angle.
    Record("DrawImageRotated(%d,%d,%g,%.17g,%d,%d,%d)", x, y, scale, angle, image, transparent,
           mirror);
    // Record's own check covers only the log, so each list of records needs this one as well.
    if (fake::recording) {
        fake::draws.push_back({x, y, scale, angle, image, transparent, mirror});
    }
    return 0;
}

int LoadSoundFile(const char* path, int bufferCount, int shareWith) {
    Record("LoadSoundFile(%s,%d,%d)", path, bufferCount, shareWith);
    // Sounds and images draw on the same counter, so a mixed-up handle shows in the records.
    return fake::nextHandle++;
}

int StartSound(int sound, int playType, int fromStart) {
    Record("StartSound(%d,%d,%d)", sound, playType, fromStart);
    if (fake::recording) {
        fake::soundStarts.push_back({sound, playType, fromStart});
    }
    return 0;
}

int IsSoundPlaying(int sound) {
    Record("IsSoundPlaying(%d)", sound);
    return fake::soundPlayingResult;
}

int RandomUpTo(int n) {
    Record("RandomUpTo(%d)", n);
    if (fake::recording) {
        fake::randomLimits.push_back(n);
    }
    // Answers set by the test come first and are returned as they are, without being held to n.
    if (fake::randomResults.empty()) {
        if (!fake::randomSeeded) {
            return 0;
        }
        const uint64_t r = fake::randomEngine();
        // The product needs 64 bits. For n = 5 and r = 2^31 it is 6 * 2^31, which shifts down to
        // 3; as r stays below 2^32, the result never exceeds n.
        return static_cast<int>((r * (static_cast<uint64_t>(n) + 1)) >> 32);
    }
    const int result = fake::randomResults.front();
    fake::randomResults.pop_front();
    return result;
}

int GetMousePosition(int* x, int* y) {
    Record("GetMousePosition()");
    *x = fake::pointerX;
    *y = fake::pointerY;
    return 0;
}

int SetTextSize(int size) {
    Record("SetTextSize(%d)", size);
    // -1 selects the default size, the same 16 that Reset restores, while the log keeps the -1 as
    // passed.
    fake::textSize = size == -1 ? 16 : size;
    return 0;
}

int DrawTextAt(int x, int y, const char* text, uint32_t colour, uint32_t edgeColour) {
    Record("DrawTextAt(%d,%d,%s,%06x,%u)", x, y, text, colour, edgeColour);
    if (fake::recording) {
        fake::texts.push_back({fake::textSize, x, y, text, colour});
    }
    return 0;
}

int DrawFormattedTextAt(int x, int y, uint32_t colour, const char* format, ...) {
    char line[256];
    va_list values;
    va_start(values, format);
    // The text is expanded first so that the log and the Text record both hold the finished line,
    // as DrawTextAt's do. It then reaches Record as a %s value, so a percent sign left in it is
    // not read as a format.
    std::vsnprintf(line, sizeof line, format, values);
    va_end(values);
    Record("DrawFormattedTextAt(%d,%d,%06x,%s)", x, y, colour, line);
    if (fake::recording) {
        fake::texts.push_back({fake::textSize, x, y, line, colour});
    }
    return 0;
}

uint32_t MakeColour(int red, int green, int blue) {
    // Red lands in the top byte of six hex digits: 255, 128, 0 gives ff8000. Nothing is masked, so
    // each part must be within 0 to 255 or it spills into its neighbour.
    return static_cast<uint32_t>((red << 16) | (green << 8) | blue);
}

int DrawRect(int x1, int y1, int x2, int y2, uint32_t colour, int filled) {
    Record("DrawRect(%d,%d,%d,%d,%06x,%d)", x1, y1, x2, y2, colour, filled);
    if (fake::recording) {
        fake::rects.push_back({x1, y1, x2, y2, colour, filled});
    }
    return 0;
}
