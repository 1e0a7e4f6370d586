# The Windows package: a zip of one folder, pelmarrow-VERSION-win64, that a player unpacks
# anywhere and starts with a double click on pelmarrow.exe (scripts/package.sh windows builds
# it). Everything the game needs lies in that folder; the programs need only Windows' own DLLs.
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME pelmarrow)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Pelmarrow developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Real-time puzzle of rows and columns")
set(CPACK_PACKAGE_FILE_NAME pelmarrow-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# Installed programs carry no symbols; the package is for playing, not for debugging.
set(CPACK_STRIP_FILES ON)

include(CPack)
