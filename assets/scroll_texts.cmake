# ScrollTexts: the three scroll texts in one block, from their editable sources.
velmora_asset(NAME scroll_texts TOOL make_scroll_texts
              INPUTS ${CMAKE_SOURCE_DIR}/assets/scroll_text_1.txt
                     ${CMAKE_SOURCE_DIR}/assets/scroll_text_2.txt
                     ${CMAKE_SOURCE_DIR}/assets/scroll_text_3.txt
              ARGS assets/scroll_text_1.txt assets/scroll_text_2.txt assets/scroll_text_3.txt
              FOR show)
