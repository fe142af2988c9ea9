# The web page (host/web): the PC and the show compiled to WebAssembly with the parts of the host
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

# The parts of the host the page calls, listed by name: the run (ShowRun, as the other hosts run
# the show), the command line, keys, sound levels. Its file outputs are refused before a run
# starts: the parts that write them are built but never called, and PNG encoding (libpng) and the
# video module (FFmpeg) stay out of the page (no_capture.cpp). The page's platform side (no program
# file, no settings file, no modules) is host/web/system_web.cpp.
set(VELMORA_WEB_CORE_SOURCES run/command_line.cpp outputs/level_sampler.cpp keys/live_keys.cpp
    outputs/output_file.cpp keys/pc_keys.cpp run/seek.cpp keys/scripted_keys.cpp
    run/settings.cpp outputs/sound_filter.cpp keys/typematic_script.cpp keys/usb_keys.cpp
    platform/files_posix.cpp keys/key_log.cpp outputs/message_text.cpp run/session.cpp
    run/progress_line.cpp outputs/png_file.cpp outputs/wav_file.cpp outputs/video_file.cpp
    picture/sharp_scale.cpp picture/text_screen.cpp platform/dos_files.cpp)
list(TRANSFORM VELMORA_WEB_CORE_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/host/)
add_library(velmora_web_core STATIC ${VELMORA_WEB_CORE_SOURCES})
target_link_libraries(velmora_web_core PUBLIC velmora_show)
target_include_directories(velmora_web_core SYSTEM PUBLIC ${VELMORA_WEB_CLI11})
target_compile_options(velmora_web_core PRIVATE ${VELMORA_WARNINGS} ${VELMORA_WEB_FLAGS})
target_compile_definitions(velmora_web_core PRIVATE VELMORA_VERSION="${PROJECT_VERSION}"
                           VELMORA_VIDEO_MODULE_FROM_BIN="")

set(VELMORA_PAGE_DIR ${CMAKE_BINARY_DIR}/page)
add_executable(velmora_web ${CMAKE_SOURCE_DIR}/host/web/web_main.cpp
               ${CMAKE_SOURCE_DIR}/host/web/page_keys.cpp ${CMAKE_SOURCE_DIR}/host/web/system_web.cpp
               ${CMAKE_SOURCE_DIR}/host/web/no_capture.cpp)
target_link_libraries(velmora_web PRIVATE velmora_web_core)
target_compile_options(velmora_web PRIVATE ${VELMORA_WARNINGS} ${VELMORA_WEB_FLAGS})
# Asyncify lets the show's loops give the browser its turn at the pacing tick. It instruments every
# function that may be on the stack then; asyncify_never_yield.txt names those that never are
# (the command line's parsing, the C++ library), which keeps the module a quarter smaller.
# VELMORA_WEB_YIELD=OFF builds a page that never yields, only to measure what Asyncify costs.
# The web preset optimizes with -O2, not for size: at -Os, with the C++ library kept out of
# Asyncify as above, its small helpers (std::min, std::array's operator[]) stayed calls in the
# show's busiest loops, and the show ran at half the speed for a module a tenth smaller.
option(VELMORA_WEB_YIELD "The page's show yields to the browser (Asyncify)" ON)
set(VELMORA_ASYNCIFY_STACK 65536 CACHE STRING "Bytes Asyncify may use to save the show's stack when it yields")
if(VELMORA_WEB_YIELD)
  set(VELMORA_WEB_ASYNCIFY -sASYNCIFY -sASYNCIFY_STACK_SIZE=${VELMORA_ASYNCIFY_STACK}
      -sASYNCIFY_REMOVE=@${CMAKE_SOURCE_DIR}/host/web/asyncify_never_yield.txt)
else()
  target_compile_definitions(velmora_web PRIVATE VELMORA_WEB_NO_YIELD)
endif()
set_property(TARGET velmora_web APPEND PROPERTY LINK_DEPENDS
             ${CMAKE_SOURCE_DIR}/host/web/asyncify_never_yield.txt)
target_link_options(velmora_web PRIVATE
  ${VELMORA_WEB_FLAGS} ${VELMORA_WEB_ASYNCIFY}
  -sENVIRONMENT=web -sINVOKE_RUN=0 -sEXIT_RUNTIME=0 -sALLOW_MEMORY_GROWTH
  -sEXPORTED_RUNTIME_METHODS=callMain,ccall,UTF8ToString -sFILESYSTEM=0
  -sEXPORTED_FUNCTIONS=_main,_VelmoraCheck,_VelmoraMomentKeys)
