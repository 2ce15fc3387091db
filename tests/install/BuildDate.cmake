# The build's day follows SOURCE_DATE_EPOCH for a reproducible build, and a build on a later day
# writes its own day over an older one.
file(REMOVE_RECURSE "${WORK}")
set(out "${WORK}/VelutraBuildDate.h")
execute_process(COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=86400
                        ${CMAKE_COMMAND} -DOUT=${out} -P "${SOURCE}/cmake/BuildDate.cmake" RESULT_VARIABLE rc)
file(READ "${out}" text)
if(NOT rc EQUAL 0 OR NOT text MATCHES "#define VELUTRA_BUILD_DATE \"1970-01-02\"")
  message(SEND_ERROR "SOURCE_DATE_EPOCH=86400 gave: ${text}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=SOURCE_DATE_EPOCH
                        ${CMAKE_COMMAND} -DOUT=${out} -P "${SOURCE}/cmake/BuildDate.cmake" RESULT_VARIABLE rc)
file(READ "${out}" text)
string(TIMESTAMP today "%Y-%m-%d" UTC)
if(NOT rc EQUAL 0 OR NOT text MATCHES "#define VELUTRA_BUILD_DATE \"${today}\"")
  message(SEND_ERROR "a build today gave: ${text}")
endif()
file(REMOVE_RECURSE "${WORK}")
