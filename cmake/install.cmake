# Installing Velmora as a distribution installs a program: the executable, its manual page, a
# desktop entry with icons, AppStream metadata, and the licence and README.
#
# The executable goes to games/, as Debian installs games (/usr/games is on every user's PATH;
# the manual page is in section 6, games); the package, in section games, must put it there.
# -DVELMORA_INSTALL_BINDIR=bin puts it beside other programs, e.g. for a prefix of ~/.local.
# (VELMORA_INSTALL_BINDIR and the video module's directory are set beside the targets.)

# Icons made from the logo at build time; the 64-pixel one is carried in the window too, and
# velmora.ico (those up to 256 pixels) goes into the Windows program. (The tool that makes them
# takes the logo from the show, and is built with the other tools.) A cross-build takes the
# native build's.
if(NOT CMAKE_CROSSCOMPILING)
  target_link_libraries(make_icons PRIVATE velmora_show)
endif()
if(VELMORA_HOST)
  if(CMAKE_CROSSCOMPILING)
    set(VELMORA_ICON_DIR ${VELMORA_NATIVE_BUILD_DIR}/icons)
    if(NOT EXISTS ${VELMORA_ICON_DIR}/velmora.ico)
      message(FATAL_ERROR "${VELMORA_ICON_DIR}/velmora.ico is missing: build the native program first")
    endif()
  else()
    set(VELMORA_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
  endif()
  set(VELMORA_ICON_SIZES 16 32 48 64 128 192 256 512)
  set(VELMORA_ICON_PNGS "")
  foreach(size ${VELMORA_ICON_SIZES})
    list(APPEND VELMORA_ICON_PNGS ${VELMORA_ICON_DIR}/velmora-${size}.png)
  endforeach()
  if(NOT CMAKE_CROSSCOMPILING)
    add_custom_command(
      OUTPUT ${VELMORA_GENERATED_DIR}/window_icon.cpp ${VELMORA_ICON_PNGS}
             ${VELMORA_ICON_DIR}/velmora.ico
      COMMAND ${CMAKE_COMMAND} -E make_directory ${VELMORA_ICON_DIR}
      COMMAND make_icons ${VELMORA_GENERATED_DIR}/window_icon.cpp ${VELMORA_ICON_DIR}
      DEPENDS make_icons
      COMMENT "Making the icons from the logo"
      VERBATIM)
  endif()
  add_library(velmora_window_icon STATIC ${VELMORA_GENERATED_DIR}/window_icon.cpp)
  target_include_directories(velmora_window_icon PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(velmora_host_sdl PUBLIC velmora_window_icon)
  if(WIN32)
    return()  # cmake/windows_package.cmake packs the Windows program
  endif()

  install(TARGETS velmora RUNTIME DESTINATION ${VELMORA_INSTALL_BINDIR})
  install(TARGETS velmora_video LIBRARY DESTINATION ${VELMORA_INSTALL_MODULEDIR})
  install(FILES ${CMAKE_SOURCE_DIR}/docs/velmora.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/velmora.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/org.velmora.velmora.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  foreach(size ${VELMORA_ICON_SIZES})
    install(FILES ${VELMORA_ICON_DIR}/velmora-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME velmora.png)
  endforeach()
  install(FILES ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/README.md
                ${CMAKE_SOURCE_DIR}/packaging/copyright
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velmora)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/package.cmake)
