# Packs the sounds for the browser into one file that the page fetches once the
# title shows, apart from the program and its pictures, and writes the package's
# index for the page: each file's name and size, in the order packed (by name,
# so the package's bytes are the same on every machine).
#   cmake -DSFX=folder -DOUT=name-sfx.data -DINDEX=name-sfx.json -P web_sfx_package.cmake
set(files)
if(IS_DIRECTORY "${SFX}")
  file(GLOB files LIST_DIRECTORIES false RELATIVE "${SFX}" "${SFX}/*")
endif()
list(SORT files)
set(paths)
set(entries)
foreach(file IN LISTS files)
  # The page writes these names into its file system as they are.
  if(NOT file MATCHES "^[A-Za-z0-9_.-]+$")
    message(WARNING "${SFX}/${file}: not packed for the browser (a name of letters, digits, . _ - only)")
    continue()
  endif()
  file(SIZE "${SFX}/${file}" size)
  list(APPEND paths "${SFX}/${file}")
  list(APPEND entries "[\"${file}\", ${size}]")
endforeach()
if(paths)
  execute_process(COMMAND ${CMAKE_COMMAND} -E cat ${paths} OUTPUT_FILE "${OUT}"
                  COMMAND_ERROR_IS_FATAL ANY)
else()
  file(WRITE "${OUT}" "")
endif()
list(JOIN entries ", " index)
file(WRITE "${INDEX}" "[${index}]")
