# Run by CPack on the Debian package's staging tree before it builds the package: scripts/debian-docs adds the
# copyright file, the changelog and the lintian overrides. `cmake --install` installs none of these.
if(NOT CPACK_MH_PYTHON)
  message(FATAL_ERROR "the Debian package needs Python 3 (scripts/debian-docs and scripts/make-icons)")
endif()
file(GLOB programs LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/games/mammoth-hunt")
if(NOT programs)
  message(FATAL_ERROR "no games/mammoth-hunt in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
list(GET programs 0 program)
get_filename_component(prefix "${program}" DIRECTORY)
get_filename_component(prefix "${prefix}" DIRECTORY)
execute_process(COMMAND "${CPACK_MH_PYTHON}" "${CPACK_MH_SOURCE_DIR}/scripts/debian-docs" "${CPACK_MH_SOURCE_DIR}"
  "${prefix}" "${CPACK_DEBIAN_PACKAGE_MAINTAINER}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "scripts/debian-docs failed")
endif()
