# The installed layout and its packages: `cmake --install` puts the game under
# games/ and its pictures and sounds under share/vorrantekalmire/, with a desktop entry, the
# icon in the hicolor theme, AppStream metainfo and a manual page; CPack turns
# that into a Debian package and a tarball. Also the window icon, built into the
# program on every system.
include(GNUInstallDirs)
include(${CMAKE_CURRENT_LIST_DIR}/reproducible.cmake)

# ---- the window icon: the packaged art, built into the program --------------
set(_vk_window_icon ${PROJECT_SOURCE_DIR}/packaging/icons/hicolor/64x64/apps/vorrantekalmire.png)
set(_vk_window_icon_cpp ${PROJECT_BINARY_DIR}/generated/window_icon_png.cpp)
add_custom_command(OUTPUT ${_vk_window_icon_cpp}
  COMMAND ${CMAKE_COMMAND} -DIN=${_vk_window_icon} -DOUT=${_vk_window_icon_cpp}
          -DNAME=vkWindowIconPng -P ${CMAKE_CURRENT_LIST_DIR}/embed_file.cmake
  DEPENDS ${_vk_window_icon} ${CMAKE_CURRENT_LIST_DIR}/embed_file.cmake
  COMMENT "Building the window icon into the program"
  VERBATIM)
target_sources(platform_sdl PRIVATE ${_vk_window_icon_cpp})

# ---- what one version gives: the release date, the ids --------------------
set(VK_RELEASE_DATE 2026-12-17) # of PROJECT_VERSION; shown in the metainfo, changelog, manual, NEWS.md
set(VK_PROJECT_DOMAIN vorrantekalmire.example.org CACHE STRING
    "The project's home; its reverse is the AppStream id")
set(VK_PROJECT_URL https://${VK_PROJECT_DOMAIN})
string(REPLACE "." ";" _vk_parts ${VK_PROJECT_DOMAIN})
list(REVERSE _vk_parts)
list(JOIN _vk_parts "." VK_APPSTREAM_ID)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Vorrantekalmire developers <maintainers@${VK_PROJECT_DOMAIN}>"
    CACHE STRING "Maintainer of the Debian package")

# The changelog wants the date in RFC 2822; string(TIMESTAMP) formats SOURCE_DATE_EPOCH.
string(REPLACE "-" ";" _vk_ymd ${VK_RELEASE_DATE})
list(GET _vk_ymd 0 _vk_y)
list(GET _vk_ymd 1 _vk_m)
list(GET _vk_ymd 2 _vk_d)
math(EXPR _vk_m "${_vk_m} + 0")
math(EXPR _vk_d "${_vk_d} + 0")
# Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
if(_vk_m LESS_EQUAL 2)
  math(EXPR _vk_y "${_vk_y} - 1")
endif()
math(EXPR _vk_era "${_vk_y} / 400")
math(EXPR _vk_yoe "${_vk_y} - ${_vk_era} * 400")
if(_vk_m GREATER 2)
  math(EXPR _vk_mp "${_vk_m} - 3")
else()
  math(EXPR _vk_mp "${_vk_m} + 9")
endif()
math(EXPR _vk_doy "(153 * ${_vk_mp} + 2) / 5 + ${_vk_d} - 1")
math(EXPR _vk_doe "${_vk_yoe} * 365 + ${_vk_yoe} / 4 - ${_vk_yoe} / 100 + ${_vk_doy}")
# Noon of the release date: the changelog's time, and the packed files' time where
# neither SOURCE_DATE_EPOCH nor the commit gives one (reproducible.cmake).
math(EXPR VK_RELEASE_EPOCH "(${_vk_era} * 146097 + ${_vk_doe} - 719468) * 86400 + 12 * 3600")
set(_vk_saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${VK_RELEASE_EPOCH})
string(TIMESTAMP VK_RELEASE_RFC2822 "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${_vk_saved_epoch}")

# The Windows zip and the browser's page have their own layouts (cmake/windows.cmake, web.cmake).
if(WIN32 OR APPLE OR EMSCRIPTEN)
  return()
endif()

# ---- where things go, relative to the prefix ---------------------------------
# Debian keeps games in games/ (a game in bin/ is a lintian error in section games).
set(VK_INSTALL_GAMEDIR games CACHE STRING "Directory of the program, relative to the prefix")
set(VK_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/vorrantekalmire)
foreach(_vk_dir VK_INSTALL_GAMEDIR CMAKE_INSTALL_DATADIR)
  if(IS_ABSOLUTE "${${_vk_dir}}")
    message(FATAL_ERROR "${_vk_dir} must be relative to the prefix, so the installation can move")
  endif()
endforeach()
# The program finds its data from its own real location, never from a baked-in prefix.
file(RELATIVE_PATH _vk_data_from_program /prefix/${VK_INSTALL_GAMEDIR} /prefix/${VK_INSTALL_DATADIR})
target_compile_definitions(platform_common PRIVATE VK_DATA_FROM_PROGRAM="${_vk_data_from_program}")

