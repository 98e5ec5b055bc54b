# The compile flags of everything that builds the rules: the game, its
# platform, the tests, the benchmark, the asset tools and the fuzz targets.
#
# The rules are single-precision arithmetic: every product and sum is rounded
# on its own, so no contraction into fused multiply-adds and no fast math.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE RelWithDebInfo)
endif()
add_compile_options(-Wall -Wextra -ffp-contract=off -fno-fast-math)

# The Windows and browser programs ship as they are built: their objects
# record paths relative to the checkout, the build folder and the libraries'
# prefix, so that they name no folder of the machine that built them and
# two builds anywhere give the same bytes. The build folder's map comes
# after the checkout's, so that it wins for a build folder inside it.
if(WIN32 OR EMSCRIPTEN)
  add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=build)
  foreach(prefix IN ITEMS ${SOLMETO_WINDOWS_PREFIX} ${SOLMETO_WEB_PREFIX})
    add_compile_options(-ffile-prefix-map=${prefix}=libraries)
  endforeach()
endif()
