// The screen texts drawn over the title and results screens.
#include "game/game.h"
#include "game/state.h"

void DrawTitleTexts() {}

void DrawResultsTexts() {}

void DrawDifficultyLine() {}

void DrawMasterWords() {}
