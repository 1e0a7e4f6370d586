# The Debian packages, made by CPack from the install rules (scripts/package.sh builds them):
# the game's, or with PELMARROW_DEB_PACKAGE=server the world ranking server's, from the install
# component `server` alone. Their dependencies are the packages of the libraries the programs
# link, as dpkg-shlibdeps finds them, and what the game or the server's maintainer scripts use.
set(PELMARROW_DEB_PACKAGE game CACHE STRING "The Debian package CPack makes: game or server")
set_property(CACHE PELMARROW_DEB_PACKAGE PROPERTY STRINGS game server)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelmarrow)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Pelmarrow developers")
set(CPACK_PACKAGE_CONTACT "The Pelmarrow developers <developers@pelmarrow.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Real-time puzzle of rows and columns")
set(CPACK_PACKAGE_DESCRIPTION
  "A real-time puzzle game for one player. An 8 x 8 board of blocks in seven
colours; make a row or a column all one colour and it clears. Three minutes a
game; the nine best scores are kept with the name you type, and every ranked
game can be watched again from the ranking.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Installed programs carry no symbols; the package is for playing, not for debugging.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Pelmarrow developers <developers@pelmarrow.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic | fonts-vlgothic")
# Control files with the modes Debian's tools give them (md5sums 0644).
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

if(PELMARROW_DEB_PACKAGE STREQUAL "server")
  if(NOT PELMARROW_SERVER)
    message(FATAL_ERROR "The server's package needs PELMARROW_SERVER=ON")
  endif()
  set(CPACK_PACKAGE_NAME pelmarrow-server)
  # A network service, not a game one plays.
  set(CPACK_DEBIAN_PACKAGE_SECTION net)
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "World ranking server for the Pelmarrow puzzle game")
  set(CPACK_PACKAGE_DESCRIPTION
    "The server of a Pelmarrow world ranking: it deals each game's seed, watches
the game's actions arrive at the game's own pace and plays every submitted
replay again with the game's rules before it lists the score. Everything it
knows is kept in PostgreSQL, so several servers can share one database
behind nginx. Ships a systemd unit that runs it as a user of its own and a
sample nginx configuration.")
  # Only what the component `server` installs, with its files in /etc and /usr alike at
  # their own paths in the package. Its rules are in two folders, each named on its own so
  # that CPack builds those folders alone, not the game.
  set(CPACK_INSTALL_CMAKE_PROJECTS
    "${PROJECT_BINARY_DIR}/src/server;${PROJECT_NAME};server;/"
    "${PROJECT_BINARY_DIR}/packaging;${PROJECT_NAME};server;/")
  set(CPACK_SET_DESTDIR ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser")
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "postgresql, nginx")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_SOURCE_DIR}/server-debian/conffiles
    ${CMAKE_CURRENT_SOURCE_DIR}/server-debian/postinst
    ${CMAKE_CURRENT_SOURCE_DIR}/server-debian/prerm
    ${CMAKE_CURRENT_SOURCE_DIR}/server-debian/postrm)
endif()
include(CPack)
