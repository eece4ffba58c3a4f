# Builds a bench tool that acts on a window of the X server from outside its
# program (see XWindowTool.h), when the xcb library is there.
#   add_x_window_tool(<name> <source> [<library>...])
function(add_x_window_tool name source)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(XCB_FOR_BENCH IMPORTED_TARGET xcb)
  if(XCB_FOR_BENCH_FOUND)
    add_executable(${name} ${source} ${CMAKE_SOURCE_DIR}/bench/support/XWindowTool.cpp)
    target_include_directories(${name} PRIVATE ${BELVANE_INCLUDE_ROOT})
    target_link_libraries(${name} PRIVATE PkgConfig::XCB_FOR_BENCH ${ARGN})
  endif()
endfunction()
