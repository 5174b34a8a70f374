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
  # Debian keeps manual pages and changelogs compressed, reproducibly (no name, no time stamp).
  find_program(GZIP_PROGRAM gzip)
  if(GZIP_PROGRAM)
    foreach(doc tarvik-player.1 changelog)
      add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/${doc}.gz
        COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/packaging/linux/${doc} ${CMAKE_BINARY_DIR}/packaging/${doc}
        COMMAND ${GZIP_PROGRAM} -9nf ${CMAKE_BINARY_DIR}/packaging/${doc}
        DEPENDS ${CMAKE_SOURCE_DIR}/packaging/linux/${doc} VERBATIM)
    endforeach()
    add_custom_target(package_docs ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/tarvik-player.1.gz
                                               ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
    add_dependencies(tarvik-player package_docs)
    install(FILES ${CMAKE_BINARY_DIR}/packaging/tarvik-player.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tarvik-player)
  endif()
  install(FILES packaging/linux/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tarvik-player)
endif()

set(CPACK_PACKAGE_NAME tarvik-player)
set(CPACK_PACKAGE_VENDOR Tarvik)
set(CPACK_PACKAGE_CONTACT "Tarvik <support@tarvikplayer.com>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Full-window IPTV player for Xtream Codes accounts and M3U playlists")
# Every line of the description within 80 columns (dpkg indents each by one blank).
set(CPACK_PACKAGE_DESCRIPTION "Tarvik Player plays the live channels, catch-up archive, movies and
series of an IPTV subscription in a full window, driven by keyboard, remote
or mouse, in 24 languages.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://tarvikplayer.com/)
# Libraries the program links come from dpkg-shlibdeps; only what it loads by name is listed
# here (never a linked library a second time): Qt's TLS back end, the interface font and an
# OpenGL driver. The fonts of other scripts are large and only recommended: the
# program starts and draws its Latin texts without them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libssl3, fonts-roboto, libgl1-mesa-dri | libgl1")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-core, fonts-noto-cjk, qt6-wayland")
include(CPack)
