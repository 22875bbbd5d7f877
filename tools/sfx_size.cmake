# Fails when sfx/ packs to more than the browser's budget for all its sound data.
#   cmake -DSFX=<sfx dir> -DOUT=<scratch .tar.gz> -DLIMIT=<bytes> -P sfx_size.cmake
get_filename_component(_parent ${SFX} DIRECTORY)
get_filename_component(_name ${SFX} NAME)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar czf ${OUT} ${_name}
                WORKING_DIRECTORY ${_parent} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "could not pack ${SFX}")
endif()
file(SIZE ${OUT} size)
message(STATUS "sfx/ packs to ${size} bytes gzipped (at most ${LIMIT})")
if(size GREATER LIMIT)
  message(FATAL_ERROR "sfx/ packs to ${size} bytes, above ${LIMIT}: shorten or coarsen a sound")
endif()
