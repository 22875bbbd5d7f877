# emscripten's file packager gives every build's package of pictures a random uuid,
# which only keys a preload cache that the page does not use. The uuid made from the
# package's own bytes instead keeps the program the same bytes from the same sources.
#   cmake -DJS=program.js -DDATA=program.data -P web_package_uuid.cmake
file(SHA256 "${DATA}" hash)
string(REGEX REPLACE "^(........)(....)(....)(....)(............).*$" "\\1-\\2-\\3-\\4-\\5" uuid
       "${hash}")
file(READ "${JS}" js)
string(REGEX REPLACE "\"package_uuid\":\"[0-9a-f-]+\"" "\"package_uuid\":\"${uuid}\"" fixed "${js}")
if(NOT fixed MATCHES "\"package_uuid\":\"${uuid}\"")
  message(FATAL_ERROR "no package_uuid in ${JS}: the file packager writes it otherwise now")
endif()
if(NOT fixed STREQUAL js)
  file(WRITE "${JS}" "${fixed}")
endif()
