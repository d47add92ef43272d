# The game's screens as the tests expect them (tests/screens.json) and the winning answers (tests/scenarios.json), as
# a C++ header for the unit tests.
#   include(cmake/screens-header.cmake), then mh_screens_header(<test target>).
# The header holds each list of the file as an array of std::string_view in namespace screens_data, named in
# capitals (the screen "hunt not close" is HUNT_NOT_CLOSE), each text as one std::string_view, and the winning
# answers of the scenario list as WINNING_ANSWERS.

# A JSON string as a C++ string literal.
function(mh_cxx_literal text out)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

# One declaration: the member of the JSON object at the path, a text or a list of texts.
function(mh_declare json name out)
  string(JSON type TYPE "${json}" ${ARGN})
  if(type STREQUAL "STRING")
    string(JSON text GET "${json}" ${ARGN})
    mh_cxx_literal("${text}" literal)
    set(${out} "inline constexpr std::string_view ${name} = ${literal};\n" PARENT_SCOPE)
    return()
  endif()
  string(JSON count LENGTH "${json}" ${ARGN})
  math(EXPR last "${count} - 1")
  set(items "")
  foreach(index RANGE ${last})
    string(JSON text GET "${json}" ${ARGN} ${index})
    mh_cxx_literal("${text}" literal)
    list(APPEND items "${literal}")
  endforeach()
  list(JOIN items ", " joined)
  set(${out} "inline constexpr std::string_view ${name}[] = {${joined}};\n" PARENT_SCOPE)
endfunction()

# A member's name of the file as the header names it.
function(mh_constant_name key out)
  string(TOUPPER "${key}" name)
  string(REPLACE " " "_" name "${name}")
  set(${out} "${name}" PARENT_SCOPE)
endfunction()

# The winning answers: those of the scenario that the scenario list names for them, but the last.
function(mh_winning_answers scenarios out)
  file(READ "${scenarios}" json)
  string(JSON game GET "${json}" "winning answers")
  string(JSON count LENGTH "${json}" scenarios)
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    string(JSON name GET "${json}" scenarios ${index} name)
    if(name STREQUAL game)
      set(found ${index})
    endif()
  endforeach()
  string(JSON count LENGTH "${json}" scenarios ${found} steps)
  math(EXPR last "${count} - 2")
  set(answers "")
  foreach(step RANGE ${last})
    string(JSON answer ERROR_VARIABLE none GET "${json}" scenarios ${found} steps ${step} answer)
    if(NOT none)
      mh_cxx_literal("${answer}" literal)
      list(APPEND answers "${literal}")
    endif()
  endforeach()
  list(JOIN answers ", " joined)
  set(${out} "inline constexpr std::string_view WINNING_ANSWERS[] = {${joined}};\n" PARENT_SCOPE)
endfunction()

function(mh_write_screens_header screens scenarios header)
  file(READ "${screens}" json)
  set(body "")
  foreach(key "prompt" "items" "nothing held")
    mh_constant_name("${key}" name)
    mh_declare("${json}" ${name} declaration "${key}")
    string(APPEND body "${declaration}")
  endforeach()
  mh_winning_answers("${scenarios}" declaration)
  string(APPEND body "${declaration}")
  string(JSON count LENGTH "${json}" screens)
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    string(JSON key MEMBER "${json}" screens ${index})
    mh_constant_name("${key}" name)
    mh_declare("${json}" ${name} declaration screens "${key}")
    string(APPEND body "${declaration}")
  endforeach()
  file(WRITE "${header}.new"
    "// Made by the build from tests/screens.json and tests/scenarios.json: the game's screens as the tests expect\n"
    "// them, and the winning answers.\n"
    "#pragma once\n\n#include <string_view>\n\nnamespace screens_data {\n\n${body}\n}  // namespace screens_data\n")
  file(COPY_FILE "${header}.new" "${header}" ONLY_IF_DIFFERENT)
  file(REMOVE "${header}.new")
endfunction()

# The header made for the target's sources (as "screens_data.h") when the build is configured, so that it is there
# for tools that only configure (clang-tidy's compile commands); a change of either file configures the build again.
function(mh_screens_header target)
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/screens_data)
  set(screens ${PROJECT_SOURCE_DIR}/tests/screens.json)
  set(scenarios ${PROJECT_SOURCE_DIR}/tests/scenarios.json)
  file(MAKE_DIRECTORY ${folder})
  mh_write_screens_header(${screens} ${scenarios} ${folder}/screens_data.h)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${screens} ${scenarios})
  target_include_directories(${target} PRIVATE ${folder})
endfunction()
