# Cross-building for 64-bit Windows with Debian's MinGW-w64, its posix-threads variant (the one
# with std::thread and std::mutex), named explicitly: installing the win32-threads variant flips
# the unversioned x86_64-w64-mingw32-gcc and -g++ to it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VELMORA_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VELMORA_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELMORA_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${VELMORA_MINGW}-windres)
set(CMAKE_AR ${VELMORA_MINGW}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${VELMORA_MINGW}-ranlib CACHE FILEPATH "")
# Libraries and headers from the cross-built prefix (and the compiler's own) only; programs from
# the build machine.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${VELMORA_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
