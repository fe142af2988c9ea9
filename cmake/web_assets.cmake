# The web build's carried data: the tools that make it run on the build machine (one of them needs
# FreeType), so the web page takes the sources that the native build generated, by the names and
# libraries (pc or show) that assets/*.cmake give them.
set(VELMORA_NATIVE_BUILD_DIR ${CMAKE_SOURCE_DIR}/build
    CACHE PATH "The native build whose tools made the carried data (and whose velmora the browser test compares with)")
set(VELMORA_GENERATED_DIR ${VELMORA_NATIVE_BUILD_DIR}/generated)
set(VELMORA_PC_ASSETS "")
set(VELMORA_SHOW_ASSETS "")
file(GLOB VELMORA_ASSET_RULES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/*.cmake)
foreach(rule ${VELMORA_ASSET_RULES})
  file(READ ${rule} text)
  string(REGEX MATCHALL "velmora_asset\\([^)]*\\)" calls "${text}")
  foreach(call ${calls})
    string(REGEX MATCH "NAME[ \t\r\n]+([A-Za-z0-9_]+)" _ "${call}")
    set(name ${CMAKE_MATCH_1})
    string(REGEX MATCH "FOR[ \t\r\n]+(pc|show)" _ "${call}")
    set(lib ${CMAKE_MATCH_1})
    set(source ${VELMORA_GENERATED_DIR}/${name}.cpp)
    if(NOT EXISTS ${source})
      message(FATAL_ERROR "${source} is missing: build the native program first "
                          "(cmake --preset default && cmake --build --preset default), "
                          "or set VELMORA_NATIVE_BUILD_DIR to a native build")
    endif()
    if(lib STREQUAL "pc")
      list(APPEND VELMORA_PC_ASSETS ${source})
    else()
      list(APPEND VELMORA_SHOW_ASSETS ${source})
    endif()
  endforeach()
endforeach()
