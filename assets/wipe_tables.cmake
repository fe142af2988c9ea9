# The bevel greys, flip tiles and cell orders of the wipe stage, from their text form.
velmora_asset(NAME wipe_tables TOOL make_wipe_tables
              INPUTS ${CMAKE_SOURCE_DIR}/assets/wipe_tables.txt
              ARGS assets/wipe_tables.txt FOR show)
