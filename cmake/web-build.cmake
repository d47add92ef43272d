# The browser build (emcmake cmake): the game, its console run-time and the VT terminal compiled to WebAssembly with
# the browser console, and the static site around them in <build>/site: the page, the program's .js and .wasm, and
# the terminal emulator (xterm.js, from node_modules after `npm ci`) with its stylesheet, and the licences: the game's
# as LICENSE.txt beside index.html, xterm.js's as xterm.js.LICENSE.txt beside its file.
set(MH_WEB_DIR ${CMAKE_CURRENT_SOURCE_DIR}/platform/web)
set(MH_XTERM_DIR ${CMAKE_CURRENT_SOURCE_DIR}/node_modules/@xterm/xterm)
if(NOT EXISTS ${MH_XTERM_DIR}/lib/xterm.js)
  message(FATAL_ERROR "xterm.js is missing: run `npm ci` in the project's root first")
endif()

# The standard library here lacks std::bit_cast; every file of this build sees the shim.
add_compile_options(-include ${MH_WEB_DIR}/bit_cast_shim.h)
# The objects are LLVM bitcode, optimised for size (-Os, after the build type's -O3) and linked as one (-flto): the
# link inlines and drops across files, which -O3 objects linked apart cannot.
add_compile_options(-Os -flto)

