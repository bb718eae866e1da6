# stepper_translation_sources(<out-var>
#     DIRS <folder>...          the folders whose .h and .cpp hold user texts
#     GENERATED <file>          a file written here, read by lupdate only
#     [INCLUDE_DIRS <folder>...] where the sources' #include "..." are found
#     [LIST_FILE <file>])       the same for lupdate as an @list file (-I lines,
#                               then one file a line), for the tests
#
# Sets <out-var> to the files lupdate reads for translations/stepper_en.ts.
#
# lupdate sees QCoreApplication::translate("Limits", "...") but not
# QCoreApplication::translate(kContext, "...") with the context in a named
# constant, as commands.cpp and limits.cpp write it. For each source with
#     const char* const kContext = "<context>";
# the texts it passes that way are written to <file> as
# QT_TRANSLATE_NOOP("<context>", "...") for lupdate to find. The file is
# written again whenever a source changes (CMake re-runs then).
function(stepper_translation_sources out_var)
  cmake_parse_arguments(arg "" "GENERATED;LIST_FILE" "DIRS;INCLUDE_DIRS" ${ARGN})
  set(sources)
  foreach(dir IN LISTS arg_DIRS)
    file(GLOB found CONFIGURE_DEPENDS "${dir}/*.h" "${dir}/*.cpp")
    list(APPEND sources ${found})
  endforeach()
  list(SORT sources)

  set(out "// Written by CMake (translations/TranslationSources.cmake) for lupdate; not compiled.\n")
  string(APPEND out "// The texts the sources translate in a context held in a named constant.\n")
  foreach(source IN LISTS sources)
    file(READ "${source}" text)
    if(NOT text MATCHES [=[const char\* const kContext = ("[^"]*");]=])
      continue()
    endif()
    set(context "${CMAKE_MATCH_1}")
    # Keep CMake's list separators out of what is matched.
    string(REPLACE ";" "@semicolon@" text "${text}")
    string(REPLACE "[" "@open@" text "${text}")
    string(REPLACE "]" "@close@" text "${text}")
    string(REGEX MATCHALL [=[translate\(kContext, *"([^"\\]|\\.)*"\)]=] calls "${text}")
    foreach(call IN LISTS calls)
      string(REGEX REPLACE [=[^translate\(kContext, *(".*")\)$]=] [=[\1]=] literal "${call}")
      string(REPLACE "@semicolon@" ";" literal "${literal}")
      string(REPLACE "@open@" "[" literal "${literal}")
      string(REPLACE "@close@" "]" literal "${literal}")
      string(APPEND out "QT_TRANSLATE_NOOP(${context}, ${literal})\n")
    endforeach()
  endforeach()
  _stepper_write_if_changed("${arg_GENERATED}" "${out}")

  list(APPEND sources "${arg_GENERATED}")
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
