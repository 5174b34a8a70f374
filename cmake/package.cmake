# Installation layout and the Debian package (make package).
include(GNUInstallDirs)
set(TARVIK_APP_ID com.tarvikplayer.TarvikPlayer)
set(TARVIK_DATA_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/tarvik-player)

# The installed program finds its configuration relative to itself, so an unpacked package works
# in any folder, not only under /usr.
file(RELATIVE_PATH TARVIK_DATA_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR}/tarvik-player)
target_compile_definitions(core PRIVATE TARVIK_DATA_FROM_BIN="${TARVIK_DATA_FROM_BIN}")

# The version shown and sent to the device service is the package's version.
file(STRINGS ${CMAKE_SOURCE_DIR}/config/tarvik.env TARVIK_CONFIG_VERSION REGEX "^APP_VERSION=")
string(REGEX REPLACE "^APP_VERSION=[ ]*" "" TARVIK_CONFIG_VERSION "${TARVIK_CONFIG_VERSION}")
if(NOT TARVIK_CONFIG_VERSION STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "config/tarvik.env has APP_VERSION=${TARVIK_CONFIG_VERSION}, the project is ${PROJECT_VERSION}")
endif()

# Packaging installs what is built; it does not build the tests and tools first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
install(TARGETS tarvik-player tarvik-inspect RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES config/tarvik.env DESTINATION ${TARVIK_DATA_INSTALL_DIR})
if(UNIX AND NOT APPLE)
  install(FILES packaging/linux/${TARVIK_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES packaging/linux/${TARVIK_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(DIRECTORY packaging/linux/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
  install(FILES assets/source/app-logo.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
          RENAME ${TARVIK_APP_ID}.svg)
endif()

set(CPACK_PACKAGE_NAME tarvik-player)
set(CPACK_PACKAGE_VENDOR Tarvik)
set(CPACK_PACKAGE_CONTACT "Tarvik <support@tarvikplayer.com>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Full-window IPTV player for Xtream Codes accounts and M3U playlists")
set(CPACK_PACKAGE_DESCRIPTION "Tarvik Player plays the live channels, catch-up archive, movies and series of an IPTV
subscription in a full window, driven by keyboard, remote or mouse, in 24 languages.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://tarvikplayer.com/)
# Libraries the program links come from dpkg-shlibdeps; what it loads by name is listed here:
# the media engine, Qt's SVG plug-ins and TLS back end, the fonts of the interface's scripts, and
# an OpenGL driver.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libmpv2 (>= 0.35), libqt6svg6, libssl3, fonts-roboto, fonts-noto-core, fonts-noto-cjk, libgl1-mesa-dri | libgl1")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
include(CPack)
