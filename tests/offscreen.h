// Shared by the tests that run the SDL platform offscreen: the folder for the
// files they write, made and removed by offscreen_main.cpp.
#pragma once

#include <string>

extern std::string fixtureDir;
