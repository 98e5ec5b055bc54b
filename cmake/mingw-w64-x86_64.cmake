# Cross-building for 64-bit Windows on Debian with mingw-w64:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The -posix compilers, whose thread model gives std::thread and std::mutex
# (the -win32 ones have neither). The libraries built for Windows live in the
# prefix that tools/deps/build_windows_libs.sh prints; pass it as
# SOLMETO_WINDOWS_PREFIX (or CMAKE_PREFIX_PATH) so that only it is searched.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(kMingwTriplet x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${kMingwTriplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${kMingwTriplet}-g++-posix)
set(CMAKE_RC_COMPILER ${kMingwTriplet}-windres)
set(CMAKE_AR ${kMingwTriplet}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${kMingwTriplet}-gcc-ranlib-posix CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${kMingwTriplet})
if(SOLMETO_WINDOWS_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH ${SOLMETO_WINDOWS_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
