# The player tests' harness for host programs built on their own (the Windows
# smoke checker, the browser test's title capture): C++20 with warnings as
# errors, and the harness as a library over Xlib, XTest and GoogleTest.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
add_compile_options(-Wall -Wextra -Werror)

find_package(GTest REQUIRED)
find_package(X11 REQUIRED)
if(NOT TARGET X11::Xtst)
  message(FATAL_ERROR "libXtst is needed for the player tests' harness (Debian: libxtst-dev)")
endif()

add_library(e2e_harness STATIC ${CMAKE_CURRENT_LIST_DIR}/harness.cpp)
target_include_directories(e2e_harness PUBLIC ${CMAKE_CURRENT_LIST_DIR})
# No default program: every run here names the one it starts.
target_compile_definitions(e2e_harness PRIVATE VK_GAME_PATH="")
target_link_libraries(e2e_harness PUBLIC X11::X11 X11::Xtst GTest::gtest)
