# The browser build (emscripten, WebAssembly + WebGL 2, Web Audio): the program as
# vorrantekalmire.js and .wasm, its pictures packed into vorrantekalmire.data, its
# sounds into vorrantekalmire-sfx.data (fetched by the page once the title shows),
# our own page as index.html, and these zipped with the licence and the notices of
# the libraries inside for any static host into vorrantekalmire-<version>-web.zip
# (target web-zip).
if(NOT EMSCRIPTEN)
  return()
endif()

# The static SDL2_mixer's package leaves out the SDL2 beneath it: named here, so
# that the linker meets SDL2 after the mixer.
if(TARGET SDL2_mixer::SDL2_mixer-static)
  set_property(TARGET SDL2_mixer::SDL2_mixer-static APPEND PROPERTY INTERFACE_LINK_LIBRARIES
                                                                   SDL2::SDL2)
endif()

set(VK_WEB_ASYNCIFY ON CACHE BOOL
    "Keep the game's blocking loops, the pacing sleep giving the page its thread back")
set(VK_WEB_TEST_GFX "" CACHE PATH
    "Other pictures (damaged ones, for a test) for a second copy of the page in web-test/")

set(_vk_web_page ${CMAKE_CURRENT_LIST_DIR}/../src/platform/sdl/web_page.html)
set(_vk_web_page_script ${CMAKE_CURRENT_LIST_DIR}/web_page.cmake)
set(_vk_web_sfx_script ${CMAKE_CURRENT_LIST_DIR}/web_sfx_package.cmake)
# The helpers of emscripten's that SDL's Web Audio driver calls (its own SDL port
# asks for the same), one a line: a file, as a command line would take the `$`.
set(_vk_web_js_deps ${PROJECT_BINARY_DIR}/web_js_deps.txt)
file(WRITE ${_vk_web_js_deps} "$dynCall\n")
# The page's icon: the program's own, at the size tabs show it best from.
set(_vk_web_icon ${CMAKE_CURRENT_LIST_DIR}/../packaging/icons/hicolor/64x64/apps/vorrantekalmire.png)

