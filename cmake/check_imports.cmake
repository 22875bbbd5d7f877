# Fails the build when the exe imports a DLL that Windows itself does not ship
# (a MinGW runtime, SDL2.dll, zlib1.dll...): the zip must run on a bare Windows.
# The exe is removed then, so the next build links it and checks it again.
#   cmake -DOBJDUMP=... -DEXE=... -P check_imports.cmake
cmake_minimum_required(VERSION 3.25)
set(allowed
  advapi32.dll comctl32.dll comdlg32.dll dwmapi.dll gdi32.dll imm32.dll kernel32.dll
  msvcrt.dll ole32.dll oleaut32.dll opengl32.dll setupapi.dll shell32.dll shlwapi.dll
  user32.dll uxtheme.dll version.dll winmm.dll ws2_32.dll)

execute_process(COMMAND ${OBJDUMP} -p ${EXE} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE ${EXE})
  message(FATAL_ERROR "${OBJDUMP} -p ${EXE} failed (${rc})")
endif()
string(REGEX MATCHALL "DLL Name: [^\r\n]+" lines "${dump}")
set(imports)
set(foreign)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "DLL Name: *" "" dll "${line}")
  string(STRIP "${dll}" dll)
  list(APPEND imports ${dll})
  string(TOLOWER "${dll}" lower)
  if(NOT lower IN_LIST allowed)
    list(APPEND foreign ${dll})
  endif()
endforeach()
if(NOT imports)
  file(REMOVE ${EXE})
  message(FATAL_ERROR "found no DLL imports in ${EXE}: is it a Windows executable?")
endif()
list(JOIN imports " " shown)
if(foreign)
  file(REMOVE ${EXE})
  list(JOIN foreign " " bad)
  message(FATAL_ERROR "${EXE} imports DLLs that Windows does not have: ${bad} (all: ${shown})")
endif()
message(STATUS "DLL imports: ${shown}")
