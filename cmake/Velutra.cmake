# Helpers that keep every module's build description to one line.

# Only the headers nearly every file includes: the umbrella headers would make a precompiled
# header of hundreds of megabytes that costs more to load than it saves.
set(VELUTRA_PCH_HEADERS <QObject> <QString> <QStringList> <QByteArray> <QList> <QVariant> <QPointer>
  <functional> <memory> <string> <vector>)

# The core's precompiled header: Qt Core only, so the core and what builds on it alone never link Qt
# Gui or Widgets. No library of the program links Qt Network: the network module (src/net) does.
add_library(velutra_core_pch STATIC "${CMAKE_SOURCE_DIR}/cmake/pch.cpp")
target_link_libraries(velutra_core_pch PUBLIC Qt6::Core Threads::Threads PkgConfig::CANBERRA)
target_precompile_headers(velutra_core_pch PUBLIC ${VELUTRA_PCH_HEADERS})

# One precompiled header shared by every other target (same flags everywhere).
add_library(velutra_pch STATIC "${CMAKE_SOURCE_DIR}/cmake/pch.cpp")
target_link_libraries(velutra_pch PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets Qt6::DBus Threads::Threads PkgConfig::CANBERRA)
target_precompile_headers(velutra_pch PUBLIC ${VELUTRA_PCH_HEADERS} <QWidget>)

# Everything the executable and the tests link: grows as modules are added.
add_library(velutra_all INTERFACE)

# velutra_module(<folder> [CORE] [DEPS <module>...] [LIBS <target>...])
# Builds every .cpp of src/<folder> into the static library velutra_<folder>.
# CORE: the folder uses no Qt Gui or Widgets, and links neither.
function(velutra_module name)
  cmake_parse_arguments(ARG "CORE" "" "DEPS;LIBS" ${ARGN})
  set(_pch velutra_pch)
  if(ARG_CORE)
    set(_pch velutra_core_pch)
  endif()
  file(GLOB _src CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  if(NOT _src MATCHES "\\.cpp")
    return()  # nothing written yet
  endif()
  add_library(velutra_${name} STATIC ${_src})
  target_include_directories(velutra_${name} PUBLIC "${CMAKE_SOURCE_DIR}/src")
  target_link_libraries(velutra_${name} PUBLIC ${_pch})
  foreach(d IN LISTS ARG_DEPS)
    target_link_libraries(velutra_${name} PUBLIC velutra_${d})
  endforeach()
  if(ARG_LIBS)
    target_link_libraries(velutra_${name} PUBLIC ${ARG_LIBS})
  endif()
  target_precompile_headers(velutra_${name} REUSE_FROM ${_pch})
  target_link_libraries(velutra_all INTERFACE velutra_${name})
endfunction()

# velutra_program_folder(<folder>)
# Adds every .cpp of src/<folder> to the program's library velutra_program. WinMain and App are each
# declared whole in one header and define their methods in the folder of the part that owns them, so
# these folders call each other both ways: as one library they link without cycles, and the folders
# stay the map of the program.
function(velutra_program_folder name)
  file(GLOB _src CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  if(NOT _src MATCHES "\\.cpp")
    return()  # nothing written yet
  endif()
  target_sources(velutra_program PRIVATE ${_src})
endfunction()

# velutra_tests(<folder> [WITH_APP | CORE] [DEPS <module>...])
# Builds every .cpp of tests/<folder> into one GoogleTest executable test_<folder>.
# WITH_APP runs the tests inside the started application (tests/common/AppTestMain.cpp).
# CORE builds the executable without Qt Gui and Widgets (a QCoreApplication, core modules only).
function(velutra_tests name)
  cmake_parse_arguments(ARG "WITH_APP;CORE" "" "DEPS" ${ARGN})
  set(_pch velutra_pch)
  set(_main velutra_test_main)
  if(ARG_CORE)
    set(_pch velutra_core_pch)
    set(_main velutra_core_test_main)
  endif()
  file(GLOB _src CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  if(NOT _src MATCHES "\\.cpp")
    return()
  endif()
  add_executable(test_${name} ${_src})
  if(ARG_WITH_APP)
    target_link_libraries(test_${name} PRIVATE velutra_app_test_main)
  endif()
  target_link_libraries(test_${name} PRIVATE ${_main} GTest::gtest GTest::gmock)
  if(TARGET velutra_${name})
    target_link_libraries(test_${name} PRIVATE velutra_${name})
  endif()
  foreach(d IN LISTS ARG_DEPS)
    target_link_libraries(test_${name} PRIVATE velutra_${d})
  endforeach()
  target_include_directories(test_${name} PRIVATE "${CMAKE_SOURCE_DIR}/tests")
  target_precompile_headers(test_${name} REUSE_FROM ${_pch})
  gtest_discover_tests(test_${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS ${name})
  # The tests of a source that mounts sticks (through one of the test support's disks) bear the label
  # "stick" as well, so that they can be run on their own, side by side (scripts/stress-sticks).
  set(_sticks "")
  foreach(_f IN LISTS _src)
    file(READ "${_f}" _text)
    if(_text MATCHES "common/(FatImage|LoopImage|SilentStick|StoppedDisk)\\.h")
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_f}")
      string(REGEX MATCHALL "TEST(_F)?\\([ \t\r\n]*[A-Za-z0-9_]+,[ \t\r\n]*[A-Za-z0-9_]+\\)" _found "${_text}")
      foreach(_t IN LISTS _found)
        string(REGEX REPLACE "TEST(_F)?\\([ \t\r\n]*([A-Za-z0-9_]+),[ \t\r\n]*([A-Za-z0-9_]+)\\)" "\\2.\\3" _t "${_t}")
        list(APPEND _sticks "${_t}")
      endforeach()
    endif()
  endforeach()
  if(_sticks)
    set(_labels "${CMAKE_CURRENT_BINARY_DIR}/test_${name}_stick_labels.cmake")
    file(WRITE "${_labels}" "set_tests_properties(${_sticks} PROPERTIES LABELS \"${name};stick\")\n")
    # Read by CTest after the discovered tests: gtest_discover_tests put its own file first.
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_labels}")
  endif()
endfunction()

# velutra_check_layers(<library>...)
# The libraries from the bottom up: configuration fails when one links a library named after it.
function(velutra_check_layers)
  set(_below "")
  foreach(lib IN LISTS ARGN)
    if(TARGET ${lib})
      get_target_property(_links ${lib} LINK_LIBRARIES)
      foreach(l IN LISTS _links)
        if(l IN_LIST ARGN AND NOT l IN_LIST _below)
          message(FATAL_ERROR "${lib} links ${l}, which is not below it")
        endif()
      endforeach()
      list(APPEND _below ${lib})
    endif()
  endforeach()
endfunction()
