# The program's icon: the SVG, and PNGs rendered from it at the sizes desktops ask for. The PNGs
# are also built into the app library, so the window shows the icon when not installed too (as
# PNGs, because Qt reads SVG only through a plugin that may be missing).
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(program_icon_svg ${CMAKE_CURRENT_SOURCE_DIR}/icons/${COURSE_HARVEST_APP_ID}.svg)
set(program_icon_pngs)
foreach(size 16 24 32 48 64 128 256)
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}x${size})
  set(png ${folder}/${COURSE_HARVEST_APP_ID}.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${program_icon_svg}
    DEPENDS ${program_icon_svg}
    COMMENT "Rendering the ${size}x${size} icon"
    VERBATIM)
  set_source_files_properties(${png} PROPERTIES QT_RESOURCE_ALIAS ${size}.png)
  list(APPEND program_icon_pngs ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
qt_add_resources(app program_icon PREFIX /program-icon FILES ${program_icon_pngs})
install(FILES ${program_icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
