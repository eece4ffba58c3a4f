# Precompiled headers for the libraries and test binaries of the tree: the
# standard library, the Qt Core classes and the test frameworks. Without
# them every translation unit parses these headers again, a good part of its
# compile time; with them a binary parses them once.
#
# Off by default behind a compiler cache (ccache misses on precompiled
# headers unless told to be sloppy about them), on otherwise (a fresh build,
# such as CI's); -DBELVANE_PCH=ON/OFF decides either way.

if(CMAKE_CXX_COMPILER_LAUNCHER)
  set(_belvane_pch_default OFF)
else()
  set(_belvane_pch_default ON)
endif()
option(BELVANE_PCH "Precompile the common headers of each binary" ${_belvane_pch_default})

set(BELVANE_PCH_STD
  <algorithm> <atomic> <chrono> <condition_variable> <functional> <future> <map> <memory> <mutex>
  <optional> <set> <sstream> <stdexcept> <string> <thread> <tuple> <unordered_map> <utility>
  <variant> <vector>)
set(BELVANE_PCH_QT
  <QByteArray> <QCoreApplication> <QDebug> <QDir> <QElapsedTimer> <QFile> <QHash> <QList> <QMap>
  <QObject> <QString> <QThread> <QTimer> <QVariant>)

# Collects into OUT_VAR the names of the targets that TARGET links, directly
# or through the libraries it links.
function(_belvane_link_closure target out_var)
  set(seen ${${out_var}})
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue current)
    if(NOT TARGET ${current})
      continue()
    endif()
    get_target_property(type ${current} TYPE)
    set(libs "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${current} LINK_LIBRARIES)
      if(direct)
        list(APPEND libs ${direct})
      endif()
    endif()
    get_target_property(iface ${current} INTERFACE_LINK_LIBRARIES)
    if(iface)
      list(APPEND libs ${iface})
    endif()
    foreach(lib IN LISTS libs)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
      if(lib MATCHES "^\\$<" OR lib IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${lib})
      list(APPEND queue ${lib})
    endforeach()
  endwhile()
  set(${out_var} ${seen} PARENT_SCOPE)
endfunction()

# The test binaries share one set of precompiled headers (the standard
# library, Qt Core and the test frameworks), made once by a library with no
# code of its own; any other library or program of at least six sources gets
# its own. A binary that uses no Qt, and a small library or program, parses
# the headers itself: making them costs more than it would save.
set(BELVANE_PCH_MIN_SOURCES 6)

function(belvane_test_headers)
  if(TARGET BelvaneTestHeaders OR NOT TARGET Qt5::Core OR NOT TARGET GTest::gtest OR NOT TARGET GTest::gmock)
    return()
  endif()
  set(source ${CMAKE_BINARY_DIR}/BelvaneTestHeaders.cpp)
  if(NOT EXISTS ${source})
    file(WRITE ${source} "// The test binaries' precompiled headers; no code of its own.\n")
  endif()
  add_library(BelvaneTestHeaders STATIC EXCLUDE_FROM_ALL ${source})
  target_link_libraries(BelvaneTestHeaders PRIVATE Qt5::Core GTest::gtest GTest::gmock)
  # Made with the test binaries' own options, or they could not use it.
  target_compile_options(BelvaneTestHeaders PRIVATE ${BELVANE_TEST_BINARY_OPTIONS})
  target_precompile_headers(BelvaneTestHeaders PRIVATE ${BELVANE_PCH_STD} ${BELVANE_PCH_QT}
                            <gtest/gtest.h> <gmock/gmock.h>)
endfunction()

function(belvane_precompile target)
  set(closure "")
  _belvane_link_closure(${target} closure)
  if(TARGET BelvaneTestHeaders AND Qt5::Core IN_LIST closure AND GTest::gtest IN_LIST closure)
    target_precompile_headers(${target} REUSE_FROM BelvaneTestHeaders)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.(cpp|cc|cxx)$")
  list(LENGTH sources count)
  if(count LESS BELVANE_PCH_MIN_SOURCES)
    return()
  endif()
  set(headers ${BELVANE_PCH_STD})
  if(Qt5::Core IN_LIST closure)
    list(APPEND headers ${BELVANE_PCH_QT})
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# Every library and executable defined in DIR and the folders below it.
function(belvane_precompile_all dir)
  belvane_test_headers()
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(imported ${target} IMPORTED)
    if(NOT imported AND NOT target STREQUAL "BelvaneTestHeaders"
       AND type MATCHES "^(SHARED_LIBRARY|STATIC_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$")
      belvane_precompile(${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    belvane_precompile_all(${sub})
  endforeach()
endfunction()
