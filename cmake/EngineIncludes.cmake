# Engines never include the console's application object
# (console/frame/PilotdeskGUIApp.h): they take what they need of the
# application through arguments or hooks that the console installs at start-up,
# so that a test or a job thread drives them without a console. Only the
# object's own files include its header.
#
# Included by Tessaron.cmake, which checks at the configure step; also run as
# a script by a test, which checks the files as they are when the tests run:
#   cmake -DTESS_ENGINE_FILES=<file listing the engine files> -P EngineIncludes.cmake
include_guard(GLOBAL)

# The files of `files` (absolute paths) that include the application object's
# header, in `out`.
function(tess_files_including_app_object files out)
  set(found "")
  foreach(file IN LISTS files)
    get_filename_component(name ${file} NAME_WE)
    get_filename_component(dir ${file} DIRECTORY)
    if(name STREQUAL "PilotdeskGUIApp" AND dir MATCHES "/console/frame$")
      continue()
    endif()
    if(EXISTS ${file})
      file(STRINGS ${file} hits
           REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]([^\">]*/)?PilotdeskGUIApp\\.h[\">]")
      if(hits)
        list(APPEND found ${file})
      endif()
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED TESS_ENGINE_FILES)
  file(STRINGS ${TESS_ENGINE_FILES} files)
  tess_files_including_app_object("${files}" offenders)
  if(offenders)
    list(JOIN offenders "\n  " text)
    message(FATAL_ERROR "engine files include the application object (console/frame/PilotdeskGUIApp.h):\n  ${text}")
  endif()
  list(LENGTH files count)
  message(STATUS "${count} engine files, none includes the application object")
endif()
