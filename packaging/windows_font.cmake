# The window font for Windows, where MS Gothic may be missing: IPAGothic from Debian's
# fonts-ipafont-gothic, whose licence lets it go with the game as long as the licence goes with
# it. It is copied beside the programs of the build (the game and the tests look for it beside
# themselves) and installed beside the installed ones with its licence text, which is the
# IPA-1 section of the Debian package's copyright file.
set(PELMARROW_IPA_FONT /usr/share/fonts/opentype/ipafont-gothic/ipag.ttf
  CACHE FILEPATH "IPAGothic (ipag.ttf), shipped with the Windows build")
set(PELMARROW_IPA_COPYRIGHT /usr/share/doc/fonts-ipafont-gothic/copyright
  CACHE FILEPATH "The copyright file of fonts-ipafont-gothic, which holds the font's licence")
foreach(file IN ITEMS PELMARROW_IPA_FONT PELMARROW_IPA_COPYRIGHT)
  if(NOT EXISTS "${${file}}")
    message(FATAL_ERROR "${${file}} is missing: install the Debian package fonts-ipafont-gothic")
  endif()
endforeach()
configure_file(${PELMARROW_IPA_FONT} ${PROJECT_BINARY_DIR}/ipag.ttf COPYONLY)

# The licence as plain text: the IPA-1 section of the copyright file (up to its first empty
# line) with each line's one-space indent taken off, and "." (an empty line in that format) as
# an empty line.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PELMARROW_IPA_COPYRIGHT})
file(READ ${PELMARROW_IPA_COPYRIGHT} copyright)
string(FIND "${copyright}" "\n\nLicense: IPA-1\n" start)
if(start LESS 0)
  message(FATAL_ERROR "${PELMARROW_IPA_COPYRIGHT} has no IPA-1 licence")
endif()
math(EXPR start "${start} + 16")  # from the line end before its first line
string(SUBSTRING "${copyright}" ${start} -1 licence)
string(FIND "${licence}" "\n\n" stop)
if(stop GREATER_EQUAL 0)
  string(SUBSTRING "${licence}" 0 ${stop} licence)
endif()
string(APPEND licence "\n")
# Twice, for the "." lines that follow each other.
string(REPLACE "\n .\n" "\n\n" licence "${licence}")
string(REPLACE "\n .\n" "\n\n" licence "${licence}")
string(REPLACE "\n " "\n" licence "${licence}")
string(SUBSTRING "${licence}" 1 -1 licence)
set(licence_file ${PROJECT_BINARY_DIR}/IPA_Font_License_Agreement_v1.0.txt)
file(WRITE ${licence_file}.new "${licence}")
file(COPY_FILE ${licence_file}.new ${licence_file} ONLY_IF_DIFFERENT)
file(REMOVE ${licence_file}.new)

install(FILES ${PROJECT_BINARY_DIR}/ipag.ttf ${licence_file} DESTINATION ${CMAKE_INSTALL_BINDIR})
