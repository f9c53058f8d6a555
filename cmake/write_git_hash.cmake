# Writes the header naming the commit the sources are at, on every build.
# Usage: cmake -DGIT=<git> -DSOURCE_DIR=<dir> -DOUTPUT=<file> -P write_git_hash.cmake
# The file is rewritten only when the text changes, so an unchanged commit
# rebuilds nothing.
set(hash "")
if(GIT)
  execute_process(COMMAND ${GIT} rev-parse HEAD
                  WORKING_DIRECTORY ${SOURCE_DIR}
                  OUTPUT_VARIABLE hash OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT hash MATCHES "^[0-9a-f]+$")
  set(hash "0000000000000000000000000000000000000000")
endif()
set(text "#pragma once\n#define ZAN_GIT_HASH \"${hash}\"\n")
set(old "")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUTPUT} "${text}")
endif()
