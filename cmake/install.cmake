# What `make install` (cmake --install) puts under the prefix:
#   bin/valikko                              the program with the demo application
#   lib/libvalikko.a, lib/libmjonot.a        the engine and the string library
#   include/valikko/valikko.h, mjonot.h      the application interface
#   lib/cmake/valikko/                       the CMake package (valikko::engine, valikko::mjonot)
#   lib/pkgconfig/valikko.pc                 the pkg-config file
#   share/man/man1/valikko.1.gz              the manual page
#   share/doc/valikko/                       the licence, the script reference, the demo script, examples
#   share/vim/vimfiles/, share/nano/         the editors' syntax files for *.mnu
# Every path is relative to the prefix, so the same rules serve --prefix,
# DESTDIR and the Debian package.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VALIKKO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/valikko)
set(VALIKKO_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/valikko)

# What the engine needs from the system: ncurses' libtinfo, when the engine
# was built with it. The libraries are static only, so an application links
# it too, and each way of building one says where it comes from:
# - the CMake package finds it on the application's system (valikko::tinfo,
#   which the exported engine names);
# - the pkg-config file requires ncurses' own tinfo.pc, or else names
#   -ltinfo; in Requires:/Libs:, not the .private fields, which a plain
#   `pkg-config --libs` leaves out;
# - the Debian package depends on the package that holds the library
#   (VALIKKO_TINFO_PACKAGE, see package.cmake).
set(VALIKKO_CONFIG_TINFO FALSE)
set(VALIKKO_PC_REQUIRES "")
set(VALIKKO_PC_LIBS "")
if(VALIKKO_TINFO_LINKS)
  set(VALIKKO_CONFIG_TINFO TRUE)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(VALIKKO_TINFO_PC QUIET tinfo)
  endif()
  if(VALIKKO_TINFO_PC_FOUND)
    set(VALIKKO_PC_REQUIRES "tinfo")
  else()
    set(VALIKKO_PC_LIBS "-ltinfo")
  endif()
  # The archive's owner as dpkg knows it (libncurses-dev; libtinfo-dev on
  # older releases), by its real path: /lib is /usr/lib's alias.
  file(REAL_PATH "${VALIKKO_TINFO_ARCHIVE}" tinfo_archive)
  execute_process(COMMAND dpkg-query -S "${tinfo_archive}" OUTPUT_VARIABLE tinfo_owner
                  RESULT_VARIABLE tinfo_owner_status ERROR_QUIET)
  set(tinfo_package libncurses-dev)
  if(tinfo_owner_status EQUAL 0 AND tinfo_owner MATCHES "^([^:, ]+)")
    set(tinfo_package "${CMAKE_MATCH_1}")
  endif()
  set(VALIKKO_TINFO_PACKAGE "${tinfo_package}" CACHE STRING
      "The Debian package that holds the libtinfo an application links with the engine")
endif()

install(TARGETS valikko RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# An application includes <valikko/valikko.h>; include/valikko is on the path
# too, so code written inside this tree ("valikko.h", "mjonot.h") builds as is.
install(TARGETS valikko_engine mjonot EXPORT valikkoTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} ${VALIKKO_INCLUDE_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/valikko/valikko.h ${PROJECT_SOURCE_DIR}/mjonot/mjonot.h
        DESTINATION ${VALIKKO_INCLUDE_DIR})

install(EXPORT valikkoTargets NAMESPACE valikko:: DESTINATION ${VALIKKO_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/valikkoConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/valikkoConfig.cmake
                              INSTALL_DESTINATION ${VALIKKO_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/valikkoConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/valikkoConfig.cmake ${PROJECT_BINARY_DIR}/valikkoConfigVersion.cmake
        DESTINATION ${VALIKKO_CMAKE_DIR})

# The pkg-config file names the prefix, which is known only when installing
# (cmake --install --prefix, the package's /usr), so it is written then.
install(CODE "
  set(VALIKKO_PC_TEMPLATE \"${CMAKE_CURRENT_LIST_DIR}/valikko.pc.in\")
  set(VALIKKO_PC_WORK_DIR \"${PROJECT_BINARY_DIR}/pkgconfig\")
  set(VALIKKO_PC_DESTINATION \"${CMAKE_INSTALL_LIBDIR}/pkgconfig\")
  set(VALIKKO_PC_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(VALIKKO_PC_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(VALIKKO_PC_VERSION \"${PROJECT_VERSION}\")
  set(VALIKKO_PC_REQUIRES \"${VALIKKO_PC_REQUIRES}\")
  set(VALIKKO_PC_LIBS \"${VALIKKO_PC_LIBS}\")
  include(\"${CMAKE_CURRENT_LIST_DIR}/install_pkgconfig.cmake\")
")

# Manual pages (docs/NAME.SECTION), compressed as Debian wants them; man and
# mandoc read them so on any system.
file(GLOB VALIKKO_MAN_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.[1-9])
if(VALIKKO_MAN_PAGES)
  find_program(VALIKKO_GZIP gzip REQUIRED)
endif()
foreach(page IN LISTS VALIKKO_MAN_PAGES)
  get_filename_component(name ${page} NAME)
  string(REGEX REPLACE ".*\\." "" section ${name})
  set(packed ${PROJECT_BINARY_DIR}/man/${name}.gz)
  add_custom_command(OUTPUT ${packed}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
                     COMMAND ${VALIKKO_GZIP} -9 -n -c ${page} > ${packed}
                     DEPENDS ${page} VERBATIM)
  list(APPEND VALIKKO_PACKED_MAN_PAGES ${packed})
  install(FILES ${packed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
if(VALIKKO_PACKED_MAN_PAGES)
  add_custom_target(valikko_man_pages ALL DEPENDS ${VALIKKO_PACKED_MAN_PAGES})
endif()

# Documentation: the licence, the script reference, the demo script (the
# installed program carries the demo application, so `valikko valikko.mnu`
# runs it there), the example scripts and the example application.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/docs/script-language.md
              ${PROJECT_SOURCE_DIR}/demo/valikko.mnu
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
file(GLOB VALIKKO_EXAMPLE_SCRIPTS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/*.mnu)
install(FILES ${VALIKKO_EXAMPLE_SCRIPTS} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
file(GLOB VALIKKO_EXAMPLE_APP CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/examples/app/CMakeLists.txt
     ${PROJECT_SOURCE_DIR}/examples/app/*.cpp
     ${PROJECT_SOURCE_DIR}/examples/app/*.mnu
     ${PROJECT_SOURCE_DIR}/examples/app/README.md)
install(FILES ${VALIKKO_EXAMPLE_APP} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/app)

# Syntax files for *.mnu where Debian's editors look without being told:
# vim's runtimepath holds share/vim/vimfiles, nano's nanorc includes
# share/nano/*.nanorc.
set(VALIKKO_EDITORS ${PROJECT_SOURCE_DIR}/docs/editors)
install(FILES ${VALIKKO_EDITORS}/vim/syntax/valikko.vim
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/vim/vimfiles/syntax)
install(FILES ${VALIKKO_EDITORS}/vim/ftdetect/valikko.vim
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/vim/vimfiles/ftdetect)
install(FILES ${VALIKKO_EDITORS}/nano/valikko.nanorc DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/nano)
