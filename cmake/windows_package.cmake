# The Windows program's resources and its zip: `cpack --preset windows` makes
# velmora-VERSION-windows-x64.zip with velmora.exe, velmora-video.dll, README.txt (the README's
# part for Windows users, with Windows' line ends), LICENSE.txt and the libraries' copyright
# notices in licenses/.
configure_file(${CMAKE_SOURCE_DIR}/packaging/velmora.rc.in ${CMAKE_BINARY_DIR}/velmora.rc @ONLY)
target_sources(velmora PRIVATE ${CMAKE_BINARY_DIR}/velmora.rc)
set_property(SOURCE ${CMAKE_BINARY_DIR}/velmora.rc APPEND PROPERTY OBJECT_DEPENDS
             ${VELMORA_NATIVE_BUILD_DIR}/icons/velmora.ico)

set(VELMORA_ZIP_TEXTS ${CMAKE_BINARY_DIR}/zip-texts)
add_custom_command(
  OUTPUT ${VELMORA_ZIP_TEXTS}/README.txt ${VELMORA_ZIP_TEXTS}/LICENSE.txt
  COMMAND ${CMAKE_COMMAND} -DREADME=${CMAKE_SOURCE_DIR}/README.md
          -DLICENSE=${CMAKE_SOURCE_DIR}/LICENSE -DOUT=${VELMORA_ZIP_TEXTS}
          -P ${CMAKE_SOURCE_DIR}/cmake/windows_texts.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE
          ${CMAKE_SOURCE_DIR}/cmake/windows_texts.cmake
  COMMENT "The zip's README.txt and LICENSE.txt"
  VERBATIM)
add_custom_target(velmora_zip_texts ALL DEPENDS ${VELMORA_ZIP_TEXTS}/README.txt)

install(TARGETS velmora RUNTIME DESTINATION .)
install(TARGETS velmora_video LIBRARY DESTINATION . RUNTIME DESTINATION .)
install(FILES ${VELMORA_ZIP_TEXTS}/README.txt ${VELMORA_ZIP_TEXTS}/LICENSE.txt DESTINATION .)
# Velmora's own notices, and those of the libraries linked in: the five built from Debian's
# sources, the compiler's run-time libraries (libstdc++, libgcc) and MinGW-w64's (winpthread).
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION licenses RENAME velmora.txt)
file(GLOB VELMORA_LIBRARY_NOTICES ${VELMORA_DEPS_PREFIX}/share/licenses/*.txt)
list(FILTER VELMORA_LIBRARY_NOTICES EXCLUDE REGEX "/(googletest|cli11)\\.txt$")
list(FILTER VELMORA_LIBRARY_NOTICES EXCLUDE REGEX "^$")
install(FILES ${VELMORA_LIBRARY_NOTICES} DESTINATION licenses)
install(FILES /usr/share/doc/gcc-mingw-w64-base/copyright DESTINATION licenses
        RENAME gcc-runtime.txt)
install(FILES /usr/share/doc/mingw-w64-x86-64-dev/copyright DESTINATION licenses
        RENAME mingw-w64-runtime.txt)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Velmora authors")
set(CPACK_PACKAGE_FILE_NAME velmora-${PROJECT_VERSION}-windows-x64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
