// The text face on a system with fontconfig: one match for the family the
// game names, then Klee One, then Noto Serif CJK JP, every one bound
// strongly so that an installed face of the name asked for comes first, at
// weight 600 with Japanese coverage. The match counts only when the face is
// scalable and holds fontconfig's Japanese orthography but for a few rare
// characters.
#include <fontconfig/fontconfig.h>

#include "platform/text_face.h"

namespace {

constexpr int kFaceWeight = 600;  // OpenType weight: semi-bold

// Families tried after the one the game names, in order.
const char* const kSubstituteFamilies[] = {"Klee One", "Noto Serif CJK JP"};

// true when the face holds fontconfig's Japanese orthography but for a few characters.
bool DrawsJapanese(FcPattern* font) {
    FcCharSet* charset = nullptr;
    const FcCharSet* japanese = FcLangGetCharSet(reinterpret_cast<const FcChar8*>("ja"));
    return japanese != nullptr &&
           FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) == FcResultMatch &&
           FcCharSetSubtractCount(japanese, charset) <= kMaxMissingJapaneseChars;
}

}  // namespace

bool FindTextFace(const std::string& name, FoundFace* found) {
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (config == nullptr) {
        return false;
    }
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    for (const char* family : kSubstituteFamilies) {
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    }
    FcPatternAddDouble(pattern, FC_WEIGHT, FcWeightFromOpenTypeDouble(kFaceWeight));
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* font = FcFontMatch(config, pattern, &result);
    FcChar8* file = nullptr;
    FcChar8* family = nullptr;
    int index = 0;
    FcBool scalable = FcFalse;
    bool ok = false;
    if (font != nullptr && FcPatternGetString(font, FC_FILE, 0, &file) == FcResultMatch &&
        FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) == FcResultMatch && scalable &&
        DrawsJapanese(font)) {
        FcPatternGetInteger(font, FC_INDEX, 0, &index);
        found->path = reinterpret_cast<const char*>(file);
        found->index = index;
        found->family = FcPatternGetString(font, FC_FAMILY, 0, &family) == FcResultMatch
                            ? reinterpret_cast<const char*>(family)
                            : "";
        ok = true;
    }
    if (font != nullptr) {
        FcPatternDestroy(font);
    }
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return ok;
}
