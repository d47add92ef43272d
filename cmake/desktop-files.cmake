# What desktops and software centres read, installed under the prefix: the desktop entry, the AppStream metadata and
# the icon (its SVG, and the hicolor PNG sizes drawn from it at build time by scripts/make-icons). The game itself
# needs no Python: without it the icons are left out, and the build says so.
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/data/mammoth-hunt.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/data/io.github.mammoth_hunt.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

find_package(Python3 COMPONENTS Interpreter)
if(NOT Python3_Interpreter_FOUND)
  message(WARNING "No Python 3: the icons (scripts/make-icons) are neither drawn nor installed")
  return()
endif()
set(MH_MAKE_ICONS ${CMAKE_CURRENT_SOURCE_DIR}/scripts/make-icons)
set(MH_ICON_SIZES 48 128 256 512)

set(MH_ICON_FILES)
foreach(size IN LISTS MH_ICON_SIZES)
  set(icon ${CMAKE_BINARY_DIR}/icons/${size}x${size}/mammoth-hunt.png)
  add_custom_command(OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
    COMMAND ${Python3_EXECUTABLE} ${MH_MAKE_ICONS} png ${size} ${icon}
    DEPENDS ${MH_MAKE_ICONS} VERBATIM)
  list(APPEND MH_ICON_FILES ${icon})
  install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
set(MH_ICON_SVG ${CMAKE_BINARY_DIR}/icons/scalable/mammoth-hunt.svg)
add_custom_command(OUTPUT ${MH_ICON_SVG}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/scalable
  COMMAND ${Python3_EXECUTABLE} ${MH_MAKE_ICONS} svg ${MH_ICON_SVG}
  DEPENDS ${MH_MAKE_ICONS} VERBATIM)
add_custom_target(mh_icons ALL DEPENDS ${MH_ICON_FILES} ${MH_ICON_SVG})
install(FILES ${MH_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
