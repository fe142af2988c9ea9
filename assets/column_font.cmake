# ColumnFont: the 16-pixel proportional font, from its ASCII-art source.
velmora_asset(NAME column_font TOOL make_column_font
              INPUTS ${CMAKE_SOURCE_DIR}/assets/column_font.txt
              ARGS assets/column_font.txt FOR show)
