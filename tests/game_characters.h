// Every character the game's texts use. The rule tests check that the game
// draws no other; the text layer tests check that the face the platform
// chooses holds them all.
#pragma once

inline constexpr const char* kGameCharacters =
    "0123456789"
    "ソルメト難易度を選びクリック易しい普通難しい"
    "結果発表：切れた枚数師匠の言葉"
    "「全然ダメ」「まだまだだね」「まあ頑張った方だよ」「やるじゃん」"
    "「あーあ一枚逃した」「パーフェクト！」"
    "制作開発チーム";
