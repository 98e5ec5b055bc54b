// Rectangles and the clear: the back buffer filled with black, colour values
// as the game makes them, and filled or outlined rectangles drawn opaque into
// the back buffer, clamped to just beyond the screen.
#include <SDL.h>

#include <cstdint>

#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/testing.h"

int ClearScreen() {
    if (!HoldWhileInactive() || !platform.backBufferSelected) {
        return -1;
    }
    SDL_SetRenderDrawColor(platform.renderer, 0, 0, 0, 255);
    SDL_RenderClear(platform.renderer);
    if (IsRecordingSteps()) {
        RecordStep({BackBufferStep::Clear, nullptr, SDL_BLENDMODE_NONE, 0.0f, 0.0f, 0.0f, 0.0f, 0.0, 0, 0});
    }
    return 0;
}

uint32_t MakeColour(int red, int green, int blue) {
    const auto component = [](int value) { return static_cast<uint32_t>(SDL_clamp(value, 0, 255)); };
    return (component(red) << 16) | (component(green) << 8) | component(blue);
}

int DrawRect(int x1, int y1, int x2, int y2, uint32_t colour, int filled) {
    if (!HoldWhileInactive()) {
        return -1;
    }
    if (!platform.backBufferSelected) {
        return 0;
    }
    // Clamped to just beyond the screen, so no size overflows.
    const auto clampX = [](int v) { return SDL_clamp(v, -1, platform.screenWidth + 1); };
    const auto clampY = [](int v) { return SDL_clamp(v, -1, platform.screenHeight + 1); };
    const int left = clampX(SDL_min(x1, x2));
    const int right = clampX(SDL_max(x1, x2));
    const int top = clampY(SDL_min(y1, y2));
    const int bottom = clampY(SDL_max(y1, y2));
    if (left == right || top == bottom) {
        return 0;
    }
    SDL_SetRenderDrawBlendMode(platform.renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(platform.renderer, static_cast<Uint8>(colour >> 16),
                           static_cast<Uint8>(colour >> 8), static_cast<Uint8>(colour), 255);
    const SDL_Rect area{left, top, right - left, bottom - top};
    if (filled == kFilled) {
        SDL_RenderFillRect(platform.renderer, &area);
        if (IsRecordingSteps()) {
            RecordStep({BackBufferStep::Fill, nullptr, SDL_BLENDMODE_NONE, static_cast<float>(area.x),
                        static_cast<float>(area.y), static_cast<float>(area.w),
                        static_cast<float>(area.h), 0.0, 0, colour & 0xffffffu});
        }
    } else {
        SDL_RenderDrawRect(platform.renderer, &area);
    }
    return 0;
}
