# The Windows program, cross-built with MinGW-w64 (cmake/windows-toolchain.cmake): its libraries
# built from Debian's sources by scripts/windows-deps (kept in a cache outside the tree), the
# carried data from the native build's tools, everything linked statically into velmora.exe
# (the video module, velmora-video.dll, beside it), the tests run under Wine.
if(NOT VELMORA_WINDOWS_DEPS)
  message(STATUS "Windows libraries: scripts/windows-deps (a first build takes a few minutes)")
  execute_process(
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/windows-deps ${CMAKE_BINARY_DIR}/deps-work
    OUTPUT_VARIABLE VELMORA_DEPS_PREFIX OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE deps_result)
  if(NOT deps_result EQUAL 0 OR NOT IS_DIRECTORY "${VELMORA_DEPS_PREFIX}")
    message(FATAL_ERROR "scripts/windows-deps failed (${deps_result})")
  endif()
else()
  set(VELMORA_DEPS_PREFIX ${VELMORA_WINDOWS_DEPS})
endif()
message(STATUS "Windows libraries in ${VELMORA_DEPS_PREFIX}")
list(PREPEND CMAKE_FIND_ROOT_PATH ${VELMORA_DEPS_PREFIX})
list(PREPEND CMAKE_PREFIX_PATH ${VELMORA_DEPS_PREFIX})
set(ENV{PKG_CONFIG_LIBDIR} ${VELMORA_DEPS_PREFIX}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
# pkg-config's paths are the prefix's own already.
set(PKG_CONFIG_USE_CMAKE_PREFIX_PATH OFF)

# Everything static: the C and C++ libraries and winpthread too, so that velmora.exe and its
# module run from a folder of their own on any Windows.
add_link_options(-static -static-libgcc -static-libstdc++)
# The program has its own main (SDL's would take WinMain).
add_compile_definitions(SDL_MAIN_HANDLED UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
                        _WIN32_WINNT=0x0601)
# What the platform layer's Win32 side calls: random numbers, the arguments, the known folders.
set(VELMORA_WINDOWS_LIBS bcrypt shell32 ole32 uuid)

enable_language(RC)

# Wine runs the tests: a prefix of the build's own, one wineserver kept for the whole run.
set(VELMORA_WINEPREFIX ${CMAKE_BINARY_DIR}/wine)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/wine-run;${VELMORA_WINEPREFIX})
