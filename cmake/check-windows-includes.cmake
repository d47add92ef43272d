# Fails when a file of platform/windows includes both platform/platform.h and a Windows header: windows.h defines
# VK_*, *_PRESSED, ENHANCED_KEY and CTRL_*_EVENT as macros, which would replace platform.h's constants of the same
# names. The Windows headers belong behind the KERNEL32 seam (kernel32_calls.h, included by kernel32.cpp and tests);
# kernel32.h, which the rest of the layer includes, has neither.
# Run as: cmake -DSOURCE_DIR=<project root> -P cmake/check-windows-includes.cmake
# The Windows console layer and its tests.
file(GLOB SOURCES "${SOURCE_DIR}/platform/windows/*.h" "${SOURCE_DIR}/platform/windows/*.cpp"
     "${SOURCE_DIR}/tests/windows/*.h" "${SOURCE_DIR}/tests/windows/*.cpp")
set(FAULTS "")
foreach(source IN LISTS SOURCES)
  file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include")
  set(platform_header FALSE)
  set(windows_header FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "\"platform/platform.h\"")
      set(platform_header TRUE)
    elseif(line MATCHES "\"platform/windows/kernel32_calls.h\"")
      # The seam brings windows.h with it.
      set(windows_header TRUE)
    elseif(line MATCHES "<([A-Za-z0-9_]+)\\.h>")
      # The C library's own headers are spelled <cstdio>; every other <name.h> here is one of the SDK's.
      set(windows_header TRUE)
    endif()
  endforeach()
  get_filename_component(file_name "${source}" NAME)
  if(file_name STREQUAL "kernel32.h" AND windows_header)
    string(APPEND FAULTS "  kernel32.h: includes a Windows header\n")
  endif()
  if(platform_header AND windows_header)
    file(RELATIVE_PATH name "${SOURCE_DIR}" "${source}")
    string(APPEND FAULTS "  ${name}: includes platform/platform.h and a Windows header\n")
  endif()
endforeach()
if(FAULTS)
  message(FATAL_ERROR "platform/windows keeps the Windows headers away from platform.h:\n${FAULTS}")
endif()
