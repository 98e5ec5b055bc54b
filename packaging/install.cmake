# Installing ソルメト as a desktop game, in Debian's games layout under the
# prefix: the game and its launcher in games/, the ten asset files in
# share/games/solmeto/DATA, a menu entry, a manual page, the face rule and
# the copyright note. CPack turns the same install into a .deb:
#   cmake --build build --target package
# which writes build/solmeto_<version>_<arch>.deb.

set(kPackagingDir ${CMAKE_CURRENT_LIST_DIR})
set(kAssetFiles BG.bmp sakura.bmp bushi.bmp blur.bmp hana.bmp GAMEOVER.bmp
    tm2_hit000.wav tm2_put003.wav tm2_metalhit001.wav tm2_swing000.wav)

# The launcher is what the menu and the player run: it goes to the data
# folder and starts the game there.
install(PROGRAMS $<TARGET_FILE:solmeto> DESTINATION games RENAME solmeto-game)
install(PROGRAMS ${kPackagingDir}/solmeto.sh DESTINATION games RENAME solmeto)

list(TRANSFORM kAssetFiles PREPEND ${CMAKE_SOURCE_DIR}/DATA/ OUTPUT_VARIABLE kAssetPaths)
install(FILES ${kAssetPaths} DESTINATION share/games/solmeto/DATA)

# The menu entry names the launcher by its installed path.
install(CODE "
  file(READ \"${kPackagingDir}/solmeto.desktop.in\" entry)
  string(REPLACE \"@LAUNCHER@\" \"\${CMAKE_INSTALL_PREFIX}/games/solmeto\" entry \"\${entry}\")
  file(WRITE \"${CMAKE_BINARY_DIR}/packaging/solmeto.desktop\" \"\${entry}\")
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/applications\" TYPE FILE
       FILES \"${CMAKE_BINARY_DIR}/packaging/solmeto.desktop\")
")

# Manual pages are installed compressed; -n keeps the archive free of a
# time stamp, so the package is the same from build to build.
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/packaging/solmeto.6.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND gzip -9nc ${kPackagingDir}/solmeto.6 > ${CMAKE_BINARY_DIR}/packaging/solmeto.6.gz
  DEPENDS ${kPackagingDir}/solmeto.6
  VERBATIM)
add_custom_target(manual_page ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/solmeto.6.gz)
install(FILES ${CMAKE_BINARY_DIR}/packaging/solmeto.6.gz DESTINATION share/man/man6)

install(FILES ${kPackagingDir}/70-solmeto.conf DESTINATION share/fontconfig/conf.avail)
install(FILES ${kPackagingDir}/copyright DESTINATION share/doc/solmeto)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME solmeto)
set(CPACK_PACKAGE_VERSION 1.0.0)
set(CPACK_PACKAGE_VENDOR "ソルメト開発チーム")
set(CPACK_PACKAGE_CONTACT "ソルメト開発チーム <solmeto@users.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "cut falling cherry petals with one stroke of the sword")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
       "A one-screen arcade game in a 640 x 480 window: a swordsman stands beside\n"
       "a cherry tree, petals fall and sway, and a click swings the sword to cut\n"
       "them. Decoys end the attempt; five real petals lead to the results.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries' packages come from dpkg-shlibdeps; the face is a
# package of its own that the game opens at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fontconfig, fonts-klee | fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
