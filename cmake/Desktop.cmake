# What a desktop user gets with the programs: the icon in every size, the desktop entry, the
# AppStream metadata, the manuals and the Debian package's documents; and the Debian package
# itself, through CPack's DEB generator.
include(GNUInstallDirs)

set(PLOTVANE_APP_ID org.plotvane.Plotvane)
set(generated ${PROJECT_BINARY_DIR}/desktop)

# The icon's PNG sizes are rendered from its SVG by rsvg-convert (librsvg2-bin).
find_program(RSVG_CONVERT rsvg-convert)
set(icon_svg ${PROJECT_SOURCE_DIR}/data/icons/plotvane.svg)
if(RSVG_CONVERT)
  set(icon_pngs)
  foreach(size 16 32 48 64 128 256)
    set(png ${generated}/icons/${size}x${size}/plotvane.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}/icons/${size}x${size}
      COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${icon_svg}
      DEPENDS ${icon_svg} VERBATIM)
    list(APPEND icon_pngs ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(icons ALL DEPENDS ${icon_pngs})
else()
  message(STATUS "rsvg-convert not found (librsvg2-bin): the icon's PNG sizes are not made")
endif()
install(FILES ${icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

install(FILES data/${PLOTVANE_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(data/${PLOTVANE_APP_ID}.metainfo.xml.in ${generated}/${PLOTVANE_APP_ID}.metainfo.xml @ONLY)
install(FILES ${generated}/${PLOTVANE_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Manuals: roff with the version filled in, compressed as Debian installs them.
find_program(GZIP gzip REQUIRED)
set(manuals)
foreach(page plotvane plotvane-snapshot)
  configure_file(data/man/${page}.1.in ${generated}/man/${page}.1 @ONLY)
  add_custom_command(OUTPUT ${generated}/man/${page}.1.gz
    COMMAND ${GZIP} -9nkf ${generated}/man/${page}.1
    DEPENDS ${generated}/man/${page}.1 VERBATIM)
  list(APPEND manuals ${generated}/man/${page}.1.gz)
  install(FILES ${generated}/man/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
configure_file(data/debian/changelog.in ${generated}/changelog @ONLY)
add_custom_command(OUTPUT ${generated}/changelog.gz
  COMMAND ${GZIP} -9nkf ${generated}/changelog
  DEPENDS ${generated}/changelog VERBATIM)
add_custom_target(manuals ALL DEPENDS ${manuals} ${generated}/changelog.gz)
install(FILES data/debian/copyright ${generated}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/plotvane)

set(CPACK_PACKAGE_NAME plotvane)
set(CPACK_PACKAGE_VENDOR "The Plotvane developers")
set(CPACK_PACKAGE_CONTACT "The Plotvane developers <maintainers@plotvane.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "plot one period of the sine curve in a window")
set(CPACK_PACKAGE_DESCRIPTION
    "Plotvane draws the graph of the sine function over one period in a small\n"
    "window with a two-command menu bar: Draw function shows the curve, Clear\n"
    "screen removes it. plotvane-snapshot renders the same window to a PNG file\n"
    "without a display.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The display libraries are loaded at run time by the host chosen, so shlibdeps cannot see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libwayland-client0, libwayland-cursor0, libxkbcommon0, libxkbcommon-x11-0, libx11-xcb1")

set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://plotvane.org/")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
