// The title screen's rules: pointing at a row chooses the difficulty, and a
// click on a chosen row starts play.
#include "game/game.h"
#include "game/state.h"
#include "platform/platform.h"

namespace {

constexpr int kRowColumnEnd = 300;   // a row is chosen only left of this column
constexpr int kRowBandTop[] = {321, 361, 401};     // first pixel row of each difficulty's band
constexpr int kRowBandBottom[] = {359, 399, 439};  // last pixel row of each band
constexpr int kRowsTop = 320;        // above this the choice is cleared
constexpr int kRowsBottom = 440;     // below this the choice is cleared

}  // namespace

void UpdateTitle() {
    TrackPress();
    int x = 0;
    int y = 0;
    GetMousePosition(&x, &y);
    // Pointing chooses at once; the rows' top lines and the column at 300
    // keep whatever was chosen.
    if (x < kRowColumnEnd) {
        for (int row = 0; row < 3; ++row) {
            if (y >= kRowBandTop[row] && y <= kRowBandBottom[row]) {
                game.difficulty = row + 1;
            }
        }
    }
    if (x > kRowColumnEnd || y < kRowsTop || y > kRowsBottom) {
        game.difficulty = 0;
    }
    if (game.pressCounter == kFreshPressFirst && game.difficulty != 0) {
        game.phase = Play;
    }
}
