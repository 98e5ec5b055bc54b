// The screen texts: the title screen with its difficulty rows and highlight
// box, and the results screen revealed stage by stage.
#include "game/game.h"
#include "game/state.h"
#include "platform/platform.h"

namespace {

constexpr int kHeadingSize = 80;
constexpr int kBodySize = 40;
constexpr int kCreditSize = 20;
constexpr int kNoEdge = 0;              // the face has no outline to colour
constexpr int kHighlightRight = 300;    // the box covers columns 0 to 299
constexpr int kRowHeightPixels = 40;
constexpr int kFirstRowIndex = 7;       // difficulty d's row starts at (d + 7) x 40

const char* const kTitle = "ソルメト";
const char* const kPrompt = "難易度を選びクリック";
const char* const kDifficultyNames[] = {"易しい", "普通", "難しい"};
const char* const kCredit = "制作：ソルメト開発チーム";
const char* const kResultsHeading = "結果発表";
const char* const kDifficultyLines[] = {"難易度：易しい", "難易度：普通", "難易度：難しい"};
const char* const kCutLabel = "切れた枚数";
const char* const kCutCountFormat = "%d枚";
const char* const kMasterHeading = "師匠の言葉";
// The master's word for 0 to 5 petals cut.
const char* const kMasterWords[] = {
    "「全然ダメ」",       "「まだまだだね」", "「まあ頑張った方だよ」",
    "「やるじゃん」",     "「あーあ一枚逃した」", "「パーフェクト！」",
};

uint32_t White() {
    return MakeColour(255, 255, 255);
}

}  // namespace

void DrawTitleTexts() {
    SetTextSize(kHeadingSize);
    DrawTextAt(10, 180, kTitle, White(), kNoEdge);
    SetTextSize(kBodySize);
    DrawTextAt(10, 280, kPrompt, White(), kNoEdge);
    if (game.difficulty != 0) {
        DrawRect(0, (game.difficulty + kFirstRowIndex) * kRowHeightPixels, kHighlightRight,
                 (game.difficulty + kFirstRowIndex + 1) * kRowHeightPixels,
                 MakeColour(128, 128, 128), kFilled);
    }
    DrawTextAt(10, 320, kDifficultyNames[0], White(), kNoEdge);
    DrawTextAt(10, 360, kDifficultyNames[1], White(), kNoEdge);
    DrawTextAt(10, 400, kDifficultyNames[2], White(), kNoEdge);
    SetTextSize(kCreditSize);
    DrawTextAt(10, 460, kCredit, MakeColour(255, 255, 0), kNoEdge);
}

void DrawResultsTexts() {
    SetTextSize(kHeadingSize);
    DrawTextAt(30, 50, kResultsHeading, White(), kNoEdge);
    SetTextSize(kBodySize);
    DrawDifficultyLine();
    // Each stage adds its item to those of the stages before it.
    const int stage = game.resultsStage;
    if (stage < 1 || stage > 4) {
        return;
    }
    if (stage >= 4) {
        DrawMasterWords();
    }
    if (stage >= 3) {
        DrawTextAt(30, 260, kMasterHeading, White(), kNoEdge);
    }
    if (stage >= 2) {
        DrawFormattedTextAt(30, 210, White(), kCutCountFormat, game.cutCount);
    }
    DrawTextAt(30, 170, kCutLabel, White(), kNoEdge);
}

void DrawDifficultyLine() {
    if (game.difficulty >= 1 && game.difficulty <= 3) {
        DrawTextAt(30, 130, kDifficultyLines[game.difficulty - 1], White(), kNoEdge);
    }
}

void DrawMasterWords() {
    if (game.cutCount >= 0 && game.cutCount <= 5) {
        DrawTextAt(30, 300, kMasterWords[game.cutCount], White(), kNoEdge);
    }
}
