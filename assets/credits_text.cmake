# CreditsText: the forty credits lines, centred, from their editable source.
velmora_asset(NAME credits_text TOOL make_credits_text
              INPUTS ${CMAKE_SOURCE_DIR}/assets/credits.txt
              ARGS assets/credits.txt FOR show)