# A program for the page: linked for the browser with the pictures of `gfx`
# packed beside it, the sounds of sfx/ in a package of their own, and its
# index.html in the same folder. NO_ASYNCIFY: one
# whose frames come from the browser's main-loop callback instead.
function(vk_web_program target gfx)
  cmake_parse_arguments(PARSE_ARGV 2 _arg "NO_ASYNCIFY" "" "")
  set_target_properties(${target} PROPERTIES SUFFIX ".js")
  target_link_options(${target} PRIVATE
    -sENVIRONMENT=web
    -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
    # The picture cap is 16 MiB decoded: room for it and the atlas copies, growing if need be.
    -sINITIAL_MEMORY=33554432 -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=268435456
    # The end of the program (Escape, the last wave) ends the runtime, which tells the page.
    -sEXIT_RUNTIME=1
    # SDL's Web Audio driver calls into the program through emscripten's helpers.
    -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${_vk_web_js_deps}
    # Optimised for size, with emscripten's small allocator: the page's first
    # download has a budget.
    -Oz -flto -sMALLOC=emmalloc
    # SDL's surface conversion, which the page never needs (web.cpp), left out.
    -Wl,--wrap=SDL_ConvertSurfaceFormat)
  if(VK_WEB_ASYNCIFY AND NOT _arg_NO_ASYNCIFY)
    # The pacing sleep is reached through direct calls only, so indirect calls
    # need no unwinding (a third more code and game time otherwise).
    target_link_options(${target} PRIVATE -sASYNCIFY -sASYNCIFY_IGNORE_INDIRECT=1)
  endif()
  # The pictures under /gfx, where the program looks beside itself. One file
  # each, in name order, so the package's layout is the same on every machine.
  file(GLOB _files CONFIGURE_DEPENDS ${gfx}/*)
  list(SORT _files)
  foreach(_file ${_files})
    get_filename_component(_name ${_file} NAME)
    # Quoted for a folder with spaces; '@' in a path is written '@@' for emcc.
    string(REPLACE "@" "@@" _source "${_file}")
    target_link_options(${target} PRIVATE "SHELL:--preload-file \"${_source}@/gfx/${_name}\"")
  endforeach()
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${_files})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DJS=$<TARGET_FILE:${target}>
            -DDATA=$<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_BASE_NAME:${target}>.data
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/web_package_uuid.cmake
    VERBATIM)

  get_target_property(_dir ${target} RUNTIME_OUTPUT_DIRECTORY)
  if(NOT _dir)
    set(_dir ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  get_target_property(_name ${target} OUTPUT_NAME)
  if(NOT _name)
    set(_name ${target})
  endif()

  # The sounds, packed apart from the program so that the title never waits for
  # them, with the package's index for the page.
  file(GLOB _sfx CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/sfx/*)
  set(_sfx_data ${_dir}/${_name}-sfx.data)
  set(_sfx_index ${_dir}/${_name}-sfx.json)
  add_custom_command(OUTPUT ${_sfx_data} ${_sfx_index}
    COMMAND ${CMAKE_COMMAND} -DSFX=${PROJECT_SOURCE_DIR}/sfx -DOUT=${_sfx_data}
            -DINDEX=${_sfx_index} -P ${_vk_web_sfx_script}
    DEPENDS ${_sfx} ${_vk_web_sfx_script}
    COMMENT "Packing the sounds of ${target}"
    VERBATIM)

  # The page, told the sizes of what it loads, for its progress bar, and the
  # sounds' index.
  add_custom_command(OUTPUT ${_dir}/index.html
    COMMAND ${CMAKE_COMMAND} -DIN=${_vk_web_page} -DOUT=${_dir}/index.html -DDIR=${_dir}
            -DNAME=${_name} -DSFX_INDEX=${_sfx_index} -P ${_vk_web_page_script}
    DEPENDS ${target} ${_vk_web_page} ${_vk_web_page_script} ${_sfx_index}
    COMMENT "Writing the page of ${target}"
    VERBATIM)
  add_custom_target(${target}-page ALL DEPENDS ${_dir}/index.html)
  configure_file(${_vk_web_icon} ${_dir}/icon.png COPYONLY)
endfunction()

# The game's own code compiled for size too, and linked as one (see the link's -Oz).
foreach(_lib game platform_common platform_sdl)
  target_compile_options(${_lib} PRIVATE -Oz -flto)
endforeach()

vk_web_program(vorrantekalmire ${PROJECT_SOURCE_DIR}/gfx)

set(VK_WEB_ZIP_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-web.zip)
set(_vk_web_stage ${CMAKE_CURRENT_BINARY_DIR}/web-stage)
set(_vk_web_files index.html vorrantekalmire.js vorrantekalmire.wasm vorrantekalmire.data
    vorrantekalmire-sfx.data icon.png)
list(TRANSFORM _vk_web_files PREPEND ${CMAKE_CURRENT_BINARY_DIR}/ OUTPUT_VARIABLE _vk_web_paths)
# With the licence, and the same bytes from the same commit (pack_zip.cmake).
vk_pack_zip_command(_vk_pack_zip ${_vk_web_stage} ${CMAKE_CURRENT_BINARY_DIR}/${VK_WEB_ZIP_NAME})
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${VK_WEB_ZIP_NAME}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${_vk_web_stage}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_vk_web_stage}
  COMMAND ${CMAKE_COMMAND} -E copy ${_vk_web_paths} ${_vk_web_stage}/
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/LICENSE ${_vk_web_stage}/LICENSE.txt
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/web/THIRD-PARTY.txt
          ${_vk_web_stage}/THIRD-PARTY.txt
  COMMAND ${_vk_pack_zip}
  DEPENDS vorrantekalmire ${CMAKE_CURRENT_BINARY_DIR}/index.html ${_vk_web_icon}
          ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/packaging/web/THIRD-PARTY.txt
          ${CMAKE_CURRENT_LIST_DIR}/pack_zip.cmake
          ${CMAKE_CURRENT_LIST_DIR}/reproducible.cmake
  COMMENT "Packing ${VK_WEB_ZIP_NAME}"
  VERBATIM)
add_custom_target(web-zip ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${VK_WEB_ZIP_NAME})

# The same program over other pictures, in a folder of its own.
if(VK_WEB_TEST_GFX)
  add_executable(vorrantekalmire_test_gfx ${PROJECT_SOURCE_DIR}/src/main.cpp)
  target_link_libraries(vorrantekalmire_test_gfx PRIVATE game platform_sdl)
  set_target_properties(vorrantekalmire_test_gfx PROPERTIES OUTPUT_NAME vorrantekalmire
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/web-test)
  vk_web_program(vorrantekalmire_test_gfx ${VK_WEB_TEST_GFX})
endif()