set_target_properties(velmora_web PROPERTIES OUTPUT_NAME velmora SUFFIX .js
                      RUNTIME_OUTPUT_DIRECTORY ${VELMORA_PAGE_DIR})
# The linker's JavaScript passes need Debian's node modules (acorn), whatever the environment.
find_path(VELMORA_NODE_MODULES acorn/package.json PATHS /usr/share/nodejs /usr/lib/nodejs
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set_target_properties(velmora_web PROPERTIES RULE_LAUNCH_LINK
                      "${CMAKE_COMMAND} -E env NODE_PATH=${VELMORA_NODE_MODULES} EM_FROZEN_CACHE=1")

# The page's own files beside the script and the module, and the icons of its manifest (made from
# the logo by the native build's make_icons).
file(GLOB VELMORA_PAGE_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/host/web/*.html
     ${CMAKE_SOURCE_DIR}/host/web/*.js ${CMAKE_SOURCE_DIR}/host/web/*.css
     ${CMAKE_SOURCE_DIR}/host/web/*.webmanifest)
set(VELMORA_PAGE_NAMES velmora.js velmora.wasm)
foreach(f ${VELMORA_PAGE_FILES})
  get_filename_component(name ${f} NAME)
  add_custom_command(OUTPUT ${VELMORA_PAGE_DIR}/${name}
                     COMMAND ${CMAKE_COMMAND} -E copy ${f} ${VELMORA_PAGE_DIR}/${name}
                     DEPENDS ${f} VERBATIM)
  list(APPEND VELMORA_PAGE_OUTPUTS ${VELMORA_PAGE_DIR}/${name})
  list(APPEND VELMORA_PAGE_NAMES ${name})
endforeach()
foreach(size 192 512)
  set(icon ${VELMORA_NATIVE_BUILD_DIR}/icons/velmora-${size}.png)
  if(NOT EXISTS ${icon})
    message(FATAL_ERROR "${icon} is missing: build the native program first")
  endif()
  add_custom_command(OUTPUT ${VELMORA_PAGE_DIR}/icon-${size}.png
                     COMMAND ${CMAKE_COMMAND} -E copy ${icon} ${VELMORA_PAGE_DIR}/icon-${size}.png
                     DEPENDS ${icon} VERBATIM)
  list(APPEND VELMORA_PAGE_OUTPUTS ${VELMORA_PAGE_DIR}/icon-${size}.png)
  list(APPEND VELMORA_PAGE_NAMES icon-${size}.png)
endforeach()
# The service worker last, named after everything else.
add_custom_command(OUTPUT ${VELMORA_PAGE_DIR}/sw.js
                   COMMAND ${CMAKE_COMMAND} -DPAGE_DIR=${VELMORA_PAGE_DIR}
                           -DTEMPLATE=${CMAKE_SOURCE_DIR}/host/web/sw.js.in
                           "-DFILES=${VELMORA_PAGE_NAMES}" -P ${CMAKE_SOURCE_DIR}/cmake/web_sw.cmake
                   DEPENDS ${VELMORA_PAGE_OUTPUTS} velmora_web ${CMAKE_SOURCE_DIR}/host/web/sw.js.in
                           ${CMAKE_SOURCE_DIR}/cmake/web_sw.cmake
                   VERBATIM)
add_custom_target(velmora_page ALL DEPENDS ${VELMORA_PAGE_OUTPUTS} ${VELMORA_PAGE_DIR}/sw.js)
add_dependencies(velmora_page velmora_web)

# The browser test: the page in Debian's Chromium against the native program (tests/web; its
# playwright-core comes from `npm ci` there).
find_program(VELMORA_NODE node NO_CMAKE_FIND_ROOT_PATH REQUIRED)
enable_testing()
add_test(NAME web_page
         COMMAND ${VELMORA_NODE} ${CMAKE_SOURCE_DIR}/tests/web/page_test.mjs
                 --page ${VELMORA_PAGE_DIR} --native ${VELMORA_NATIVE_BUILD_DIR}/velmora
                 --shots ${CMAKE_BINARY_DIR}/web-shots)
set_tests_properties(web_page PROPERTIES TIMEOUT 300)
