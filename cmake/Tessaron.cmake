# Shared build helpers: engine libraries (never Qt), GUI libraries, tests.

find_program(TESS_CCACHE ccache)
if(TESS_CCACHE)
  set(CMAKE_CXX_COMPILER_LAUNCHER env
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${TESS_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${TESS_CCACHE})
endif()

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

# tess_ui_library(<name> SOURCES ... [DEPS ...])
# A Qt Widgets static library (moc, uic and rcc on), with a precompiled header.
function(tess_ui_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON AUTOUIC ON AUTORCC ON)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC Qt6::Widgets ${A_DEPS})
  target_precompile_headers(${name} PRIVATE <QtWidgets>)
  tess_warnings(${name})
endfunction()

# tess_test(<name> SOURCES ... [DEPS ...] [QT])
# One GoogleTest executable registered with ctest. TESS_TEST_DATA points at the
# suite's data/ folder. QT tests get a QApplication (offscreen) from their main.
function(tess_test name)
  cmake_parse_arguments(A "QT" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    TESS_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data"
    TESS_BINARY_DIR="${PROJECT_BINARY_DIR}"
    TESS_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(A_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_link_libraries(${name} PRIVATE ${A_DEPS} tess_qt_test_main Qt6::Test GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest_main GTest::gmock)
  endif()
  tess_warnings(${name})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TZ=UTC;LC_ALL=C.UTF-8"
               TIMEOUT 600)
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
