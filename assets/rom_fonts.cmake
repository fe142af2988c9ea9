# The adapter's ROM character sets, drawn at build time from Debian's fonts-pc outlines.
find_package(Freetype REQUIRED)
target_link_libraries(make_rom_fonts PRIVATE Freetype::Freetype)
set(VELMORA_ROM_FONT_9X16 /usr/share/fonts/pc/Px_IBM_VGA9.ttf)
set(VELMORA_ROM_FONT_8X8 /usr/share/fonts/pc/Px_IBM_CGA.ttf)
velmora_asset(NAME rom_fonts TOOL make_rom_fonts
              INPUTS ${VELMORA_ROM_FONT_9X16} ${VELMORA_ROM_FONT_8X8}
              ARGS ${VELMORA_ROM_FONT_9X16} ${VELMORA_ROM_FONT_8X8} FOR pc)
