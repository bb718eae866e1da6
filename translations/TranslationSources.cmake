# stepper_translation_sources(<out-var>
#     DIRS <folder>...          the folders whose .h and .cpp hold user texts
#     [INCLUDE_DIRS <folder>...] where the sources' #include "..." are found
#     [LIST_FILE <file>])       the same for lupdate as an @list file (-I lines,
#                               then one file a line), for the tests
#
# Sets <out-var> to the files lupdate reads for translations/stepper_en.ts.
# Every text is translated with its context written out at the call
# (QCoreApplication::translate("Messages", "..."), a class's own tr(), or
# QT_TRANSLATE_NOOP in a table), so lupdate files it where the program
# looks it up.
function(stepper_translation_sources out_var)
  cmake_parse_arguments(arg "" "LIST_FILE" "DIRS;INCLUDE_DIRS" ${ARGN})
  set(sources)
  foreach(dir IN LISTS arg_DIRS)
    file(GLOB found CONFIGURE_DEPENDS "${dir}/*.h" "${dir}/*.cpp")
    list(APPEND sources ${found})
  endforeach()
  list(SORT sources)

  if(arg_LIST_FILE)
    set(lines)
    foreach(dir IN LISTS arg_INCLUDE_DIRS)
      list(APPEND lines "-I${dir}")
    endforeach()
    list(APPEND lines ${sources})
    list(JOIN lines "\n" content)
    _stepper_write_if_changed("${arg_LIST_FILE}" "${content}\n")
  endif()
  set(${out_var} ${sources} PARENT_SCOPE)
endfunction()

# Writes the file only when its content changes, so what depends on it is
# not rebuilt for nothing.
function(_stepper_write_if_changed file content)
  set(old "")
  if(EXISTS "${file}")
    file(READ "${file}" old)
  endif()
  if(NOT old STREQUAL content)
    file(WRITE "${file}" "${content}")
  endif()
endfunction()
