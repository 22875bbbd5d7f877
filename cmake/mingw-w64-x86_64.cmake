# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (posix threads, for
# std::thread and chrono). VK_WIN_DEPS names the prefix of the static SDL2,
# libpng and zlib; it is searched before the compiler's own sysroot.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VK_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VK_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${VK_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${VK_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT VK_WIN_DEPS AND DEFINED ENV{VK_WIN_DEPS})
  set(VK_WIN_DEPS $ENV{VK_WIN_DEPS})
endif()
# try_compile projects see the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VK_WIN_DEPS)

set(CMAKE_FIND_ROOT_PATH ${VK_WIN_DEPS} /usr/${VK_MINGW_TRIPLE})
# Host programs (awk, python) from the build machine; everything linked from the target side.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
