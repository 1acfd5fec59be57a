# Removes what an install put in place, from its list of installed files
# (install_manifest.txt, which cmake --install writes in the build directory):
#   [DESTDIR=...] cmake -DMANIFEST=build/install_manifest.txt -P cmake/uninstall.cmake
# The list names the files without DESTDIR: give the same DESTDIR as the
# install had.
# Every listed file goes, then every directory of this project's own
# (include/valikko, lib/cmake/valikko, share/doc/valikko and its examples/
# and examples/app/) that is left empty. Shared directories such as bin/ or share/man/man1/ stay.
# The list itself is removed when everything on it is gone.
if(NOT MANIFEST)
  message(FATAL_ERROR "usage: cmake -DMANIFEST=<list of installed files> -P uninstall.cmake")
endif()
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "nothing to uninstall: ${MANIFEST} does not exist")
endif()

set(OWN_DIRECTORY "/(include/valikko|cmake/valikko|doc/valikko(/examples(/app)?)?)$")

function(remove_own_empty_directories dir)
  while(dir MATCHES "${OWN_DIRECTORY}" AND IS_DIRECTORY "${dir}")
    file(GLOB left LIST_DIRECTORIES true "${dir}/*")  # hidden files too
    if(left)
      return()
    endif()
    message(STATUS "Removing: ${dir}/")
    file(REMOVE_RECURSE "${dir}")  # empty: removes the directory alone
    get_filename_component(dir "${dir}" DIRECTORY)
  endwhile()
endfunction()

file(STRINGS "${MANIFEST}" installed)
set(removed 0)
set(failed "")
foreach(listed IN LISTS installed)
  set(file "$ENV{DESTDIR}${listed}")
  if(EXISTS "${file}" OR IS_SYMLINK "${file}")
    message(STATUS "Removing: ${file}")
    file(REMOVE "${file}")
    if(EXISTS "${file}" OR IS_SYMLINK "${file}")
      list(APPEND failed "${file}")
    else()
      math(EXPR removed "${removed} + 1")
    endif()
  else()
    message(STATUS "Not there any more: ${file}")
  endif()
  get_filename_component(dir "${file}" DIRECTORY)
  remove_own_empty_directories("${dir}")
endforeach()

if(failed)
  list(JOIN failed "\n  " failed)
  message(FATAL_ERROR "could not remove:\n  ${failed}")
endif()
# A list none of whose files exists was most likely installed with another
# DESTDIR: keep it, and say so.
list(LENGTH installed listed_count)
if(listed_count GREATER 0 AND removed EQUAL 0)
  message(FATAL_ERROR "none of the files in ${MANIFEST} exists under DESTDIR '$ENV{DESTDIR}'; "
                      "give the DESTDIR the install had")
endif()
file(REMOVE "${MANIFEST}")
