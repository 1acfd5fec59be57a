# Writes valikko.pc for the prefix being installed to and installs it.
# Included by the install step with VALIKKO_PC_* set (see install.cmake).
# Each install writes its own copy, so installs to different prefixes (the
# tests, the package) may run at the same time.
set(VALIKKO_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
foreach(dir VALIKKO_PC_LIBDIR VALIKKO_PC_INCLUDEDIR)
  if(NOT IS_ABSOLUTE "${${dir}}")
    set(${dir} "\${prefix}/${${dir}}")
  endif()
endforeach()
# Fields and flags that are empty leave no trace in the file.
set(VALIKKO_PC_REQUIRES_FIELD "")
if(VALIKKO_PC_REQUIRES)
  set(VALIKKO_PC_REQUIRES_FIELD "Requires: ${VALIKKO_PC_REQUIRES}\n")
endif()
if(VALIKKO_PC_LIBS)
  set(VALIKKO_PC_LIBS " ${VALIKKO_PC_LIBS}")
endif()
string(RANDOM LENGTH 12 work_name)
set(work_file "${VALIKKO_PC_WORK_DIR}/valikko-${work_name}.pc")
configure_file("${VALIKKO_PC_TEMPLATE}" "${work_file}" @ONLY)
if(NOT IS_ABSOLUTE "${VALIKKO_PC_DESTINATION}")
  set(VALIKKO_PC_DESTINATION "${CMAKE_INSTALL_PREFIX}/${VALIKKO_PC_DESTINATION}")
endif()
file(INSTALL "${work_file}" DESTINATION "${VALIKKO_PC_DESTINATION}" TYPE FILE RENAME valikko.pc)
file(REMOVE "${work_file}")
