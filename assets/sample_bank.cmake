# The ten sounds: described in assets/samples/, synthesised by tools/make_samples.
file(GLOB VELMORA_SAMPLE_DESCRIPTIONS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/samples/*.txt)
velmora_asset(NAME sample_bank TOOL make_samples
  INPUTS ${VELMORA_SAMPLE_DESCRIPTIONS} ${CMAKE_SOURCE_DIR}/tools/sample_dsp.h
         ${CMAKE_SOURCE_DIR}/tools/sample_score.h ${CMAKE_SOURCE_DIR}/tools/sample_render.h
         ${CMAKE_SOURCE_DIR}/tools/voc_file.h
  ARGS assets/samples
  FOR show)
