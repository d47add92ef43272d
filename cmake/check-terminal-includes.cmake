# Fails when a file of platform/terminal includes anything but the C++ standard library's headers and the platform
# layer's own OS-free headers, so that the VT terminal builds for any console, a browser page included.
# Run as: cmake -DSOURCE_DIR=<project root> -P cmake/check-terminal-includes.cmake
set(ALLOWED_PROJECT_HEADERS "platform/platform.h" "platform/cp437.h" "platform/virtual_keys.h" "platform/text_mode.h")
set(ALLOWED_SYSTEM_HEADERS
  algorithm array atomic bit cassert cctype cerrno cfloat charconv chrono climits cmath compare concepts cstddef
  cstdint cstdio cstdlib cstring deque functional initializer_list iterator limits memory numeric optional span
  string string_view type_traits utility vector)

file(GLOB SOURCES "${SOURCE_DIR}/platform/terminal/*.h" "${SOURCE_DIR}/platform/terminal/*.cpp")
set(FAULTS "")
foreach(source IN LISTS SOURCES)
  file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    if(line MATCHES "<([^>]+)>")
      list(FIND ALLOWED_SYSTEM_HEADERS "${CMAKE_MATCH_1}" found)
    elseif(line MATCHES "\"([^\"]+)\"")
      set(header "${CMAKE_MATCH_1}")
      if(header MATCHES "^platform/terminal/")
        set(found 0)
      else()
        list(FIND ALLOWED_PROJECT_HEADERS "${header}" found)
      endif()
    else()
      set(found -1)
    endif()
    if(found EQUAL -1)
      file(RELATIVE_PATH name "${SOURCE_DIR}" "${source}")
      string(APPEND FAULTS "  ${name}: ${line}\n")
    endif()
  endforeach()
endforeach()
if(FAULTS)
  message(FATAL_ERROR "platform/terminal must not include operating-system or console headers:\n${FAULTS}")
endif()
