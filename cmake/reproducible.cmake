# What makes packed artefacts the same bytes from the same commit, for the build and
# for the scripts it runs (pack_zip.cmake, cpack_project.cmake).
#
# The one time stamp of everything the build packs (archive members, zip entries):
# SOURCE_DATE_EPOCH when the caller sets it; else the time of the commit the source
# tree is checked out at; else the time `git archive` wrote into source-date-epoch
# beside this file (an unpacked source tarball); else FALLBACK (the release date).
#   vk_source_date_epoch(OUT SOURCE_DIR GIT FALLBACK)
function(vk_source_date_epoch out source_dir git fallback)
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
  if(NOT epoch MATCHES "^[0-9]+$" AND git)
    # Only a repository whose top is this tree: an outer project's commit says nothing.
    execute_process(COMMAND "${git}" -C "${source_dir}" rev-parse --show-toplevel
                    OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE status ERROR_QUIET)
    if(status EQUAL 0)
      file(REAL_PATH "${top}" top)
      file(REAL_PATH "${source_dir}" here)
      if(top STREQUAL here)
        execute_process(COMMAND "${git}" -C "${source_dir}" log -1 --format=%ct
                        OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      endif()
    endif()
  endif()
  if(NOT epoch MATCHES "^[0-9]+$" AND EXISTS "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/source-date-epoch")
    file(STRINGS "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/source-date-epoch" epoch LIMIT_COUNT 1)
  endif()
  if(NOT epoch MATCHES "^[0-9]+$")
    set(epoch "${fallback}")
  endif()
  set(${out} "${epoch}" PARENT_SCOPE)
endfunction()

# The command that packs the folder STAGE into the zip FILE with pack_zip.cmake;
# PROGRAM, when given, names the one entry that keeps its execute bits.
#   vk_pack_zip_command(OUT STAGE FILE [PROGRAM])
function(vk_pack_zip_command out stage file)
  set(program "")
  if(ARGC GREATER 3)
    set(program ${ARGV3})
  endif()
  find_program(VK_ZIP zip REQUIRED)
  find_package(Git QUIET)
  set(${out} ${CMAKE_COMMAND} -DSTAGE=${stage} -DOUT=${file} -DZIP=${VK_ZIP} -DPROGRAM=${program}
      -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DGIT=${GIT_EXECUTABLE} -DFALLBACK_EPOCH=${VK_RELEASE_EPOCH}
      -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/pack_zip.cmake PARENT_SCOPE)
endfunction()
