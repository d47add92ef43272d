# Cross-compiling for 64-bit Windows with mingw-w64 (Debian's g++-mingw-w64-x86-64-posix). The test programs run
# under wine through tests/windows/wine-run.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MH_MINGW_PREFIX x86_64-w64-mingw32)
# The POSIX thread model's compiler where it is installed under its own name, else the default one.
find_program(MH_MINGW_CXX NAMES ${MH_MINGW_PREFIX}-g++-posix ${MH_MINGW_PREFIX}-g++ REQUIRED)
find_program(MH_MINGW_CC NAMES ${MH_MINGW_PREFIX}-gcc-posix ${MH_MINGW_PREFIX}-gcc REQUIRED)
set(CMAKE_CXX_COMPILER ${MH_MINGW_CXX})
set(CMAKE_C_COMPILER ${MH_MINGW_CC})
set(CMAKE_RC_COMPILER ${MH_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MH_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/windows/wine-run)
