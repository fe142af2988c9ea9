# The Debian package: `cpack -G DEB` in the build directory (after building) makes
# velmora_<version>_<arch>.deb from the install rules, with the run-time dependencies worked out
# by dpkg-shlibdeps from the executable's libraries.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Velmora authors")
set(CPACK_PACKAGE_CONTACT "The Velmora authors <velmora@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "1992 PC demo on a stand-in PC of its own")
file(READ ${CMAKE_SOURCE_DIR}/packaging/description CPACK_DEBIAN_PACKAGE_DESCRIPTION)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# Debian wants the manual page and the changelog compressed, no .comment section in the
# executable and the licence in the copyright file only; the plain install keeps its files as
# they are.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/package_prepare.cmake)
set(VELMORA_PACKAGE_CHANGELOG ${CMAKE_SOURCE_DIR}/packaging/changelog)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackVelmora.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE}
     "set(VELMORA_PACKAGE_CHANGELOG \"${VELMORA_PACKAGE_CHANGELOG}\")\n"
     "set(VELMORA_INSTALL_BINDIR \"${VELMORA_INSTALL_BINDIR}\")\n"
     "set(VELMORA_STRIP \"${CMAKE_STRIP}\")\n")
include(CPack)
