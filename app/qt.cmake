# The Linux program: build/linux/app/dide, with the program icon's pixels
# compiled in as Qt resources (:/dide/dide-16.rgba, :/dide/dide-32.rgba).
include(GNUInstallDirs)
find_package(Qt6 REQUIRED COMPONENTS Widgets)

add_executable(dide main.cpp)
target_link_libraries(dide PRIVATE dide_app dide_ui)
qt_add_resources(dide program_icon
  PREFIX /dide
  BASE resources
  FILES resources/dide-16.rgba resources/dide-32.rgba
)

# The program keeps its two files beside its executable, so it is installed
# where its user may write: `make install` uses ~/.local. Packagers may give
# `cmake --install` any other prefix.
install(TARGETS dide RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The desktop entry names the installed program by its full path, so that it
# starts even where ~/.local/bin is not on the session's PATH.
set(DIDE_DESKTOP_TEMPLATE ${CMAKE_CURRENT_SOURCE_DIR}/linux/dide.desktop.in)
set(DIDE_DESKTOP_FILE ${CMAKE_CURRENT_BINARY_DIR}/dide.desktop)
install(CODE "
  set(DIDE_EXECUTABLE \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/dide\")
  configure_file(\"${DIDE_DESKTOP_TEMPLATE}\" \"${DIDE_DESKTOP_FILE}\" @ONLY)
")
install(FILES ${DIDE_DESKTOP_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The icon in every size the desktops' icon theme asks for (tools/make-icon).
foreach(size 16 24 32 48 64 128 256)
  install(FILES resources/dide-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME dide.png)
endforeach()

# What software centres show, beside the desktop entry it launches. Where the
# project is published: its page, and the screenshot committed under docs/.
set(DIDE_HOMEPAGE "https://github.com/dide-editor/dide" CACHE STRING "The project's web page")
set(DIDE_APP_ID "io.github.dide_editor.Dide" CACHE STRING "The AppStream id, reverse-DNS of the page")
set(DIDE_SCREENSHOT_URL "${DIDE_HOMEPAGE}/raw/main/docs/screenshots/dide-linux.png")
set(DIDE_METAINFO_FILE ${CMAKE_CURRENT_BINARY_DIR}/${DIDE_APP_ID}.metainfo.xml)
configure_file(linux/dide.metainfo.xml.in ${DIDE_METAINFO_FILE} @ONLY)
install(FILES ${DIDE_METAINFO_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
