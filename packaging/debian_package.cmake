# The Debian package, made by CPack from the install rules (scripts/package.sh builds it).
# Its dependencies are the packages of the libraries the programs link, as dpkg-shlibdeps finds
# them, and the window font.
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

include(CPack)
