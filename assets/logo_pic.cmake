velmora_asset(NAME logo_pic TOOL make_logo INPUTS ${CMAKE_SOURCE_DIR}/tools/make_logo.cpp FOR show)
