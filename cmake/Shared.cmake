# What the builds of every system share (Linux, Windows, the browser): the
# platform's shared files, the library made of them and each system's own
# files, and the rule tests. Each system's build includes this once and then
# names only its own files: the desktop, the single-copy lock, the asset
# files and the face (platform/*_linux, *_posix, *_fontconfig, *_win32, *_web).
get_filename_component(kSolmetoRoot "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

# The platform files every system builds, over SDL alone.
set(kSharedPlatformSources
  platform/window.cpp
  platform/messages.cpp
  platform/log.cpp
  platform/frame_pacing.cpp
  platform/input.cpp
  platform/images.cpp
  platform/sound.cpp
  platform/text.cpp
  platform/draw.cpp
  platform/random.cpp)

# The operations the game calls, platform_sdl: the shared files and the
# system's own, each named from the checkout's root.
function(add_platform_library)
  set(files ${kSharedPlatformSources} ${ARGN})
  list(TRANSFORM files PREPEND "${kSolmetoRoot}/")
  add_library(platform_sdl STATIC ${files})
  target_include_directories(platform_sdl PUBLIC ${kSolmetoRoot})
endfunction()

# The rule tests, rule_tests: the game linked against the recording platform
# (fake_platform), with the seeded replay of whole games whose state keeps
# its promises after every frame (invariants, which the soak uses too).
# Each system runs them its own way.
function(add_rule_tests)
  set(tests ${kSolmetoRoot}/tests)
  add_library(fake_platform STATIC ${tests}/fake_platform.cpp)
  target_include_directories(fake_platform PUBLIC ${kSolmetoRoot})
  add_library(invariants STATIC ${tests}/invariants.cpp)
  target_link_libraries(invariants PUBLIC game)
  add_executable(rule_tests ${tests}/state_test.cpp ${tests}/render_test.cpp ${tests}/shell_test.cpp
                            ${tests}/title_test.cpp ${tests}/texts_test.cpp ${tests}/play_test.cpp
                            ${tests}/results_test.cpp ${tests}/replay_test.cpp)
  target_link_libraries(rule_tests PRIVATE game fake_platform invariants GTest::gtest_main)
endfunction()

# The four libraries the Windows and browser builds link, found only in the
# prefix their script in tools/deps/ built. A new prefix, built after a
# change of their sources or options, replaces the one found before in a
# build folder configured already.
macro(find_libraries_in prefix)
  if(NOT "${prefix}" STREQUAL "${SOLMETO_LIBRARIES_FOUND_IN}")
    # SDL2_ttf's package finds FreeType through CMake's own FindFreetype too.
    foreach(found IN ITEMS SDL2_DIR freetype_DIR SDL2_mixer_DIR SDL2_ttf_DIR FREETYPE_LIBRARY_RELEASE
                           FREETYPE_LIBRARY_DEBUG FREETYPE_INCLUDE_DIR_ft2build FREETYPE_INCLUDE_DIR_freetype2)
      unset(${found} CACHE)
    endforeach()
    set(SOLMETO_LIBRARIES_FOUND_IN "${prefix}" CACHE INTERNAL "the prefix the libraries were found in")
  endif()
  foreach(package IN ITEMS SDL2 freetype SDL2_mixer SDL2_ttf)
    find_package(${package} REQUIRED CONFIG PATHS "${prefix}" NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  endforeach()
endmacro()
