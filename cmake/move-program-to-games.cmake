# Run by CPack on its staging tree before it builds a package: moves the program from bin/ to games/, where Debian
# puts games (/usr/games). `cmake --install` keeps bin/.
file(GLOB MH_STAGED_PROGRAMS LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/mammoth-hunt")
if(NOT MH_STAGED_PROGRAMS)
  message(FATAL_ERROR "no bin/mammoth-hunt in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
foreach(program IN LISTS MH_STAGED_PROGRAMS)
  get_filename_component(bin_directory "${program}" DIRECTORY)
  get_filename_component(prefix "${bin_directory}" DIRECTORY)
  file(MAKE_DIRECTORY "${prefix}/games")
  file(RENAME "${program}" "${prefix}/games/mammoth-hunt")
  # bin/ held only the program: the package has no empty folder left.
  file(GLOB left "${bin_directory}/*")
  if(NOT left)
    file(REMOVE_RECURSE "${bin_directory}")
  endif()
endforeach()
