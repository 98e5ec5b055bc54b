# The Windows build, cross-built on Debian (cmake/mingw-w64-x86_64.cmake)
# against the static SDL2, SDL2_mixer, SDL2_ttf and FreeType that
# tools/deps/build_windows_libs.sh builds from Debian's sources, found in
# SOLMETO_WINDOWS_PREFIX. Every program links statically, so that the game
# imports only Windows' own DLLs, and carries no time stamp nor (by
# cmake/CompileFlags.cmake) a folder of the build, so that two builds of
# one commit are the same bytes.

add_link_options(-static -Wl,--no-insert-timestamp)

find_libraries_in("${SOLMETO_WINDOWS_PREFIX}")

# The operations the game calls, over SDL2, with what Windows answers
# itself: the desktop, the session's mutex, the asset files, the face, and
# the paths they share (win32.cpp).
add_platform_library(
  platform/desktop_win32.cpp
  platform/win32.cpp
  platform/single_copy_win32.cpp
  platform/regular_file_win32.cpp
  platform/text_face_win32.cpp)
# SDL's headers define main to SDL_main unless told otherwise: the game's
# main() is the program's entry itself.
target_compile_definitions(platform_sdl PUBLIC SDL_MAIN_HANDLED)
target_link_libraries(platform_sdl PUBLIC SDL2_ttf::SDL2_ttf-static SDL2_mixer::SDL2_mixer-static
                                          freetype SDL2::SDL2-static)

# --- The program's resources: icon, version and manifest ---------------------

set(kWindowsPackaging ${CMAKE_SOURCE_DIR}/packaging/windows)
set(kIconFile ${CMAKE_BINARY_DIR}/solmeto.ico)
set(kManifestFile ${CMAKE_BINARY_DIR}/solmeto.manifest)
set(kVersionQuad ${PROJECT_VERSION}.0)
string(REPLACE "." "," kVersionCommas ${kVersionQuad})
set(kIconSizesPx 16 24 32 48 64 128 256)
set(kIconPngs)
foreach(size IN LISTS kIconSizesPx)
  list(APPEND kIconPngs ${CMAKE_SOURCE_DIR}/packaging/icons/${size}x${size}.png)
endforeach()
# Debian's own Python, which has fontTools, whatever python3 comes first on PATH.
find_program(kDebianPython python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
add_custom_command(OUTPUT ${kIconFile}
                   COMMAND ${kDebianPython} ${kWindowsPackaging}/make_ico.py ${kIconFile} ${kIconPngs}
                   DEPENDS ${kWindowsPackaging}/make_ico.py ${kIconPngs}
                   COMMENT "The icon in every size")
configure_file(${kWindowsPackaging}/solmeto.manifest ${kManifestFile} @ONLY)
configure_file(${kWindowsPackaging}/solmeto.rc.in ${CMAKE_BINARY_DIR}/solmeto.rc @ONLY)
set_source_files_properties(${CMAKE_BINARY_DIR}/solmeto.rc PROPERTIES
                            OBJECT_DEPENDS "${kIconFile};${kManifestFile}")

# A program of the GUI subsystem: no console window opens with it.
add_executable(solmeto WIN32 game/main.cpp ${CMAKE_BINARY_DIR}/solmeto.rc)
target_link_libraries(solmeto PRIVATE game platform_sdl)

# --- The face shipped beside it -------------------------------------------------

# Klee One SemiBold cut down by fontTools' subsetter, hints kept, to the
# characters the game draws and the Japanese orthography a face must hold
# to be chosen (tools/cut_face.py --windows).
set(kFullFace /usr/share/fonts/truetype/klee/KleeOne-SemiBold.ttf)
set(kShippedFace ${CMAKE_BINARY_DIR}/KleeOne-SemiBold.ttf)
add_custom_command(OUTPUT ${kShippedFace}
                   COMMAND ${kDebianPython} ${CMAKE_SOURCE_DIR}/tools/cut_face.py --windows
                           ${kFullFace} ${kShippedFace}
                   DEPENDS ${CMAKE_SOURCE_DIR}/tools/cut_face.py ${CMAKE_SOURCE_DIR}/tests/game_characters.h
                           ${CMAKE_SOURCE_DIR}/platform/japanese_chars.h ${kFullFace}
                   COMMENT "The face, cut down to what the game draws"
                   VERBATIM)
add_custom_target(shipped_face ALL DEPENDS ${kShippedFace})

# --- The release: build-windows/solmeto-VERSION-windows-x64.zip ------------------

set(kReleaseZip ${CMAKE_BINARY_DIR}/solmeto-${PROJECT_VERSION}-windows-x64.zip)
file(GLOB kDataFiles ${CMAKE_SOURCE_DIR}/DATA/*)
add_custom_command(OUTPUT ${kReleaseZip}
                   COMMAND bash ${kWindowsPackaging}/make_zip.sh ${CMAKE_SOURCE_DIR} $<TARGET_FILE:solmeto>
                           ${kShippedFace} ${PROJECT_VERSION} ${kReleaseZip}
                   DEPENDS solmeto ${kShippedFace} ${kWindowsPackaging}/make_zip.sh
                           ${kWindowsPackaging}/README.txt ${CMAKE_SOURCE_DIR}/LICENSE
                           ${CMAKE_SOURCE_DIR}/packaging/changelog ${kDataFiles}
                   COMMENT "The release zip")
add_custom_target(release_zip ALL DEPENDS ${kReleaseZip})

if(BUILD_TESTING)
  add_subdirectory(tests/windows)
  # The frame loop's figures under Wine: bench/frame_rate_windows.sh.
  add_executable(frame_loop_bench bench/frame_loop.cpp)
  target_link_libraries(frame_loop_bench PRIVATE game platform_sdl)
endif()
