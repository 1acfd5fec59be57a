# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) once the package's files are staged:
# writes the Debian package's copyright file, in the machine-readable format,
# from LICENSE, so that the licence text has one source. Expat is that
# format's name for the MIT licence. Needs CPACK_VALIKKO_LICENSE (LICENSE's
# path) and CPACK_VALIKKO_COPYRIGHT (the file's path under the prefix).

file(READ "${CPACK_VALIKKO_LICENSE}" licence)
if(NOT licence MATCHES "(^|\n)Copyright \\(c\\) ([^\n]+)\n")
  message(FATAL_ERROR "${CPACK_VALIKKO_LICENSE} has no line \"Copyright (c) YEAR HOLDERS\"")
endif()
set(holders "${CMAKE_MATCH_2}")

# The licence's own text is all that follows the copyright line. In the
# copyright file every line of it is indented by a blank, an empty one
# written as a full stop.
string(FIND "${licence}" "${CMAKE_MATCH_0}" at)
string(LENGTH "${CMAKE_MATCH_0}" length)
math(EXPR at "${at} + ${length}")
string(SUBSTRING "${licence}" ${at} -1 terms)
string(STRIP "${terms}" terms)
string(REGEX REPLACE "\n[ \t]*\n" "\n.\n" terms "${terms}")
string(REGEX REPLACE "\n[ \t]*\n" "\n.\n" terms "${terms}")  # runs of empty lines
string(REPLACE "\n" "\n " terms "${terms}")

set(staged "${CPACK_TOPLEVEL_DIRECTORY}/copyright")
file(WRITE "${staged}"
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${CPACK_PACKAGE_NAME}

Files: *
Copyright: ${holders}
License: Expat
 ${terms}
")
get_filename_component(directory
  "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_VALIKKO_COPYRIGHT}" DIRECTORY)
file(COPY "${staged}" DESTINATION "${directory}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
