# The web page (host/web): the PC and the show compiled to WebAssembly with the parts of host/core
# that need neither files nor libraries (command line, keys, sound levels), Asyncify letting the
# host's pacing tick give the browser its turn. The output is a folder of static files, page/.
find_path(VELMORA_CLI11_INCLUDE CLI/CLI.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
# CLI11 is header-only: the web build sees its folder alone, not the rest of the system headers.
set(VELMORA_WEB_CLI11 ${CMAKE_BINARY_DIR}/cli11-include)
file(MAKE_DIRECTORY ${VELMORA_WEB_CLI11})
file(CREATE_LINK ${VELMORA_CLI11_INCLUDE}/CLI ${VELMORA_WEB_CLI11}/CLI SYMBOLIC)

set(VELMORA_WEB_FLAGS -fexceptions)
target_compile_options(velmora_pc PRIVATE ${VELMORA_WEB_FLAGS})
target_compile_options(velmora_show PRIVATE ${VELMORA_WEB_FLAGS})

# host/core as a library, without the files that use libpng or FFmpeg: the page links only what
# it calls (command line, keys, sound levels), and whatever writes files stays out of it.
file(GLOB VELMORA_WEB_CORE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/host/core/*.cpp)
foreach(src ${VELMORA_WEB_CORE_SOURCES})
  file(STRINGS ${src} uses REGEX "#include <(png|libav|libsw|SDL)")
  if(uses)
    list(REMOVE_ITEM VELMORA_WEB_CORE_SOURCES ${src})
  endif()
endforeach()
add_library(velmora_web_core STATIC ${VELMORA_WEB_CORE_SOURCES})
target_link_libraries(velmora_web_core PUBLIC velmora_show)
target_include_directories(velmora_web_core SYSTEM PUBLIC ${VELMORA_WEB_CLI11})
target_compile_options(velmora_web_core PRIVATE ${VELMORA_WARNINGS} ${VELMORA_WEB_FLAGS})
target_compile_definitions(velmora_web_core PRIVATE VELMORA_VERSION="${PROJECT_VERSION}")

set(VELMORA_PAGE_DIR ${CMAKE_BINARY_DIR}/page)
add_executable(velmora_web ${CMAKE_SOURCE_DIR}/host/web/web_main.cpp
               ${CMAKE_SOURCE_DIR}/host/web/no_capture.cpp)
target_link_libraries(velmora_web PRIVATE velmora_web_core)
target_compile_options(velmora_web PRIVATE ${VELMORA_WARNINGS} ${VELMORA_WEB_FLAGS})
set(VELMORA_ASYNCIFY_STACK 65536 CACHE STRING "Bytes Asyncify may use to save the show's stack when it yields")
target_link_options(velmora_web PRIVATE
  ${VELMORA_WEB_FLAGS} -sASYNCIFY -sASYNCIFY_STACK_SIZE=${VELMORA_ASYNCIFY_STACK}
  -sENVIRONMENT=web -sINVOKE_RUN=0 -sEXIT_RUNTIME=0 -sALLOW_MEMORY_GROWTH
  -sEXPORTED_RUNTIME_METHODS=callMain -sFILESYSTEM=0)
set_target_properties(velmora_web PROPERTIES OUTPUT_NAME velmora SUFFIX .js
                      RUNTIME_OUTPUT_DIRECTORY ${VELMORA_PAGE_DIR})
# The linker's JavaScript passes need Debian's node modules (acorn), whatever the environment.
find_path(VELMORA_NODE_MODULES acorn/package.json PATHS /usr/share/nodejs /usr/lib/nodejs
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set_target_properties(velmora_web PROPERTIES RULE_LAUNCH_LINK
                      "${CMAKE_COMMAND} -E env NODE_PATH=${VELMORA_NODE_MODULES} EM_FROZEN_CACHE=1")

# The page's own files beside the script and the module.
file(GLOB VELMORA_PAGE_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/host/web/*.html
     ${CMAKE_SOURCE_DIR}/host/web/*.js ${CMAKE_SOURCE_DIR}/host/web/*.css)
foreach(f ${VELMORA_PAGE_FILES})
  get_filename_component(name ${f} NAME)
  add_custom_command(OUTPUT ${VELMORA_PAGE_DIR}/${name}
                     COMMAND ${CMAKE_COMMAND} -E copy ${f} ${VELMORA_PAGE_DIR}/${name}
                     DEPENDS ${f} VERBATIM)
  list(APPEND VELMORA_PAGE_OUTPUTS ${VELMORA_PAGE_DIR}/${name})
endforeach()
add_custom_target(velmora_page ALL DEPENDS ${VELMORA_PAGE_OUTPUTS})
add_dependencies(velmora_page velmora_web)

# The browser test: the page in Debian's Chromium against the native program (tests/web; its
# playwright-core comes from `npm ci` there).
find_program(VELMORA_NODE node NO_CMAKE_FIND_ROOT_PATH REQUIRED)
enable_testing()
add_test(NAME web_page
         COMMAND ${VELMORA_NODE} ${CMAKE_SOURCE_DIR}/tests/web/page_test.mjs
                 --page ${VELMORA_PAGE_DIR} --native ${VELMORA_NATIVE_BUILD_DIR}/velmora)
set_tests_properties(web_page PROPERTIES TIMEOUT 300)
