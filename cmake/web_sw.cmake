# Writes the page's service worker (sw.js) from its template: the list of the page's files and a
# build name made from their contents, so that any change to any of them is a new worker.
#   cmake -DPAGE_DIR=... -DTEMPLATE=... -DFILES="a;b;c" -P web_sw.cmake
set(hashes "")
set(list "'./'")
foreach(f ${FILES})
  file(SHA256 ${PAGE_DIR}/${f} h)
  string(APPEND hashes "${f}:${h}\n")
  string(APPEND list ", '${f}'")
endforeach()
string(SHA256 build "${hashes}")
string(SUBSTRING ${build} 0 16 VELMORA_PAGE_BUILD)
set(VELMORA_PAGE_FILE_LIST ${list})
configure_file(${TEMPLATE} ${PAGE_DIR}/sw.js @ONLY)
