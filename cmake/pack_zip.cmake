# Packs a folder into a zip whose bytes depend only on what the folder holds and on
# the source's date: entries sorted by name, every time stamp the source date in UTC,
# no owner, group or extra time fields, folders 755, files 644, PROGRAM 755.
#   cmake -DSTAGE=folder -DOUT=file.zip -DZIP=zip [-DPROGRAM=name] -DSOURCE_DIR=tree
#         -DGIT=git -DFALLBACK_EPOCH=seconds -P pack_zip.cmake
# (vk_pack_zip_command in reproducible.cmake writes this command line).
include(${CMAKE_CURRENT_LIST_DIR}/reproducible.cmake)
get_filename_component(OUT "${OUT}" ABSOLUTE)
vk_source_date_epoch(epoch "${SOURCE_DIR}" "${GIT}" "${FALLBACK_EPOCH}")

file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${STAGE}" "${STAGE}/*")
list(SORT entries)
set(paths)
set(listing "")
foreach(entry IN LISTS entries)
  list(APPEND paths "${STAGE}/${entry}")
  string(APPEND listing "${entry}\n")
endforeach()
file(CHMOD ${paths} FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
     DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
     WORLD_READ WORLD_EXECUTE)
if(PROGRAM)
  file(CHMOD "${STAGE}/${PROGRAM}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
       GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()
execute_process(COMMAND touch -h -d "@${epoch}" ${paths} COMMAND_ERROR_IS_FATAL ANY)

set(list_file "${OUT}.entries")
file(WRITE "${list_file}" "${listing}")
file(REMOVE "${OUT}")
# zip writes DOS times in local time: in UTC they are the same everywhere.
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC LC_ALL=C "${ZIP}" -X -9 -q "${OUT}" -@
                INPUT_FILE "${list_file}" WORKING_DIRECTORY "${STAGE}" COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE "${list_file}")
