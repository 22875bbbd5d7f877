# The release notes name the version being built: NEWS.md's first version heading is
# "## <PROJECT_VERSION> (<VK_RELEASE_DATE>)", and the Debian changelog's first entry is
# this version while its later entries are older ones.
#   cmake -DNEWS=NEWS.md -DCHANGELOG=changelog -DVERSION=x.y.z -DDATE=yyyy-mm-dd -P ...
# (target release-notes, test release_notes; scripts/release.sh runs the target).
file(STRINGS "${NEWS}" headings REGEX "^## ")
list(GET headings 0 first)
if(NOT first STREQUAL "## ${VERSION} (${DATE})")
  message(FATAL_ERROR "NEWS.md begins with '${first}', not '## ${VERSION} (${DATE})': "
                      "say there what this version brings")
endif()
file(STRINGS "${CHANGELOG}" entries REGEX "^vorrantekalmire \\(")
list(GET entries 0 top)
if(NOT top MATCHES "^vorrantekalmire \\(${VERSION}\\) ")
  message(FATAL_ERROR "the changelog's first entry is '${top}', not version ${VERSION}")
endif()
list(REMOVE_AT entries 0)
foreach(entry IN LISTS entries)
  if(entry MATCHES "^vorrantekalmire \\(${VERSION}\\) ")
    message(FATAL_ERROR "the changelog has two entries for ${VERSION}: the newest names the "
                        "version from CMakeLists.txt, so bump project(VERSION) for a new one")
  endif()
endforeach()
message(STATUS "release notes: ${VERSION} of ${DATE}")
