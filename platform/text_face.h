// Finding the text face on the system at hand: fontconfig's match on Linux
// (text_face_fontconfig.cpp), the Fonts registry keys and the face beside
// the program on Windows (text_face_win32.cpp), the site's own face in a
// page (text_face_web.cpp). text.cpp measures and draws
// with what is found.
#pragma once

#include <SDL.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

// Characters of fontconfig's Japanese orthography (2,314 of them) a face may
// lack and still draw Japanese: Klee One lacks one rare kanji.
constexpr unsigned kMaxMissingJapaneseChars = 8;

// A face found: its file (UTF-8), the face within it, and its family name.
struct FoundFace {
    std::string path;
    long index = 0;
    std::string family;
};

// The face for the family the game names (UTF-8), else a substitute, each
// holding the Japanese orthography but for a few rare characters; false
// when the system has no such face.
bool FindTextFace(const std::string& name, FoundFace* found);

// A face opened with FreeType through an SDL stream over its file, so that
// a UTF-8 path opens on every system and only the tables asked for are read.
struct FaceFile {
    SDL_RWops* file = nullptr;      // the face's file
    FT_StreamRec stream{};          // FreeType's reader over it
    FT_Library library = nullptr;   // FreeType, for this face alone
    FT_Face face = nullptr;         // the face opened
};
// false (with nothing left open) when the file or the face cannot be opened.
bool OpenFaceFile(const char* path, long index, FaceFile* face);
void CloseFaceFile(FaceFile* face);
