# Building the target "velutra" alone in a fresh build folder copies the resources beside it: the
# program never starts without its texts, pictures and sounds. It writes the build's day too, at
# every build, so no build shows an older one's date.
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND ${CMAKE_COMMAND} -S "${SOURCE}" -B "${WORK}" -G Ninja -DVELUTRA_BUILD_TESTS=OFF
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configuration failed: ${err}")
endif()
execute_process(COMMAND "${NINJA}" -C "${WORK}" -t commands velutra RESULT_VARIABLE rc OUTPUT_VARIABLE commands)
file(REMOVE_RECURSE "${WORK}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ninja could not list the commands of velutra")
endif()
string(REGEX MATCH "copy_directory [^\n]*/resources [^\n]*/share/velutra" copy "${commands}")
if(NOT copy)
  message(FATAL_ERROR "building velutra alone does not copy resources/ to share/velutra")
endif()
if(NOT commands MATCHES "BuildDate\\.cmake")
  message(FATAL_ERROR "building velutra alone does not write the build's date")
endif()
