# EgaPicA and EgaPicB: the intro's two 16-colour pictures, drawn from their scripts. The tool
# writes picture B's text with the adapter's own 8x8 ROM font, so it links the generated font.
set_source_files_properties(${VELMORA_GENERATED_DIR}/rom_fonts.cpp PROPERTIES GENERATED TRUE)
target_sources(make_ega_pics PRIVATE ${VELMORA_GENERATED_DIR}/rom_fonts.cpp)
velmora_asset(NAME ega_pics TOOL make_ega_pics
              INPUTS ${CMAKE_SOURCE_DIR}/assets/ega_pic_a.txt ${CMAKE_SOURCE_DIR}/assets/ega_pic_b.txt
              ARGS assets/ega_pic_a.txt assets/ega_pic_b.txt FOR show)
