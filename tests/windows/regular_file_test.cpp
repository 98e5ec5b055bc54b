// The asset file reader on Windows: binary mode (CR LF and 0x1A read as
// they are), the peek that leaves the position where it was, UTF-16 paths
// through a folder named in Japanese with spaces, relative paths from the
// program's folder whatever the working folder, and everything that is not
// a regular file refused before a byte is read.
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/regular_file.h"
#include "platform/win32.h"

namespace {

constexpr uint64_t kMaxBytes = 1 << 20;
// Bytes that text mode would change: CR LF folded, 0x1A taken for the end.
const std::string kAwkwardBytes = std::string("BM\r\n\x1a\r\n\0tail\r", 13);

std::wstring TemporaryFolder() {
    wchar_t path[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, path);
    return path;
}

bool WriteWideFile(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
    CloseHandle(file);
    return ok;
}

// Everything the stream gives from where it stands.
std::string ReadRest(SDL_RWops* stream) {
    std::string bytes;
    char buffer[256];
    size_t got = 0;
    while ((got = SDL_RWread(stream, buffer, 1, sizeof buffer)) > 0) {
        bytes.append(buffer, got);
    }
    return bytes;
}

class RegularFile : public ::testing::Test {
protected:
    void SetUp() override {
        folder = TemporaryFolder() + L"ソルメト テスト フォルダ";
        CreateDirectoryW(folder.c_str(), nullptr);
        file = folder + L"\\絵 1.bmp";
        ASSERT_TRUE(WriteWideFile(file, kAwkwardBytes));
        ASSERT_TRUE(WriteWideFile(folder + L"\\empty.bmp", ""));
    }
    void TearDown() override {
        DeleteFileW(file.c_str());
        DeleteFileW((folder + L"\\empty.bmp").c_str());
        RemoveDirectoryW(folder.c_str());
    }
    std::string Utf8(const std::wstring& path) { return NarrowPath(path.c_str()); }

    std::wstring folder;
    std::wstring file;
};

TEST_F(RegularFile, OpensThroughAJapaneseFolderWithSpacesAndReadsEveryByteAsItIs) {
    uint64_t size = 0;
    const int fd = OpenRegularFile(Utf8(file).c_str(), kMaxBytes, &size);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(size, kAwkwardBytes.size());
    SDL_RWops* stream = StreamOverFile(fd);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(ReadRest(stream), kAwkwardBytes);
    SDL_RWclose(stream);
}

TEST_F(RegularFile, APeekReadsAtItsOffsetAndLeavesThePositionWhereItWas) {
    uint64_t size = 0;
    const int fd = OpenRegularFile(Utf8(file).c_str(), kMaxBytes, &size);
    ASSERT_GE(fd, 0);
    char first[3] = {};
    ASSERT_EQ(_read(fd, first, 3), 3);
    uint8_t peeked[4] = {};
    ASSERT_TRUE(PeekFileBytes(fd, 2, peeked, sizeof peeked));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(peeked), 4), kAwkwardBytes.substr(2, 4));
    uint8_t beyond[4] = {};
    EXPECT_FALSE(PeekFileBytes(fd, kAwkwardBytes.size() - 2, beyond, sizeof beyond));
    SDL_RWops* stream = StreamOverFile(fd);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(ReadRest(stream), kAwkwardBytes.substr(3)) << "the peeks moved the position";
    SDL_RWclose(stream);
}

TEST_F(RegularFile, ARelativePathIsTakenFromTheProgramsFolderWhateverTheWorkingFolder) {
    const std::wstring beside = WidePath(ProgramFolder().c_str()) + L"regular-file-test.bin";
    ASSERT_TRUE(WriteWideFile(beside, kAwkwardBytes));
    wchar_t working[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, working);
    ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));
    uint64_t size = 0;
    const int fd = OpenRegularFile("regular-file-test.bin", kMaxBytes, &size);
    SetCurrentDirectoryW(working);
    DeleteFileW(beside.c_str());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(size, kAwkwardBytes.size());
    _close(fd);
}

// What is refused, however it is named.
struct Refusal {
    const char* what;
    std::wstring path;  // relative ones are taken from the test's folder
    uint64_t maxBytes;
};

TEST_F(RegularFile, RefusesEverythingButARegularFileOfBoundedSize) {
    const std::vector<Refusal> refusals = {
        {"a folder", folder, kMaxBytes},
        {"a missing file", folder + L"\\none.bmp", kMaxBytes},
        {"an empty file", folder + L"\\empty.bmp", kMaxBytes},
        {"a file over the limit", file, kAwkwardBytes.size() - 1},
        {"NUL", L"NUL", kMaxBytes},
        {"CON", L"CON", kMaxBytes},
        {"CONIN$", L"CONIN$", kMaxBytes},
        {"COM1", L"COM1", kMaxBytes},
        {"LPT1 with an extension", L"LPT1.bmp", kMaxBytes},
        {"nul in lower case, in a folder", folder + L"\\nul.wav", kMaxBytes},
        {"AUX before a space", folder + L"\\AUX .bmp", kMaxBytes},
        {"the device namespace", L"\\\\.\\NUL", kMaxBytes},
        {"the device namespace with slashes", L"//./CON", kMaxBytes},
    };
    for (const Refusal& refusal : refusals) {
        uint64_t size = 0;
        const int fd = OpenRegularFile(Utf8(refusal.path).c_str(), refusal.maxBytes, &size);
        EXPECT_LT(fd, 0) << refusal.what << " was opened";
        if (fd >= 0) {
            _close(fd);
        }
    }
    uint64_t size = 0;
    EXPECT_LT(OpenRegularFile(nullptr, kMaxBytes, &size), 0);
}

}  // namespace
