# Makes one program's manual page with help2man from its --help and
# --version, compressed as Debian wants it (gzip -9n: no name, no time stamp).
#
#   cmake -DHELP2MAN=... -DGZIP=... -DPROGRAM=<path> -DNAME=<one line>
#         -DINCLUDE=<file.h2m> -DEPOCH=<seconds> -DOUTPUT=<page.1.gz>
#         [-DVERSION_STRING=<version>] -P manpage.cmake
#
# The program is run by its name, found on PATH, so that the page shows
# "stepper-cli", not the build folder. EPOCH dates the page (the release's
# date from CHANGELOG), so that the same sources make the same page.
# VERSION_STRING is for a program without --version.
foreach(var HELP2MAN GZIP PROGRAM NAME INCLUDE EPOCH OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "manpage.cmake: ${var} is not set")
  endif()
endforeach()

get_filename_component(dir "${PROGRAM}" DIRECTORY)
get_filename_component(program "${PROGRAM}" NAME)
string(REGEX REPLACE "\\.gz$" "" page "${OUTPUT}")
get_filename_component(page_dir "${page}" DIRECTORY)
file(MAKE_DIRECTORY "${page_dir}")

set(ENV{PATH} "${dir}:$ENV{PATH}")
set(ENV{SOURCE_DATE_EPOCH} "${EPOCH}")
# help2man's own words (NAME, "manual page for") in English.
set(ENV{LC_ALL} C.UTF-8)
set(ENV{LANGUAGE} "")

set(args --no-info --section=1 "--name=${NAME}" "--include=${INCLUDE}" "--output=${page}")
if(DEFINED VERSION_STRING)
  list(APPEND args "--version-string=${VERSION_STRING}")
endif()
execute_process(COMMAND "${HELP2MAN}" ${args} "${program}"
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT EXISTS "${page}")
  message(FATAL_ERROR "help2man ${program} failed (${rc}): ${err}")
endif()
execute_process(COMMAND "${GZIP}" -9nf "${page}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gzip ${page} failed")
endif()
