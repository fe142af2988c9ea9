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

set(VELMORA_PAGE_DIR ${CMAKE_BINARY_DIR}/page)
add_executable(velmora_web
  ${CMAKE_SOURCE_DIR}/host/web/web_main.cpp
  ${CMAKE_SOURCE_DIR}/host/web/no_capture.cpp
  ${CMAKE_SOURCE_DIR}/host/core/command_line.cpp
  ${CMAKE_SOURCE_DIR}/host/core/level_sampler.cpp
  ${CMAKE_SOURCE_DIR}/host/core/live_keys.cpp
  ${CMAKE_SOURCE_DIR}/host/core/pc_keys.cpp
  ${CMAKE_SOURCE_DIR}/host/core/scripted_keys.cpp
  ${CMAKE_SOURCE_DIR}/host/core/usb_keys.cpp)
target_link_libraries(velmora_web PRIVATE velmora_show)
target_include_directories(velmora_web SYSTEM PRIVATE ${VELMORA_WEB_CLI11})
target_compile_options(velmora_web PRIVATE ${VELMORA_WARNINGS} ${VELMORA_WEB_FLAGS})
target_compile_definitions(velmora_web PRIVATE VELMORA_VERSION="${PROJECT_VERSION}")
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
