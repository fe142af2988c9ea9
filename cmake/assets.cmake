# velmora_asset(NAME <name> TOOL <tool> INPUTS <files...> [ARGS <args...>] FOR <pc|show>)
# Runs tools/<tool> at build time as: <tool> <out.cpp> <args...>
# The tool writes one C++ source holding the carried data; it joins the pc or show library.
set(VELMORA_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${VELMORA_GENERATED_DIR})
set(VELMORA_PC_ASSETS "")
set(VELMORA_SHOW_ASSETS "")
function(velmora_asset)
  cmake_parse_arguments(A "" "NAME;TOOL;FOR" "INPUTS;ARGS" ${ARGN})
  set(out ${VELMORA_GENERATED_DIR}/${A_NAME}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${A_TOOL} ${out} ${A_ARGS}
    DEPENDS ${A_TOOL} ${A_INPUTS}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    COMMENT "Carrying asset ${A_NAME}"
    VERBATIM)
  if(A_FOR STREQUAL "pc")
    set(VELMORA_PC_ASSETS ${VELMORA_PC_ASSETS} ${out} PARENT_SCOPE)
  else()
    set(VELMORA_SHOW_ASSETS ${VELMORA_SHOW_ASSETS} ${out} PARENT_SCOPE)
  endif()
endfunction()
