// The screen texts as drawn through the recording platform: every text,
// size, place and colour of the title and results screens.
#include <gtest/gtest.h>

#include <set>

#include "game/game.h"
#include "game/state.h"
#include "tests/fake_platform.h"
#include "tests/game_characters.h"

namespace {

// Sets fields of the global game, calls the drawing functions and compares what the fake platform
// recorded with whole expected lists, so a missing, extra or reordered text fails as well as a
// misplaced one. Texts land in fake::texts, boxes in fake::rects and calls in fake::log. The
// records pile up until they are emptied, so a test that draws repeatedly has to clear them before
// comparing. The last test relies on that piling up: it gathers many screens, then splits their
// texts into code points and looks each up in kGameCharacters.
constexpr unsigned kWhite = 0xffffff, kYellow = 0xffff00, kGrey = 0x808080;

using fake::Text;

class TextsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The recorder and the game are both globals, so without this reset a test would start
        // with the texts and choices of the one before.
        fake::Reset();
        game = GameState{};
    }
};

// Each entry gives size, x, y, text and colour, in the order of drawing. The three difficulty rows
// stand 40 apart, starting at y 320.
std::vector<Text> TitleTexts() {
    return {
        {80, 10, 180, "ソルメト", kWhite},
        {40, 10, 280, "難易度を選びクリック", kWhite},
        {40, 10, 320, "易しい", kWhite},
        {40, 10, 360, "普通", kWhite},
        {40, 10, 400, "難しい", kWhite},
        {20, 10, 460, "制作：ソルメト開発チーム", kYellow},
    };
}

TEST_F(TextsTest, TitleScreenWithNothingChosenHasNoBox) {
    DrawTitleTexts();
    EXPECT_EQ(fake::texts, TitleTexts());
    EXPECT_TRUE(fake::rects.empty());
}

TEST_F(TextsTest, TitleScreenBoxLiesUnderTheChosenRow) {
    struct Case {
        int difficulty;
        int top, bottom;
    };
    // The box spans one row: its top is 280 + 40 * difficulty, so difficulty 2 gives 360 to 400.
    for (const Case& c : {Case{1, 320, 360}, Case{2, 360, 400}, Case{3, 400, 440}}) {
        fake::Reset();
        game.difficulty = c.difficulty;
        DrawTitleTexts();
        EXPECT_EQ(fake::texts, TitleTexts());
        EXPECT_EQ(fake::rects, (std::vector<fake::Rect>{{0, c.top, 300, c.bottom, kGrey, 1}}));
    }
    // The box comes before the rows, so their text lies on it.
    const auto box = std::find_if(fake::log.begin(), fake::log.end(),
                                  [](const std::string& s) { return s.rfind("DrawRect", 0) == 0; });
    const auto firstRow = std::find_if(fake::log.begin(), fake::log.end(), [](const std::string& s) {
        return s.find("易しい") != std::string::npos;
    });
    // The log is that of the last case, difficulty 3. A box that was never drawn gives the end
    // position, which is not less than any other, so the check fails then too.
    EXPECT_LT(box - fake::log.begin(), firstRow - fake::log.begin());
}

TEST_F(TextsTest, ResultsScreenRevealsStageByStage) {
    game.difficulty = 2;
    game.cutCount = 3;
    const Text heading{80, 30, 50, "結果発表", kWhite};
    const Text difficulty{40, 30, 130, "難易度：普通", kWhite};
    const Text label{40, 30, 170, "切れた枚数", kWhite};
    const Text count{40, 30, 210, "3枚", kWhite};
    const Text master{40, 30, 260, "師匠の言葉", kWhite};
    const Text words{40, 30, 300, "「やるじゃん」", kWhite};
    struct Case {
        int stage;
        std::vector<Text> texts;
    };
    // Later stages add their text ahead of the earlier ones, right after the difficulty line:
    // stage 4 draws the words, master, count, then label. A stage outside 1 to 4 leaves just the
    // heading and the difficulty line.
    const Case cases[] = {
        {0, {heading, difficulty}},
        {1, {heading, difficulty, label}},
        {2, {heading, difficulty, count, label}},
        {3, {heading, difficulty, master, count, label}},
        {4, {heading, difficulty, words, master, count, label}},
        {5, {heading, difficulty}},
        {-1, {heading, difficulty}},
    };
    for (const Case& c : cases) {
        fake::Reset();
        game.resultsStage = c.stage;
        DrawResultsTexts();
        EXPECT_EQ(fake::texts, c.texts) << "stage " << c.stage;
        EXPECT_TRUE(fake::rects.empty());
    }
}

