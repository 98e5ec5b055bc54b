// Writes platform/japanese_chars.h: fontconfig's Japanese orthography (the
// characters fontconfig requires of a face before it counts as one for
// lang=ja) as ranges of code points, for systems without fontconfig:
//   g++ -std=c++20 tools/list_japanese_chars.cpp -o list_japanese_chars
//       $(pkg-config --cflags --libs fontconfig)
//   ./list_japanese_chars > platform/japanese_chars.h
#include <fontconfig/fontconfig.h>

#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

// Walks the character set page by page, gathers neighbouring code points into ranges and prints
// them as a C++ header on standard output. Pages, words and bits come in rising order, so a new
// code point need only be compared with the last range. Nothing is printed before the set is
// found; without it the exit code is 1.
int main() {
    const FcCharSet* set = FcLangGetCharSet(reinterpret_cast<const FcChar8*>("ja"));
    if (set == nullptr) {
        return 1;
    }
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    FcChar32 map[FC_CHARSET_MAP_SIZE];
    FcChar32 next = 0;
    for (FcChar32 base = FcCharSetFirstPage(set, map, &next); base != FC_CHARSET_DONE;
         base = FcCharSetNextPage(set, map, &next)) {
        for (int word = 0; word < FC_CHARSET_MAP_SIZE; ++word) {
            for (int bit = 0; bit < 32; ++bit) {
                if ((map[word] & (1u << bit)) == 0) {
                    continue;
                }
                // Each word holds 32 code points, lowest bit first: base 0x3000, word 2, bit 1
                // gives 0x3000 + 65 = 0x3041.
                const uint32_t code = base + static_cast<uint32_t>(word * 32 + bit);
                if (!ranges.empty() && ranges.back().second + 1 == code) {
                    ranges.back().second = code;
                } else {
                    ranges.emplace_back(code, code);
                }
            }
        }
    }
    std::printf("// fontconfig's Japanese orthography as ranges of code points, first and\n"
                "// last; written by tools/list_japanese_chars.cpp.\n"
                "#pragma once\n\n#include <cstdint>\n\n"
                "struct JapaneseCharRange {\n    uint32_t first;\n    uint32_t last;\n};\n\n"
                "constexpr unsigned kJapaneseCharCount = %u;  // code points in all\n"
                "constexpr JapaneseCharRange kJapaneseChars[] = {\n",
                FcCharSetCount(set));
    for (size_t i = 0; i < ranges.size(); ++i) {
        // Four ranges to a line: i = 0 brings the indent and i = 3 the line break. The last range
        // also ends its line, so the closing brace starts a new one.
        std::printf("%s{0x%04x, 0x%04x},%s", i % 4 == 0 ? "    " : " ", ranges[i].first,
                    ranges[i].second, i % 4 == 3 || i + 1 == ranges.size() ? "\n" : "");
    }
    std::printf("};\n");
    return 0;
}
