# `make package` (cpack -G DEB in the build directory) makes
# valikko_<version>_<arch>.deb from the install rules: one package with the
# program, its manual page and documentation, and the static libraries and
# headers an application builds against.
set(VALIKKO_MAINTAINER "valikko maintainers <valikko@example.invalid>"
    CACHE STRING "Maintainer field of the Debian package: Name <address>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME valikko)
set(CPACK_PACKAGE_CONTACT "${VALIKKO_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "menu-script interpreter for text terminals")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "valikko reads a menu script (a .mnu text file in code page 437) of menus,\n"
    "message sections and variables, shows a menu, waits for a key and follows\n"
    "the chosen item's action: sub-menus, embedded commands (cursor, colour,\n"
    "date, arithmetic, field editing, file lines, shell commands) or a named\n"
    "function of the application linked into the program.\n"
    "\n"
    "The package holds the program with its demo application, the manual page,\n"
    "the script reference and examples, and the engine and its string library\n"
    "mjonot as static libraries with headers, a CMake package and a pkg-config\n"
    "file, for applications that link the engine and supply their own functions.")
string(JOIN "" CPACK_DEBIAN_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "g++, cmake | pkg-config")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)  # the program; CMake never strips a static archive

# What an application needs to link the engine: the package that holds
# libtinfo (see install.cmake). The program linked with -static needs no
# shared library; a build that links it dynamically gets those dependencies
# from dpkg-shlibdeps, added to these.
if(VALIKKO_TINFO_LINKS AND VALIKKO_TINFO_PACKAGE)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${VALIKKO_TINFO_PACKAGE}")
endif()
get_target_property(VALIKKO_LINK_OPTIONS valikko LINK_OPTIONS)
if(NOT "-static" IN_LIST VALIKKO_LINK_OPTIONS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

# The copyright file Debian wants in every package's documentation, made from
# LICENSE when the package is built; `make install` installs LICENSE itself.
set(CPACK_VALIKKO_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_VALIKKO_COPYRIGHT "${CMAKE_INSTALL_DOCDIR}/copyright")
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/debian_copyright.cmake")

include(CPack)
