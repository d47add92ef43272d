# Run by CPack on its staging tree before it builds a package: gzips every installed manual page, as Debian wants.
file(GLOB_RECURSE MH_MANUAL_PAGES LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/man/man*/*.[0-9]")
foreach(page IN LISTS MH_MANUAL_PAGES)
  # -n leaves the name and time out of the header, so the same page always gives the same bytes.
  execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${page}")
  endif()
endforeach()
