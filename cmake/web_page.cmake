# Writes the browser build's page from its template, with the sizes of the files
# it loads, for its progress bar, and the index of the sounds' package.
#   cmake -DIN=page.html -DOUT=index.html -DDIR=<folder of NAME.wasm> -DNAME=...
#         -DSFX_INDEX=NAME-sfx.json -P web_page.cmake
foreach(_ext wasm data)
  file(SIZE ${DIR}/${NAME}.${_ext} _size)
  string(TOUPPER ${_ext} _upper)
  set(VK_${_upper}_BYTES ${_size})
endforeach()
set(VK_NAME ${NAME})
file(READ ${SFX_INDEX} VK_SFX_INDEX)
configure_file(${IN} ${OUT} @ONLY)
