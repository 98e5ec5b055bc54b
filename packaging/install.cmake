# Installing ソルメト as a desktop game, in Debian's games layout under the
# prefix: the launcher in games/, the game itself in lib/games/solmeto, the
# ten asset files in share/games/solmeto/DATA, the menu entry with its icon
# in every size, the AppStream metainfo, a manual page, the face rule, the
# licence and the changelog. CPack turns the same install into a .deb; the
# package as shipped, hardened and the same from build to build, comes from
#   bash packaging/build_deb.sh
# while `cmake --build build --target package` packs the build at hand into
# build/solmeto_<version>_<arch>.deb.
#
# The version is the one of the project line in CMakeLists.txt; the
# changelog's newest entry must name it, and gives the release's date.

set(kPackagingDir ${CMAKE_CURRENT_LIST_DIR})
set(kPackagingOut ${CMAKE_BINARY_DIR}/packaging)
# One name ties the menu entry, its icon, the metainfo and the game's
# window together.
set(kAppId io.github.solmeto.Solmeto)
set(kAssetFiles BG.bmp sakura.bmp bushi.bmp blur.bmp hana.bmp GAMEOVER.bmp
    tm2_hit000.wav tm2_put003.wav tm2_metalhit001.wav tm2_swing000.wav)
set(kIconSizesPx 16 24 32 48 64 128 256)
# Where the screenshots of docs/ are published for each released version.
set(kHomepage https://github.com/solmeto/solmeto)
set(kScreenshotHome https://raw.githubusercontent.com/solmeto/solmeto/v${PROJECT_VERSION}/docs)

# --- The version and the release date, from the changelog's newest entry ---
file(STRINGS ${kPackagingDir}/changelog kChangelogLines ENCODING UTF-8)
list(GET kChangelogLines 0 kChangelogTop)
if(NOT kChangelogTop MATCHES "^solmeto \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog's newest entry is not for version ${PROJECT_VERSION}, "
                      "the version of the project line in CMakeLists.txt")
endif()
foreach(line IN LISTS kChangelogLines)
  if(line MATCHES "^ -- .*  [A-Z][a-z][a-z], ([0-9][0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    set(kDay ${CMAKE_MATCH_1})
    set(kYear ${CMAKE_MATCH_3})
    set(kMonths Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    list(FIND kMonths ${CMAKE_MATCH_2} kMonth)
    math(EXPR kMonth "${kMonth} + 1" OUTPUT_FORMAT DECIMAL)
    string(LENGTH "${kMonth}" kMonthDigits)
    if(kMonthDigits EQUAL 1)
      set(kMonth 0${kMonth})
    endif()
    set(kReleaseDate ${kYear}-${kMonth}-${kDay})
    break()
  endif()
endforeach()
if(NOT kReleaseDate)
  message(FATAL_ERROR "packaging/changelog's newest entry has no trailer line with its date")
endif()

# --- The program ---
# The game goes where Debian keeps a game's own programs, off PATH: run by
# hand it would not find its pictures. install(TARGETS) is what CPack strips.
install(TARGETS solmeto RUNTIME DESTINATION lib/games/solmeto)
# A stripped install (CPack's) also drops the compilers' notes, as Debian's
# own stripping does.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
                            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/games/solmeto/solmeto\"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
")
# The launcher is what the menu and the player run: it goes to the data
# folder and starts the game there.
install(PROGRAMS ${kPackagingDir}/solmeto.sh DESTINATION games RENAME solmeto)

list(TRANSFORM kAssetFiles PREPEND ${CMAKE_SOURCE_DIR}/DATA/ OUTPUT_VARIABLE kAssetPaths)
install(FILES ${kAssetPaths} DESTINATION share/games/solmeto/DATA)

# --- The menu entry, its icon and the metainfo ---
# The menu entry names the launcher by its installed path.
install(CODE "
  file(READ \"${kPackagingDir}/${kAppId}.desktop.in\" entry)
  string(REPLACE \"@LAUNCHER@\" \"\${CMAKE_INSTALL_PREFIX}/games/solmeto\" entry \"\${entry}\")
  string(REPLACE \"@APP_ID@\" \"${kAppId}\" entry \"\${entry}\")
  file(WRITE \"${kPackagingOut}/${kAppId}.desktop\" \"\${entry}\")
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/applications\" TYPE FILE
       FILES \"${kPackagingOut}/${kAppId}.desktop\")
")

# The icons are made by the asset generator in tools/ and committed.
foreach(size IN LISTS kIconSizesPx)
  install(FILES ${kPackagingDir}/icons/${size}x${size}.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME ${kAppId}.png)
endforeach()
install(FILES ${kPackagingDir}/icons/scalable.svg
        DESTINATION share/icons/hicolor/scalable/apps RENAME ${kAppId}.svg)

set(APP_ID ${kAppId})
set(RELEASE_DATE ${kReleaseDate})
set(HOMEPAGE ${kHomepage})
set(SCREENSHOT_HOME ${kScreenshotHome})
configure_file(${kPackagingDir}/${kAppId}.metainfo.xml.in ${kPackagingOut}/${kAppId}.metainfo.xml
               @ONLY)
install(FILES ${kPackagingOut}/${kAppId}.metainfo.xml DESTINATION share/metainfo)

# --- The manual page and the changelog ---
# Both are installed compressed; -n keeps the archive free of a time stamp,
# so the package is the same from build to build.
configure_file(${kPackagingDir}/solmeto.6 ${kPackagingOut}/solmeto.6 @ONLY)
add_custom_command(
  OUTPUT ${kPackagingOut}/solmeto.6.gz
  COMMAND gzip -9nc ${kPackagingOut}/solmeto.6 > ${kPackagingOut}/solmeto.6.gz
  DEPENDS ${kPackagingOut}/solmeto.6
  VERBATIM)
add_custom_command(
  OUTPUT ${kPackagingOut}/changelog.gz
  COMMAND gzip -9nc ${kPackagingDir}/changelog > ${kPackagingOut}/changelog.gz
  DEPENDS ${kPackagingDir}/changelog
  VERBATIM)
add_custom_target(package_files ALL
                  DEPENDS ${kPackagingOut}/solmeto.6.gz ${kPackagingOut}/changelog.gz)
install(FILES ${kPackagingOut}/solmeto.6.gz DESTINATION share/man/man6)

install(FILES ${kPackagingDir}/copyright ${kPackagingOut}/changelog.gz
        DESTINATION share/doc/solmeto)

# --- The package ---
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME solmeto)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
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
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${kHomepage})
# The shared libraries' packages come from dpkg-shlibdeps; the face is a
# package of its own that the game opens at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fontconfig, fonts-klee | fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
