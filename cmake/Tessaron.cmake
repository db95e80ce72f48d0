# Shared build helpers: engine libraries (never Qt), GUI libraries, tests.

# ccache, shared by every clone on the machine: paths below the source root are
# hashed relative to it (CCACHE_BASEDIR) and the debug information and __FILE__
# name files relative to it too, so a fresh clone in another folder reuses
# what an earlier clone compiled.
find_program(TESS_CCACHE ccache)
if(TESS_CCACHE)
  set(_tess_ccache env
      CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}
      CCACHE_NOHASHDIR=1
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${TESS_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_tess_ccache})
  set(CMAKE_C_COMPILER_LAUNCHER ${_tess_ccache})
endif()
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=)

# Line tables are enough for backtraces and profiles; full debug information
# doubled the compile time of every source.
add_compile_options($<$<CONFIG:RelWithDebInfo>:-g1>)

function(tess_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# tess_engine_library(<name> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# A plain C++20 static library. It must not link Qt, directly or through its
# dependencies; tess_check_engines_free_of_qt() fails the configure step if it does.
function(tess_engine_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  tess_warnings(${name})
  set_property(GLOBAL APPEND PROPERTY TESS_ENGINE_LIBS ${name})
endfunction()

# Precompiled headers shared across targets. A header is compiled once, by a
# small donor library with the same flags as its users, and every user reuses
# it; one per kind of target:
#   ui       Qt Widgets libraries
#   qt_test  test programs that drive widgets (compiled at -O1)
#   test     the other test programs (compiled at -O1)
function(_tess_shared_pch kind out)
  set(donor tess_pch_${kind})
  if(NOT TARGET ${donor})
    add_library(${donor} STATIC ${PROJECT_SOURCE_DIR}/cmake/pch_donor.cpp)
    set(std_headers <filesystem> <string> <vector> <map> <functional> <memory>
                    <fstream> <sstream>)
    if(kind STREQUAL "ui")
      target_link_libraries(${donor} PUBLIC Qt6::Widgets)
      target_precompile_headers(${donor} PRIVATE <QtWidgets>)
    elseif(kind STREQUAL "qt_test")
      # Network as in every widget test (through tess_qt_test_main): QtTest
      # reads QT_NETWORK_LIB, and the header is used only where it is the same.
      target_link_libraries(${donor} PUBLIC Qt6::Widgets Qt6::Network GTest::gtest GTest::gmock)
      _tess_qt_test_headers(${donor})
      target_precompile_headers(${donor} PRIVATE <QtWidgets> <QtTest> <gtest/gtest.h>
                                <gmock/gmock.h> ${std_headers})
    else()
      target_link_libraries(${donor} PUBLIC GTest::gtest GTest::gmock)
      target_precompile_headers(${donor} PRIVATE <gtest/gtest.h> <gmock/gmock.h> ${std_headers})
    endif()
    if(NOT kind STREQUAL "ui")
      target_compile_options(${donor} PRIVATE -O1)
    endif()
    tess_warnings(${donor})
  endif()
  set(${out} ${donor} PARENT_SCOPE)
endfunction()

# Qt6::Test's headers and define without its other usage requirements: those
# put the target's absolute source and build folders on every compile line,
# which no test reads and which keep a clone elsewhere from reusing objects.
function(_tess_qt_test_headers target)
  target_include_directories(${target} SYSTEM PRIVATE
    $<TARGET_PROPERTY:Qt6::Test,INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_definitions(${target} PRIVATE QT_TESTLIB_LIB)
endfunction()

# tess_ui_library(<name> SOURCES ... [DEPS ...])
# A Qt Widgets static library (moc, uic and rcc on), with the shared
# precompiled header of Qt Widgets.
function(tess_ui_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON AUTOUIC ON AUTORCC ON)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC Qt6::Widgets ${A_DEPS})
  _tess_shared_pch(ui pch)
  target_precompile_headers(${name} REUSE_FROM ${pch})
  tess_warnings(${name})
endfunction()

# tess_test(<name> SOURCES ... [DEPS ...] [QT] [SERIAL])
# One GoogleTest executable registered with ctest. TESS_TEST_DATA (from
# support/TestPaths.h) points at the suite's data/ folder. QT tests get a
# QApplication (offscreen) from their main. SERIAL tests run while no other
# test runs (a flood that must outrun the program it measures).
function(tess_test name)
  cmake_parse_arguments(A "QT;SERIAL" "" "SOURCES;DEPS" ${ARGN})
  set(serial "")
  if(A_SERIAL)
    set(serial RUN_SERIAL TRUE)
  endif()
  set(TESS_PATHS_DATA ${CMAKE_CURRENT_SOURCE_DIR}/data)
  # The program's paths (support/TestPaths.h) in a source of their own, so
  # that no other compile line holds an absolute path.
  set(paths_source ${CMAKE_CURRENT_BINARY_DIR}/${name}_paths.cpp)
  file(CONFIGURE OUTPUT ${paths_source} @ONLY CONTENT [[
// Generated by the build: where this test program finds its files.
#include "support/TestPaths.h"
namespace tess_test {
const char* dataDir() { return "@TESS_PATHS_DATA@"; }
const char* binaryDir() { return "@PROJECT_BINARY_DIR@"; }
const char* sourceDir() { return "@PROJECT_SOURCE_DIR@"; }
}  // namespace tess_test
]])
  add_executable(${name} ${A_SOURCES} ${paths_source})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  if(A_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_link_libraries(${name} PRIVATE ${A_DEPS} tess_qt_test_main $<LINK_ONLY:Qt6::Test>
                          GTest::gtest GTest::gmock)
    _tess_qt_test_headers(${name})
    _tess_shared_pch(qt_test pch)
  else()
    target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest_main GTest::gmock)
    _tess_shared_pch(test pch)
  endif()
  target_precompile_headers(${name} REUSE_FROM ${pch})
  # Test code itself is compiled for a quick build; the code under test keeps
  # the optimisation of its libraries. GCC 12 warns wrongly about the
  # inlined copy in std::string(n, c) + "text" at this level (array bounds,
  # string overflow).
  target_compile_options(${name} PRIVATE -O1 -Wno-array-bounds -Wno-stringop-overflow)
  tess_warnings(${name})
  # Each test carries its program's name as its label (ctest -L, scripts/sanitize.sh --changed).
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TZ=UTC;LC_ALL=C.UTF-8"
               TIMEOUT 600
               LABELS ${name}
               ${serial})
endfunction()

function(_tess_collect_links target out)
  set(seen ${${out}})
  get_target_property(libs ${target} LINK_LIBRARIES)
  get_target_property(ilibs ${target} INTERFACE_LINK_LIBRARIES)
  foreach(lib IN LISTS libs ilibs)
    if(NOT lib OR lib MATCHES "NOTFOUND$" OR lib IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${lib})
    if(TARGET ${lib})
      get_target_property(imported ${lib} IMPORTED)
      if(NOT imported)
        _tess_collect_links(${lib} seen)
      endif()
    endif()
  endforeach()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(tess_check_engines_free_of_qt)
  get_property(engines GLOBAL PROPERTY TESS_ENGINE_LIBS)
  foreach(engine IN LISTS engines)
    set(all "")
    _tess_collect_links(${engine} all)
    foreach(lib IN LISTS all)
      if(lib MATCHES "^Qt[0-9]*::" OR lib MATCHES "_ui$")
        message(FATAL_ERROR "engine library '${engine}' links '${lib}': engines must stay free of Qt")
      endif()
    endforeach()
  endforeach()
endfunction()

include(EngineIncludes)

# The sources and headers beside the sources of every engine library: none may
# include the application object (EngineIncludes.cmake). Fails the configure
# step when one does, and registers a test that checks the files again when
# the tests run.
function(tess_check_engines_free_of_app_object)
  get_property(engines GLOBAL PROPERTY TESS_ENGINE_LIBS)
  set(dirs "")
  foreach(engine IN LISTS engines)
    get_target_property(sources ${engine} SOURCES)
    get_target_property(source_dir ${engine} SOURCE_DIR)
    foreach(source IN LISTS sources)
      get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
      get_filename_component(dir ${path} DIRECTORY)
      if(dir MATCHES "^${PROJECT_SOURCE_DIR}/")
        list(APPEND dirs ${dir})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  set(files "")
  foreach(dir IN LISTS dirs)
    file(GLOB found ${dir}/*.cpp ${dir}/*.h)
    list(APPEND files ${found})
  endforeach()
  list(SORT files)
  tess_files_including_app_object("${files}" offenders)
  if(offenders)
    list(JOIN offenders "\n  " text)
    message(FATAL_ERROR "engine files include the application object (console/frame/PilotdeskGUIApp.h); "
                        "give them what they need as an argument or a hook installed at start-up:\n  ${text}")
  endif()
  set(list_file ${PROJECT_BINARY_DIR}/engine_files.txt)
  list(JOIN files "\n" content)
  file(CONFIGURE OUTPUT ${list_file} CONTENT "${content}\n")
  if(TESS_BUILD_TESTS)
    add_test(NAME EngineSources.IncludeNoApplicationObject
             COMMAND ${CMAKE_COMMAND} -DTESS_ENGINE_FILES=${list_file}
                     -P ${PROJECT_SOURCE_DIR}/cmake/EngineIncludes.cmake)
  endif()
endfunction()

# Optional dependencies: a library of another room that may not exist (yet).
function(_tess_optional out)
  set(result "")
  foreach(dep IN LISTS ARGN)
    if(dep MATCHES "::")
      list(APPEND result ${dep})
    else()
      list(APPEND result "$<TARGET_NAME_IF_EXISTS:${dep}>")
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# tess_room(<name> [DEPS ...] [UI_DEPS ...])
# The usual room: every .cpp of the folder forms the engine library <name>;
# every source of its ui/ folder forms <name>_ui (Qt), linked to the engine.
# UI_DEPS may name libraries of rooms that have no Qt part yet.
function(tess_room name)
  cmake_parse_arguments(A "" "" "DEPS;UI_DEPS" ${ARGN})
  _tess_optional(A_UI_DEPS ${A_UI_DEPS})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(engine "")
  if(srcs)
    tess_engine_library(${name} SOURCES ${srcs} DEPS ${A_DEPS})
    set(engine ${name})
  endif()
  if(TESS_BUILD_GUI AND IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/ui)
    file(GLOB ui_srcs CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.h
         ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.ui ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.qrc)
    if(ui_srcs)
      tess_ui_library(${name}_ui SOURCES ${ui_srcs} DEPS ${engine} ${A_DEPS} ${A_UI_DEPS})
    endif()
  endif()
endfunction()

# tess_test_room(<name> [DEPS ...] [UI_DEPS ...])
# Every .cpp of the suite folder forms test_<name>; every .cpp of its ui/
# folder forms test_<name>_ui (Qt, offscreen). UI_DEPS may name libraries that
# do not exist (yet).
function(tess_test_room name)
  cmake_parse_arguments(A "" "" "DEPS;UI_DEPS" ${ARGN})
  _tess_optional(A_UI_DEPS ${A_UI_DEPS})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(srcs)
    tess_test(test_${name} SOURCES ${srcs} DEPS ${A_DEPS})
  endif()
  if(TESS_BUILD_GUI AND IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/ui)
    file(GLOB ui_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.h)
    if(ui_srcs)
      tess_test(test_${name}_ui QT SOURCES ${ui_srcs} DEPS ${A_DEPS} ${A_UI_DEPS})
    endif()
  endif()
endfunction()