TEST_F(TextsTest, DifficultyLineAndMasterWordsFollowTheirValues) {
    struct Case {
        int difficulty;
        const char* line;  // null: nothing drawn
    };
    // Drawn on its own the line is expected at size 16, though the results screen shows it at 40.
    // Values 0 and 4 lie just outside the three difficulties and draw nothing.
    for (const Case& c : {Case{1, "難易度：易しい"}, Case{2, "難易度：普通"}, Case{3, "難易度：難しい"},
                          Case{0, nullptr}, Case{4, nullptr}}) {
        fake::Reset();
        game.difficulty = c.difficulty;
        DrawDifficultyLine();
        EXPECT_EQ(fake::texts.empty(), c.line == nullptr) << c.difficulty;
        if (c.line != nullptr) {
            EXPECT_EQ(fake::texts, (std::vector<Text>{{16, 30, 130, c.line, kWhite}}));
        }
    }
    struct Words {
        int cutCount;
        const char* count;
        const char* words;  // null: nothing drawn
    };
    // Counts of 6 and -1 have no words of the master, yet the count itself is still printed.
    for (const Words& w : {Words{0, "0枚", "「全然ダメ」"}, Words{1, "1枚", "「まだまだだね」"},
                           Words{2, "2枚", "「まあ頑張った方だよ」"}, Words{3, "3枚", "「やるじゃん」"},
                           Words{4, "4枚", "「あーあ一枚逃した」"}, Words{5, "5枚", "「パーフェクト！」"},
                           Words{6, "6枚", nullptr}, Words{-1, "-1枚", nullptr}}) {
        fake::Reset();
        game.difficulty = 1;
        game.cutCount = w.cutCount;
        game.resultsStage = 4;
        DrawResultsTexts();
        std::vector<std::string> drawn;
        for (const Text& t : fake::texts) {
            drawn.push_back(t.text);
        }
        EXPECT_NE(std::find(drawn.begin(), drawn.end(), w.count), drawn.end()) << w.cutCount;
        // At stage 4 the heading, difficulty line, master, count and label make five texts, and
        // the words are the sixth.
        EXPECT_EQ(drawn.size(), w.words != nullptr ? 6u : 5u) << w.cutCount;
        if (w.words != nullptr) {
            // Index 2 follows the heading and the difficulty line, where stage 4 puts the words.
            EXPECT_EQ(drawn[2], w.words);
        }
    }
}

TEST_F(TextsTest, PlayPhaseDrawsNoText) {
    game.phase = Play;
    RenderScene();
    EXPECT_TRUE(fake::texts.empty());
    game.phase = Title;
    RenderScene();
    EXPECT_EQ(fake::texts.size(), 6u);
    game.phase = Results;
    game.currentPetal = 5;
    game.difficulty = 2;
    // Without this the six title texts would be counted along with the two of the results screen.
    fake::texts.clear();
    RenderScene();
    EXPECT_EQ(fake::texts.size(), 2u);
}

// Decodes UTF-8 into code points.
std::set<char32_t> CodePoints(const std::string& text) {
    std::set<char32_t> out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
        // The mask keeps the payload bits of the lead byte: for length 3, 0x7f >> 3 is 0x0f. The
        // bytes E6 99 AE give 6, then 0x199, then 0x666E. The text must be whole, well-formed
        // UTF-8, as continuation bytes are taken unchecked.
        char32_t code = length == 1 ? lead : lead & (0x7f >> length);
        for (int k = 1; k < length; ++k) {
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3f);
        }
        out.insert(code);
        i += static_cast<size_t>(length);
    }
    return out;
}

TEST_F(TextsTest, EveryCharacterDrawnIsAGameCharacter) {
    const std::set<char32_t> sample = CodePoints(kGameCharacters);
    // No reset between draws, so the loop below sees the texts of every combination. Difficulty 0
    // covers the screens with nothing chosen.
    for (int difficulty = 0; difficulty <= 3; ++difficulty) {
        game.difficulty = difficulty;
        DrawTitleTexts();
        for (int count = 0; count <= 5; ++count) {
            game.cutCount = count;
            game.resultsStage = 4;
            DrawResultsTexts();
        }
    }
    for (const Text& t : fake::texts) {
        for (char32_t code : CodePoints(t.text)) {
            EXPECT_TRUE(code == ' ' || sample.count(code) == 1)
                << "U+" << std::hex << static_cast<unsigned>(code) << " in " << t.text;
        }
    }
}

}  // namespace
