// The game's operations over the one GameState: start-up, the frame loop,
// the three phase updates and the drawing of a frame.
#pragma once

struct PetalSlot;

// Start-up: configures and starts the platform, loads every asset and sets
// the starting state. false when the platform cannot start.
bool StartGame();
// Loads the six images into their GameState fields.
void LoadImages();
// One pass of the frame loop after the Escape test: clear, update, draw,
// present.
void RunFramePass();
// The one update of a pass, chosen by the phase; none for an unknown phase.
void RunPhaseUpdate();
// Turns the frame loop until the window is closed or Escape is held.
void RunFrameLoop();
// The whole program: start, loop, shut down. The process exit code.
int RunGame();

// Phase updates, one per frame, chosen by the phase.
void UpdateTitle();
void UpdatePlay();
void UpdateResults();

// One frame of a released petal's flight: fall, sway, the cut test and
// retirement. Also writes gameOver, currentPetal and phase, and may start
// the hit sound. The caller stores the result back into the slot.
PetalSlot StepPetal(PetalSlot slot);

// Draws the whole frame from the state, texts last.
void RenderScene();

// Screen texts.
void DrawTitleTexts();
void DrawResultsTexts();
void DrawDifficultyLine();
void DrawMasterWords();
