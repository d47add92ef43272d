# Writes one script of the site (cmake -P) from the page's sources, in the order given: each source's lines as they
# stand but for its whole-line comments, which stay in the sources. One file for the page's scripts is one request
# and one compressed stream in place of several.
#
#   cmake -DMH_OUTPUT=<build>/site/page.js -DMH_SOURCES=keys.js,fit.js,page.js -P platform/web/site_script.cmake
string(REPLACE "," ";" MH_SOURCES "${MH_SOURCES}")
get_filename_component(output_name ${MH_OUTPUT} NAME)
set(names "")
foreach(source IN LISTS MH_SOURCES)
  get_filename_component(name ${source} NAME)
  list(APPEND names ${name})
endforeach()
list(JOIN names ", " names)
set(script "// The page's ${output_name}, made by the build from ${names}: see those for the comments.")
foreach(source IN LISTS MH_SOURCES)
  file(READ ${source} text)
  string(REGEX REPLACE "\n[ \t]*//[^\n]*" "" text "\n${text}")
  string(APPEND script "${text}")
endforeach()
string(APPEND script "\n")
file(WRITE ${MH_OUTPUT}.new "${script}")
file(COPY_FILE ${MH_OUTPUT}.new ${MH_OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${MH_OUTPUT}.new)
