# mh_add_gtest(): one GoogleTest program of the native or the Windows build, registered with CTest.
#   mh_add_gtest(NAME SOURCES file... [LIBRARIES target...] [DEFINITIONS definition...])
# The build that includes this file says once what every test program links besides its own libraries
# (MH_GTEST_LIBRARIES: GoogleTest and what it needs) and with which options (MH_GTEST_LINK_OPTIONS).
function(mh_add_gtest name)
  cmake_parse_arguments(PARSE_ARGV 1 MH "" "" "SOURCES;LIBRARIES;DEFINITIONS")
  add_executable(${name} ${MH_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  if(MH_DEFINITIONS)
    target_compile_definitions(${name} PRIVATE ${MH_DEFINITIONS})
  endif()
  target_link_libraries(${name} PRIVATE ${MH_LIBRARIES} ${MH_GTEST_LIBRARIES})
  if(MH_GTEST_LINK_OPTIONS)
    target_link_options(${name} PRIVATE ${MH_GTEST_LINK_OPTIONS})
  endif()
  add_test(NAME ${name} COMMAND ${name})
endfunction()
