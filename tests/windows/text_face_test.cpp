// The face choice on Windows, against the Fonts key of the test prefix's
// user: a face registered under the family the game names is chosen over
// the one beside the program, but only when it draws Japanese; with nothing
// registered the face beside the program is chosen; with neither, none (the
// test prefix has no Japanese face of its own).
//
// Beside this program lie KleeOne-SemiBold.ttf, the face the release ships,
// a copy of it renamed to the family "HG教科書体" (rename_face.py), and a copy
// of it cut down to ASCII, for a registered face without Japanese.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/text_face.h"
#include "platform/win32.h"

namespace {

const char* const kNamedFamily = "HG教科書体";
const wchar_t* const kValueName = L"HG教科書体 (TrueType)";
constexpr const wchar_t* kFontsKey = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
constexpr const char* kRenamedFile = "HGKyokashotai-Test.ttf";
constexpr const char* kBundledFile = "KleeOne-SemiBold.ttf";
constexpr const char* kLatinFile = "Latin-Test.ttf";
constexpr const char* kHiddenBundledFile = "KleeOne-SemiBold.ttf.hidden";

// The user's Fonts key names `file` (a whole path) for the family, or
// nothing when file is empty.
void RegisterNamedFace(const std::wstring& file) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kFontsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    if (file.empty()) {
        RegDeleteValueW(key, kValueName);
    } else {
        ASSERT_EQ(RegSetValueExW(key, kValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(file.c_str()),
                                 static_cast<DWORD>((file.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    RegCloseKey(key);
}

std::wstring BesideProgram(const char* name) {
    return WidePath((ProgramFolder() + name).c_str());
}

struct Choice {
    const char* what;
    std::wstring registered;  // what the key names for the family; empty for nothing
    bool bundled;             // the shipped face lies beside the program
    bool found;               // a face is chosen
    std::string family;       // the family chosen
    std::string file;         // the file chosen, beside the program
};

class TextFaceChoice : public ::testing::TestWithParam<Choice> {
protected:
    void TearDown() override {
        RegisterNamedFace(L"");
        MoveFileW(BesideProgram(kHiddenBundledFile).c_str(), BesideProgram(kBundledFile).c_str());
    }
};

TEST_P(TextFaceChoice, ChoosesAsTheTableSays) {
    const Choice& choice = GetParam();
    RegisterNamedFace(choice.registered);
    if (!choice.bundled) {
        ASSERT_TRUE(MoveFileW(BesideProgram(kBundledFile).c_str(), BesideProgram(kHiddenBundledFile).c_str()));
    }
    FoundFace found;
    ASSERT_EQ(FindTextFace(kNamedFamily, &found), choice.found) << "chose " << found.path;
    if (choice.found) {
        EXPECT_EQ(found.family, choice.family);
        EXPECT_EQ(found.path, ProgramFolder() + choice.file);
        EXPECT_EQ(found.index, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faces, TextFaceChoice,
    ::testing::Values(
        Choice{"TheNamedFaceOverTheBundledOne", BesideProgram(kRenamedFile), true, true, kNamedFamily, kRenamedFile},
        Choice{"TheNamedFaceWithNoneBeside", BesideProgram(kRenamedFile), false, true, kNamedFamily, kRenamedFile},
        Choice{"TheBundledFaceWhenNoneIsNamed", L"", true, true, "Klee One", kBundledFile},
        Choice{"TheBundledFaceOverANamedOneWithoutJapanese", BesideProgram(kLatinFile), true, true,
               "Klee One", kBundledFile},
        Choice{"TheBundledFaceWhenTheNamedFileIsMissing", BesideProgram("none.ttf"), true, true, "Klee One",
               kBundledFile},
        Choice{"NoneAtAll", L"", false, false, "", ""}),
    [](const ::testing::TestParamInfo<Choice>& info) { return std::string(info.param.what); });

}  // namespace