# What Debian's build flags give every packaged program: checked libc calls, and the
# relocations made read-only after start-up.
if(NOT VK_SANITIZE)
  foreach(_vk_target game platform_common platform_sdl vorrantekalmire)
    target_compile_definitions(${_vk_target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  endforeach()
endif()
target_link_options(vorrantekalmire PRIVATE LINKER:-z,relro,-z,now)

# ---- the files ----------------------------------------------------------------
set(_vk_pkg ${PROJECT_SOURCE_DIR}/packaging/linux)
set(_vk_gen ${PROJECT_BINARY_DIR}/packaging)
configure_file(${_vk_pkg}/vorrantekalmire.metainfo.xml.in
               ${_vk_gen}/${VK_APPSTREAM_ID}.metainfo.xml @ONLY)
configure_file(${_vk_pkg}/vorrantekalmire.6.in ${_vk_gen}/vorrantekalmire.6 @ONLY)
configure_file(${_vk_pkg}/changelog.in ${_vk_gen}/changelog @ONLY)
# The machine-readable copyright file carries LICENSE in its own indented form.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE _vk_license)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
string(REGEX REPLACE "^Copyright[^\n]*\n\n" "" _vk_license "${_vk_license}")
string(STRIP "${_vk_license}" _vk_license)
string(REPLACE "\n\n" "\n.\n" _vk_license "${_vk_license}")
string(REPLACE "\n" "\n " _vk_license "${_vk_license}")
set(VK_LICENSE_DEP5 " ${_vk_license}")
configure_file(${_vk_pkg}/copyright.in ${_vk_gen}/copyright @ONLY)

# Debian wants manual pages and changelogs compressed, without a time stamp inside.
find_program(VK_GZIP gzip REQUIRED)
set(_vk_gzipped)
foreach(_vk_file vorrantekalmire.6 changelog)
  add_custom_command(OUTPUT ${_vk_gen}/${_vk_file}.gz
    COMMAND ${VK_GZIP} -9nkf ${_vk_gen}/${_vk_file}
    DEPENDS ${_vk_gen}/${_vk_file}
    VERBATIM)
  list(APPEND _vk_gzipped ${_vk_gen}/${_vk_file}.gz)
endforeach()
add_custom_target(packaging-files ALL DEPENDS ${_vk_gzipped})

# NEWS.md and the changelog speak of the version being built.
set(VK_RELEASE_NOTES_CHECK ${CMAKE_COMMAND} -DNEWS=${PROJECT_SOURCE_DIR}/NEWS.md
    -DCHANGELOG=${_vk_gen}/changelog -DVERSION=${PROJECT_VERSION} -DDATE=${VK_RELEASE_DATE}
    -P ${CMAKE_CURRENT_LIST_DIR}/check_release_notes.cmake)
add_custom_target(release-notes COMMAND ${VK_RELEASE_NOTES_CHECK} VERBATIM)

# Folders the installation copies (gfx/, sfx/, the icons) get 755, whatever the checkout gave them.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS vorrantekalmire RUNTIME DESTINATION ${VK_INSTALL_GAMEDIR})
if(CMAKE_OBJCOPY)
  # A stripped program still carries the compilers' notes; drop them as Debian's dh_strip does.
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${VK_INSTALL_GAMEDIR}/vorrantekalmire\")
  endif()")
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/gfx DESTINATION ${VK_INSTALL_DATADIR}
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# The sounds beside the pictures, where the program looks for both.
if(EXISTS ${PROJECT_SOURCE_DIR}/sfx)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/sfx DESTINATION ${VK_INSTALL_DATADIR}
          FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()
install(FILES ${_vk_pkg}/vorrantekalmire.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_vk_gen}/${VK_APPSTREAM_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/packaging/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(FILES ${_vk_gen}/vorrantekalmire.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${_vk_gen}/copyright ${_vk_gen}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# ---- CPack: vorrantekalmire_<version>_amd64.deb and a relocatable tarball ------
set(CPACK_PACKAGE_NAME vorrantekalmire)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Vorrantekalmire developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "top-down arena action game: a wizard against 23 waves")
set(CPACK_PACKAGE_DESCRIPTION
    "You are a wizard in a walled arena. Zombies, Trolls and Daemons come in 23
timed waves and walk at the nearest creature of your side; a skeleton fights
beside you. Gather mana and cast your spells (an ice bolt, a stream of fire,
a blast, exploding blood stains, healing and raising skeletons) to stay alive
until the last wave is over. Every spell, blow, death and wave is heard,
placed left to right, over music.")
set(CPACK_GENERATOR "DEB;TGZ" CACHE STRING "Package formats")
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)
# The tarball holds the prefix's content at its top (games/, share/): unpack it anywhere.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # vorrantekalmire_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# shlibdeps names the shared libraries the program links, SDL2_mixer's among them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# SDL opens libGL at run time, where shlibdeps cannot see it; libgl1 brings the GLX
# vendor library and through it Mesa's drivers, software rendering among them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS libgl1)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

# The same bytes from the same commit: cpack takes its time stamps from the commit
# (cpack_project.cmake) and the tarball is packed again with its members sorted.
find_package(Git QUIET)
configure_file(${CMAKE_CURRENT_LIST_DIR}/cpack_project.cmake.in
               ${PROJECT_BINARY_DIR}/cpack_project.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/cpack_project.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/cpack_sorted_tarball.cmake)

# An outer project that builds this tree packs its own way.
if(PROJECT_IS_TOP_LEVEL)
  include(CPack)
endif()
