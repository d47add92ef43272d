# Writes the site's service worker (cmake -P): every file of the site folder but the worker itself, each with its
# SHA-256, and the build's name, a digest of them all, so that any change of any file names a new cache.
#
#   cmake -DMH_SITE=<build>/site -DMH_TEMPLATE=platform/web/site/sw.js -P platform/web/site_worker.cmake
file(GLOB names RELATIVE ${MH_SITE} ${MH_SITE}/*)
list(REMOVE_ITEM names sw.js)
list(SORT names)
set(files "")
set(all "")
foreach(name IN LISTS names)
  if(IS_DIRECTORY ${MH_SITE}/${name})
    continue()
  endif()
  file(SHA256 ${MH_SITE}/${name} digest)
  string(APPEND files "\n  '${name}': '${digest}',")
  string(APPEND all "${name} ${digest}\n")
endforeach()
string(APPEND files "\n")
string(SHA256 build "${all}")
string(SUBSTRING ${build} 0 16 build)
file(READ ${MH_TEMPLATE} worker)
# The worker's whole-line comments but its first line's stay in its source.
string(REGEX REPLACE "\n[ \t]*//[^\n]*" "" worker "${worker}")
string(REPLACE "{ @MH_SITE_FILES@ }" "{${files}}" worker "${worker}")
string(REPLACE "@MH_SITE_BUILD@" "${build}" worker "${worker}")
file(WRITE ${MH_SITE}/sw.js.new "${worker}")
file(COPY_FILE ${MH_SITE}/sw.js.new ${MH_SITE}/sw.js ONLY_IF_DIFFERENT)
file(REMOVE ${MH_SITE}/sw.js.new)
