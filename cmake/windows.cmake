# The Windows program: a GUI executable (no console window), linked fully
# static, with a version resource, checked to import only Windows' own DLLs, and
# packed with gfx/ and the licence into vorrantekalmire-<version>-windows-x64.zip
# (target windows-zip).
if(NOT WIN32)
  return()
endif()

# The static SDL2_mixer's package leaves out the SDL2 beneath it: named here, so
# that the linker meets SDL2 after the mixer.
if(TARGET SDL2_mixer::SDL2_mixer-static)
  set_property(TARGET SDL2_mixer::SDL2_mixer-static APPEND PROPERTY INTERFACE_LINK_LIBRARIES
                                                                   SDL2::SDL2)
endif()

set(VK_PRODUCT_NAME "Vorrantekalmire")

set_target_properties(vorrantekalmire PROPERTIES WIN32_EXECUTABLE ON)
if(MINGW)
  # No runtime DLLs to ship: libgcc, libstdc++ and winpthread go into the exe.
  # The link time would go into the PE header: the same sources give the same exe.
  target_link_options(vorrantekalmire PRIVATE -static -static-libgcc -static-libstdc++
                      LINKER:--no-insert-timestamp $<$<CONFIG:Release,MinSizeRel>:-s>)
endif()

# ---- version resource (and the icon, once the art has one)
enable_language(RC)
set(VK_WINDOWS_ICON "" CACHE FILEPATH "The .ico of vorrantekalmire.exe (found in the tree when empty)")
if(NOT VK_WINDOWS_ICON)
  file(GLOB_RECURSE _vk_icons ${PROJECT_SOURCE_DIR}/packaging/*.ico ${PROJECT_SOURCE_DIR}/icons/*.ico
       ${PROJECT_SOURCE_DIR}/gfx/*.ico)
  list(SORT _vk_icons)
  if(_vk_icons)
    list(GET _vk_icons 0 VK_WINDOWS_ICON)
  endif()
endif()
if(VK_WINDOWS_ICON)
  # The first icon resource is the one Explorer and the taskbar show.
  set(VK_RC_ICON "1 ICON \"${VK_WINDOWS_ICON}\"")
  message(STATUS "Windows icon: ${VK_WINDOWS_ICON}")
else()
  set(VK_RC_ICON "// No .ico in the tree yet: the exe shows Windows' default icon.")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/vorrantekalmire.rc.in
               ${PROJECT_BINARY_DIR}/vorrantekalmire.rc @ONLY)
target_sources(vorrantekalmire PRIVATE ${PROJECT_BINARY_DIR}/vorrantekalmire.rc)
if(VK_WINDOWS_ICON)
  set_source_files_properties(${PROJECT_BINARY_DIR}/vorrantekalmire.rc PROPERTIES
                              OBJECT_DEPENDS ${VK_WINDOWS_ICON})
endif()

# ---- imports: only DLLs that every Windows has
if(CMAKE_OBJDUMP)
  set(VK_OBJDUMP ${CMAKE_OBJDUMP})
else()
  find_program(VK_OBJDUMP NAMES x86_64-w64-mingw32-objdump objdump REQUIRED)
endif()
add_custom_command(TARGET vorrantekalmire POST_BUILD
  COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${VK_OBJDUMP} -DEXE=$<TARGET_FILE:vorrantekalmire>
          -P ${CMAKE_CURRENT_LIST_DIR}/check_imports.cmake
  VERBATIM)

# ---- the zip: exe, gfx/ and sfx/ side by side, the licence and the notices of the
# libraries built into the exe; the same bytes from the same commit (pack_zip.cmake)
set(VK_ZIP_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-windows-x64.zip)
set(_vk_zip_stage ${PROJECT_BINARY_DIR}/zip-stage)
file(GLOB_RECURSE _vk_gfx_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/gfx/*)
file(GLOB_RECURSE _vk_sfx_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/sfx/*)
# A tree without its sounds yet packs a silent game.
set(_vk_copy_sfx)
if(_vk_sfx_files)
  set(_vk_copy_sfx COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/sfx
                   ${_vk_zip_stage}/sfx)
endif()
vk_pack_zip_command(_vk_pack_zip ${_vk_zip_stage} ${PROJECT_BINARY_DIR}/${VK_ZIP_NAME}
                    $<TARGET_FILE_NAME:vorrantekalmire>)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${VK_ZIP_NAME}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${_vk_zip_stage}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_vk_zip_stage}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:vorrantekalmire> ${_vk_zip_stage}/
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/gfx ${_vk_zip_stage}/gfx
  ${_vk_copy_sfx}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/LICENSE ${_vk_zip_stage}/LICENSE.txt
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/windows/THIRD-PARTY.txt
          ${_vk_zip_stage}/THIRD-PARTY.txt
  COMMAND ${_vk_pack_zip}
  DEPENDS vorrantekalmire ${_vk_gfx_files} ${_vk_sfx_files} ${PROJECT_SOURCE_DIR}/LICENSE
          ${PROJECT_SOURCE_DIR}/packaging/windows/THIRD-PARTY.txt
          ${CMAKE_CURRENT_LIST_DIR}/pack_zip.cmake ${CMAKE_CURRENT_LIST_DIR}/reproducible.cmake
  COMMENT "Packing ${VK_ZIP_NAME}"
  VERBATIM)
add_custom_target(windows-zip DEPENDS ${PROJECT_BINARY_DIR}/${VK_ZIP_NAME})