file(GLOB MH_WEB_COMMON CONFIGURE_DEPENDS platform/*.cpp)
file(GLOB MH_WEB_TERMINAL CONFIGURE_DEPENDS platform/terminal/*.cpp)
file(GLOB MH_WEB_CONSOLE CONFIGURE_DEPENDS platform/web/*.cpp)
file(GLOB MH_WEB_CORE CONFIGURE_DEPENDS console/*.cpp runtime/*.cpp game/*.cpp)
add_executable(mammoth-hunt main.cpp ${MH_WEB_CORE} ${MH_WEB_CONSOLE} ${MH_WEB_TERMINAL} ${MH_WEB_COMMON})
target_include_directories(mammoth-hunt PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
set_target_properties(mammoth-hunt PROPERTIES SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/program
  LINK_DEPENDS ${MH_WEB_DIR}/web_library.js)
# The program blocks in wait_for_input and beep: ASYNCIFY suspends it there (only those two imports), so that it
# runs on the page's thread and needs no worker and no cross-origin isolation. Nothing of a file system, no exit of
# the run-time (the page keeps the last screen), and nothing the program does not call.
# ASYNCIFY instruments every function that makes an indirect call, as one that might suspend. Of those, only the line
# editor's key table leads to a wait or the tone; the others (the allocator's new-handler, the C++ run-time's type
# checks, the dynCall trampolines, the console's Ctrl+C handler, number formatting) never do, so they and their
# callers are left alone. -sASYNCIFY_ADVISE lists what is instrumented and why: input_prompt and its key handlers,
# console_write (a BEL sounds the tone) and its callers, and main.
# The link is -Oz with emscripten's small allocator, and the glue reads only the hooks the page sets on Module.
set(MH_ASYNCIFY_REMOVE "operator.new*" "__cxxabiv1::*" "dynCall_*" "platform::peek_console_input*"
  "print_number*")
list(JOIN MH_ASYNCIFY_REMOVE "\",\"" MH_ASYNCIFY_REMOVE)
target_link_options(mammoth-hunt PRIVATE
  -sASYNCIFY -sASYNCIFY_IMPORTS=[web_library_wait,web_library_beep] "-sASYNCIFY_REMOVE=[\"${MH_ASYNCIFY_REMOVE}\"]"
  -sENVIRONMENT=web -sFILESYSTEM=0 -sEXIT_RUNTIME=0 -sALLOW_MEMORY_GROWTH=1
  -sEXPORTED_FUNCTIONS=[_main,_web_console_key,_web_console_text] -sDYNAMIC_EXECUTION=0
  -Oz -flto -sMALLOC=emmalloc -sINCOMING_MODULE_JS_API=[instantiateWasm,onRuntimeInitialized,print,printErr]
  -sTEXTDECODER=2
  --js-library ${MH_WEB_DIR}/web_library.js)

# Debian's emscripten runs its JavaScript optimiser at -O2 and above with Debian's own Node.js modules (acorn), which
# Node.js finds only through NODE_PATH: the link sets it, so that any build of this folder works as it is.
if(EXISTS /usr/share/nodejs/acorn)
  set(MH_NODE_PATH /usr/share/nodejs)
  if(DEFINED ENV{NODE_PATH})
    string(APPEND MH_NODE_PATH ":$ENV{NODE_PATH}")
  endif()
  set_property(TARGET mammoth-hunt PROPERTY RULE_LAUNCH_LINK "${CMAKE_COMMAND} -E env NODE_PATH=${MH_NODE_PATH}")
endif()

# The page's own scripts are made in <build>/page: loader.js, run first from the page's head, page.js, the others in
# the order they must run, and start.js, run once xterm.js has (site_script.cmake, which leaves out their whole-line
# comments). They, the program's glue and the stylesheets go into index.html itself, the scripts' hashes into its
# policy (site_page.py): one response in place of seven. xterm.js stays a file, without its pointer to a source map
# that is not shipped; the .wasm is copied beside it. The icons (the manifest's, one of them maskable, and the home screen icon of iPhones) are drawn
# by the same script as the desktop icons; the service worker, written last, lists every file of the site with its
# digest.
find_program(MH_PYTHON python3 REQUIRED)
set(MH_SITE_SCRIPTS keys.js fit.js text_input.js reader.js page.js)
list(TRANSFORM MH_SITE_SCRIPTS PREPEND ${MH_WEB_DIR}/site/)
list(JOIN MH_SITE_SCRIPTS "," MH_SITE_SCRIPTS)
set(MH_PAGE_DIR ${CMAKE_BINARY_DIR}/page)
add_custom_target(site ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${MH_PAGE_DIR} ${CMAKE_BINARY_DIR}/site
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${MH_WEB_DIR}/site/page.css ${MH_XTERM_DIR}/css/xterm.css
          ${CMAKE_BINARY_DIR}/program/mammoth-hunt.js ${MH_PAGE_DIR}/
  COMMAND ${CMAKE_COMMAND} -DMH_OUTPUT=${MH_PAGE_DIR}/loader.js -DMH_SOURCES=${MH_WEB_DIR}/site/loader.js
          -P ${MH_WEB_DIR}/site_script.cmake
  COMMAND ${CMAKE_COMMAND} -DMH_OUTPUT=${MH_PAGE_DIR}/page.js "-DMH_SOURCES=${MH_SITE_SCRIPTS}"
          -P ${MH_WEB_DIR}/site_script.cmake
  COMMAND ${CMAKE_COMMAND} -DMH_OUTPUT=${MH_PAGE_DIR}/start.js -DMH_SOURCES=${MH_WEB_DIR}/site/start.js
          -P ${MH_WEB_DIR}/site_script.cmake
  COMMAND ${MH_PYTHON} ${MH_WEB_DIR}/site_page.py ${MH_WEB_DIR}/site/index.html ${MH_PAGE_DIR}/index.html
          ${MH_PAGE_DIR} xterm.css page.css loader.js page.js mammoth-hunt.js start.js
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${MH_PAGE_DIR}/index.html ${MH_WEB_DIR}/site/manifest.webmanifest
          ${CMAKE_BINARY_DIR}/program/mammoth-hunt.wasm ${CMAKE_BINARY_DIR}/site/
  COMMAND ${CMAKE_COMMAND} -DMH_SOURCE=${MH_XTERM_DIR}/lib/xterm.js -DMH_OUTPUT=${CMAKE_BINARY_DIR}/site/xterm.js
          -P ${MH_WEB_DIR}/site_vendor.cmake
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/site/LICENSE.txt
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${MH_XTERM_DIR}/LICENSE ${CMAKE_BINARY_DIR}/site/xterm.js.LICENSE.txt
  COMMAND ${MH_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/scripts/make-icons png 192 ${CMAKE_BINARY_DIR}/site/icon-192.png
  COMMAND ${MH_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/scripts/make-icons png 512 ${CMAKE_BINARY_DIR}/site/icon-512.png
  COMMAND ${MH_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/scripts/make-icons maskable 512
          ${CMAKE_BINARY_DIR}/site/icon-maskable-512.png
  COMMAND ${MH_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/scripts/make-icons png 180
          ${CMAKE_BINARY_DIR}/site/apple-touch-icon.png
  COMMAND ${CMAKE_COMMAND} -DMH_SITE=${CMAKE_BINARY_DIR}/site -DMH_TEMPLATE=${MH_WEB_DIR}/site/sw.js
          -P ${MH_WEB_DIR}/site_worker.cmake
  DEPENDS mammoth-hunt
  COMMENT "Assembling the site in ${CMAKE_BINARY_DIR}/site")

# The browser tests (node's test runner driving headless chromium, Firefox and WebKit), run by
# `ctest --test-dir <build>`.
find_program(MH_NODE node REQUIRED)
enable_testing()
add_test(NAME web_tests COMMAND ${MH_NODE} --test --test-concurrency=2 ${CMAKE_CURRENT_SOURCE_DIR}/tests/web/)
set_tests_properties(web_tests PROPERTIES TIMEOUT 600
  ENVIRONMENT "MH_SITE=${CMAKE_BINARY_DIR}/site;MH_WEB_OUTPUT=${CMAKE_BINARY_DIR}/test-output")
# A whole game in Firefox with the screen reader Orca running, its speech read from speech-dispatcher's log.
add_test(NAME web_orca_speech COMMAND ${MH_NODE} --test ${CMAKE_CURRENT_SOURCE_DIR}/tests/web/orca_speech.mjs)
set_tests_properties(web_orca_speech PROPERTIES TIMEOUT 180
  ENVIRONMENT "MH_SITE=${CMAKE_BINARY_DIR}/site;MH_WEB_OUTPUT=${CMAKE_BINARY_DIR}/test-output")
