# The Windows build, cross-built on Debian (cmake/mingw-w64-x86_64.cmake)
# against the static SDL2, SDL2_mixer, SDL2_ttf and FreeType that
# tools/deps/build_windows_libs.sh builds from Debian's sources, found in
# SOLMETO_WINDOWS_PREFIX. Every program links statically, so that the game
# imports only Windows' own DLLs, and carries no time stamp, so that two
# builds of one commit are the same bytes.

add_link_options(-static -Wl,--no-insert-timestamp)

include(CTest)
if(BUILD_TESTING)
  add_subdirectory(tests/windows)
endif()
