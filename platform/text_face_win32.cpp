// The text face on Windows: the family the game names where it is installed,
// found in the Fonts registry keys (the machine's, then the user's own
// fonts); else Klee One SemiBold as shipped beside the program; else a
// Japanese face of the system. Each counts only when it holds fontconfig's
// Japanese orthography (japanese_chars.h) but for a few rare characters.
//
// A registry value is named after the families in its file, in order,
// joined by " & " and followed by the kind in parentheses:
// "HG教科書体 (TrueType)", "MS Gothic & MS UI Gothic & MS PGothic (TrueType)".
// Its data is the file, in the Windows fonts folder unless it is a whole path.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/japanese_chars.h"
#include "platform/text_face.h"
#include "platform/win32.h"

namespace {

constexpr const wchar_t* kFontsKey = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
constexpr const char* kBundledFaceFile = "KleeOne-SemiBold.ttf";  // beside the program
constexpr const char* kBundledFamily = "Klee One";
// Japanese faces that come with Windows, tried in order when neither the
// face named nor the bundled one can be had.
const char* const kSystemJapaneseFamilies[] = {"Yu Mincho", "MS Mincho", "Yu Gothic", "Meiryo",
                                               "MS Gothic"};
constexpr DWORD kMaxValueChars = 1024;  // longer registry names and data are skipped

// One face named in a Fonts key.
struct RegisteredFace {
    std::wstring family;  // the family as the key names it
    std::wstring file;    // the file, a whole path
    long index;           // the face within the file
};

std::wstring FontsFolder() {
    wchar_t windows[MAX_PATH] = {};
    const UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return L"C:\\Windows\\Fonts\\";
    }
    return std::wstring(windows) + L"\\Fonts\\";
}

// The families of a value's name, in order: the kind in parentheses dropped.
std::vector<std::wstring> FamiliesOf(std::wstring name) {
    const size_t kind = name.rfind(L" (");
    if (kind != std::wstring::npos && !name.empty() && name.back() == L')') {
        name.resize(kind);
    }
    std::vector<std::wstring> families;
    size_t from = 0;
    for (;;) {
        const size_t join = name.find(L" & ", from);
        families.push_back(name.substr(from, join == std::wstring::npos ? std::wstring::npos : join - from));
        if (join == std::wstring::npos) {
            return families;
        }
        from = join + 3;
    }
}

// Every face the key names, in the registry's order.
void ReadFontsKey(HKEY root, std::vector<RegisteredFace>* faces) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, kFontsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return;
    }
    const std::wstring folder = FontsFolder();
    for (DWORD i = 0;; ++i) {
        wchar_t name[kMaxValueChars];
        wchar_t data[kMaxValueChars];
        DWORD nameChars = kMaxValueChars;
        DWORD dataBytes = sizeof data - sizeof(wchar_t);
        DWORD type = 0;
        const LONG status = RegEnumValueW(key, i, name, &nameChars, nullptr, &type,
                                          reinterpret_cast<BYTE*>(data), &dataBytes);
        if (status == ERROR_NO_MORE_ITEMS) {
            break;
        }
        if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
            continue;
        }
        data[dataBytes / sizeof(wchar_t)] = L'\0';
        std::wstring file = data;
        const bool whole = file.size() >= 2 && (file[1] == L':' || file[0] == L'\\');
        if (!whole) {
            file = folder + file;
        }
        long index = 0;
        for (const std::wstring& family : FamiliesOf(name)) {
            faces->push_back(RegisteredFace{family, file, index++});
        }
    }
    RegCloseKey(key);
}

// true when the registered family is the one looked for, or one of its
// styles ("Yu Mincho Regular" for "Yu Mincho").
bool IsFamily(const std::wstring& registered, const std::wstring& family) {
    return CompareStringOrdinal(registered.c_str(), static_cast<int>(SDL_min(registered.size(), family.size())),
                                family.c_str(), static_cast<int>(family.size()), TRUE) == CSTR_EQUAL &&
           (registered.size() == family.size() || registered[family.size()] == L' ');
}

// true when the face holds the Japanese orthography but for a few characters.
bool DrawsJapanese(const std::string& path, long index) {
    FaceFile face;
    if (!OpenFaceFile(path.c_str(), index, &face)) {
        return false;
    }
    unsigned missing = 0;
    if (FT_Select_Charmap(face.face, FT_ENCODING_UNICODE) != 0) {
        missing = kJapaneseCharCount;
    }
    for (const JapaneseCharRange& range : kJapaneseChars) {
        for (uint32_t code = range.first; code <= range.last && missing <= kMaxMissingJapaneseChars; ++code) {
            missing += FT_Get_Char_Index(face.face, code) == 0 ? 1 : 0;
        }
    }
    CloseFaceFile(&face);
    return missing <= kMaxMissingJapaneseChars;
}

// The first registered face of the family that draws Japanese.
bool FindRegistered(const std::vector<RegisteredFace>& faces, const char* family, FoundFace* found) {
    const std::wstring wanted = WidePath(family);
    if (wanted.empty()) {
        return false;
    }
    for (const RegisteredFace& face : faces) {
        if (!IsFamily(face.family, wanted)) {
            continue;
        }
        const std::string path = NarrowPath(face.file.c_str());
        if (DrawsJapanese(path, face.index)) {
            *found = FoundFace{path, face.index, NarrowPath(face.family.c_str())};
            return true;
        }
    }
    return false;
}

}  // namespace

bool FindTextFace(const std::string& name, FoundFace* found) {
    std::vector<RegisteredFace> faces;
    ReadFontsKey(HKEY_LOCAL_MACHINE, &faces);
    ReadFontsKey(HKEY_CURRENT_USER, &faces);
    if (FindRegistered(faces, name.c_str(), found)) {
        return true;
    }
    const std::string bundled = ProgramFolder() + kBundledFaceFile;
    if (DrawsJapanese(bundled, 0)) {
        *found = FoundFace{bundled, 0, kBundledFamily};
        return true;
    }
    for (const char* family : kSystemJapaneseFamilies) {
        if (FindRegistered(faces, family, found)) {
            return true;
        }
    }
    return false;
}
