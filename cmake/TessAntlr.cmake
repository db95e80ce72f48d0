# ANTLR 2 grammars generated at build time by runantlr, shared by every room
# that reads a text format through a generated scanner and parser.
include_guard(GLOBAL)

find_program(RUNANTLR runantlr REQUIRED)
find_path(ANTLR2_INCLUDE_DIR antlr/CharScanner.hpp REQUIRED)
find_library(ANTLR2_LIBRARY NAMES antlr-pic antlr REQUIRED)

# tess_antlr_grammar(<sources_var> GRAMMAR <file.g> DIR <output folder>
#                    CLASSES <Parser> <Lexer> ... VOCAB <Name> COMMENT <text>)
# Generates <Class>.cpp/.hpp for each class and <Vocab>TokenTypes.hpp into DIR
# whenever the grammar changes. The .cpp files come back in <sources_var>,
# compiled without warnings of their own (generated code).
function(tess_antlr_grammar out)
  cmake_parse_arguments(A "" "GRAMMAR;DIR;VOCAB;COMMENT" "CLASSES" ${ARGN})
  set(outputs ${A_DIR}/${A_VOCAB}TokenTypes.hpp)
  set(sources "")
  foreach(cls IN LISTS A_CLASSES)
    list(APPEND outputs ${A_DIR}/${cls}.cpp ${A_DIR}/${cls}.hpp)
    list(APPEND sources ${A_DIR}/${cls}.cpp)
  endforeach()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${A_DIR}
    COMMAND ${RUNANTLR} -o ${A_DIR} ${A_GRAMMAR}
    DEPENDS ${A_GRAMMAR}
    COMMENT "${A_COMMENT}"
    VERBATIM)
  set_source_files_properties(${sources} PROPERTIES GENERATED TRUE COMPILE_OPTIONS "-w")
  set(${out} ${sources} PARENT_SCOPE)
endfunction()
