# StripPic: the animated strip, from its ASCII-art source.
velmora_asset(NAME strip_pic TOOL make_strip_pic
              INPUTS ${CMAKE_SOURCE_DIR}/assets/strip_pic.txt
              ARGS assets/strip_pic.txt FOR show)
