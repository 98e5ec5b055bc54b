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
