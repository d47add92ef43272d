# The Windows program over the console functions of KERNEL32, its unit tests run under wine, and its zip package.
# Included by the top-level CMakeLists.txt when cross-compiling for Windows (cmake/mingw-w64.cmake).

# mingw's own printf family: the Microsoft C run-time's %g writes three exponent digits.
target_compile_definitions(mh_core PRIVATE __USE_MINGW_ANSI_STDIO=1)
target_compile_definitions(mh_platform_common PRIVATE __USE_MINGW_ANSI_STDIO=1)

# The console primitives on the Windows console.
file(GLOB MH_PLATFORM_WINDOWS CONFIGURE_DEPENDS platform/windows/*.cpp)
add_library(mh_platform_windows STATIC ${MH_PLATFORM_WINDOWS})
target_link_libraries(mh_platform_windows PUBLIC mh_platform_common)
add_custom_target(mh_windows_includes ALL
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR} -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/check-windows-includes.cmake
  COMMENT "Checking that no file of platform/windows includes both platform.h and a Windows header")
add_dependencies(mh_platform_windows mh_windows_includes)

# Linked statically: the program imports KERNEL32 and the C run-time (msvcrt.dll) only.
set(MH_WINDOWS_STATIC -static -static-libgcc -static-libstdc++)

# The program's icon (scripts/make-icons ico: 16, 32, 48 and 256 px) and version information, compiled by windres.
enable_language(RC)
find_package(Python3 COMPONENTS Interpreter REQUIRED)
set(MH_ICON_ICO ${CMAKE_BINARY_DIR}/mammoth-hunt.ico)
add_custom_command(OUTPUT ${MH_ICON_ICO}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/scripts/make-icons ico ${MH_ICON_ICO}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/scripts/make-icons VERBATIM)
configure_file(platform/windows/mammoth-hunt.rc.in ${CMAKE_BINARY_DIR}/mammoth-hunt.rc @ONLY)
set_source_files_properties(${CMAKE_BINARY_DIR}/mammoth-hunt.rc PROPERTIES OBJECT_DEPENDS ${MH_ICON_ICO})

add_executable(mammoth-hunt main.cpp $<TARGET_OBJECTS:mh_core> ${CMAKE_BINARY_DIR}/mammoth-hunt.rc)
target_include_directories(mammoth-hunt PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(mammoth-hunt PRIVATE mh_platform_windows)
target_link_options(mammoth-hunt PRIVATE ${MH_WINDOWS_STATIC})

if(MH_TESTS)
  enable_testing()
  # GoogleTest built for Windows from its sources (Debian's googletest package puts them here).
  set(MH_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources, built for the Windows tests")
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${MH_GTEST_SOURCE} googletest EXCLUDE_FROM_ALL)
  if(NOT TARGET GTest::gtest)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()

  include(cmake/add-gtest.cmake)
  include(cmake/screens-header.cmake)
  set(MH_GTEST_LIBRARIES GTest::gtest GTest::gtest_main)
  set(MH_GTEST_LINK_OPTIONS ${MH_WINDOWS_STATIC})

  # Console services and game over the in-memory console, the same sources as on POSIX.
  file(GLOB MH_UNIT_TESTS CONFIGURE_DEPENDS tests/unit/*.cpp)
  mh_add_gtest(unit_tests SOURCES ${MH_UNIT_TESTS} $<TARGET_OBJECTS:mh_core> LIBRARIES mh_platform_memory
    DEFINITIONS __USE_MINGW_ANSI_STDIO=1)
  mh_screens_header(unit_tests)

  # What no operating system enters: the VT terminal on its own, code page 437, the virtual keys.
  file(GLOB MH_TERMINAL_TESTS CONFIGURE_DEPENDS tests/terminal/*.cpp)
  mh_add_gtest(terminal_tests SOURCES ${MH_TERMINAL_TESTS} LIBRARIES mh_platform_terminal)

  # The Windows console layer's control handler and its hand-over to the main thread.
  file(GLOB MH_WINDOWS_TESTS CONFIGURE_DEPENDS tests/windows/*_test.cpp)
  mh_add_gtest(windows_tests SOURCES ${MH_WINDOWS_TESTS} LIBRARIES mh_platform_windows)

  # Whole games on a console of the tests' own behind the KERNEL32 seam, each console function failing in turn.
  # Its own main runs a scripted game in a child process, so GoogleTest's main is not linked in.
  mh_add_gtest(windows_fault_tests SOURCES tests/windows/kernel32_faults.cpp $<TARGET_OBJECTS:mh_core>
    LIBRARIES mh_platform_windows DEFINITIONS __USE_MINGW_ANSI_STDIO=1 MH_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")

  # Writes key records into another program's console and reads it back, for the end-to-end tests.
  add_executable(console-probe tests/windows/console_probe.cpp)
  target_link_options(console-probe PRIVATE ${MH_WINDOWS_STATIC})

  set_tests_properties(unit_tests terminal_tests windows_tests windows_fault_tests PROPERTIES
    ENVIRONMENT "MH_WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix" TIMEOUT 600)

  # The program under wine in a real terminal (tmux), and redirected whole games compared with the POSIX build's.
  set(MH_POSIX_BINARY ${CMAKE_CURRENT_SOURCE_DIR}/build/mammoth-hunt CACHE FILEPATH
    "The POSIX build's program, which the redirected runs of the Windows program are compared with")
  add_test(NAME windows_e2e COMMAND ${Python3_EXECUTABLE} -m unittest discover -s ${CMAKE_CURRENT_SOURCE_DIR}/tests/windows -p "test_*.py" -v)
  set_tests_properties(windows_e2e PROPERTIES
    ENVIRONMENT "MH_WINDOWS_BUILD=${CMAKE_BINARY_DIR};MH_POSIX_BINARY=${MH_POSIX_BINARY}" TIMEOUT 900)
endif()

# The floors that bench/wine_compare.py measures wine's own cost with: one prompt shown and one line read (the same
# C program as the POSIX floor), and one key echoed on the console.
add_executable(floor_prompt bench/floor_prompt.c)
add_executable(floor_echo bench/wine_floor_echo.c)
target_link_options(floor_prompt PRIVATE ${MH_WINDOWS_STATIC})
target_link_options(floor_echo PRIVATE ${MH_WINDOWS_STATIC})

# The zip: the program, a short text README and the licence, both with CR LF line ends as Windows' editors expect.
install(TARGETS mammoth-hunt RUNTIME DESTINATION .)
configure_file(platform/windows/README.txt ${CMAKE_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(LICENSE ${CMAKE_BINARY_DIR}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_BINARY_DIR}/README.txt ${CMAKE_BINARY_DIR}/LICENSE.txt DESTINATION .)
set(CPACK_PACKAGE_NAME mammoth-hunt)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "${MH_VENDOR}")
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME mammoth-hunt-${PROJECT_VERSION}-windows-x86_64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
include(CPack)
