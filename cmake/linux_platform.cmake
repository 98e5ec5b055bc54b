# The platform on Linux, platform_sdl: the shared files over SDL2 with what
# Linux answers itself, the desktop (X or Wayland), the lock file, the asset
# files and the face fontconfig finds. The game's build and the fuzz targets'
# (fuzz/) both take it from here. Needs cmake/Shared.cmake.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2 SDL2_mixer SDL2_ttf fontconfig freetype2)
find_package(X11 REQUIRED)
find_package(Threads REQUIRED)

add_platform_library(
  platform/desktop_linux.cpp
  platform/single_copy_posix.cpp
  platform/regular_file_posix.cpp
  platform/text_face_fontconfig.cpp)
target_link_libraries(platform_sdl PUBLIC PkgConfig::SDL2 X11::X11 Threads::Threads)
