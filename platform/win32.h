// What the Windows platform's own files share (win32.cpp): paths as Windows
// takes them and the program's folder. Only the Windows build includes this.
#pragma once

#include <cstdint>
#include <string>

// The UTF-8 text as UTF-16, for the wide Windows calls; empty for broken UTF-8.
std::wstring WidePath(const char* utf8);
// The UTF-16 text as UTF-8.
std::string NarrowPath(const wchar_t* wide);

// The folder that holds the running program, UTF-8, ending in a backslash.
const std::string& ProgramFolder();
// A relative path taken from the program's folder, an absolute one as it is:
// the game's files lie beside the program, whatever the working folder.
std::wstring PathBesideProgram(const char* utf8);

