# An install into a fresh prefix holds the program, everything it reads at start-up, the desktop
# entry and the icons; the installed program starts from there and quits through its closing.
file(REMOVE_RECURSE "${WORK}")
set(prefix "${WORK}/prefix")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${prefix}" RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()

set(expected bin/velutra lib/velutra/libvelutra_net.so share/applications/velutra.desktop)
foreach(size 16 22 24 32 48 64 128 256)
  list(APPEND expected share/icons/hicolor/${size}x${size}/apps/velutra.png)
endforeach()
file(GLOB_RECURSE resources RELATIVE "${SOURCE}/resources" "${SOURCE}/resources/*")
list(REMOVE_ITEM resources README.md velutra.desktop)
foreach(f IN LISTS resources)
  list(APPEND expected share/velutra/${f})
endforeach()
foreach(f IN LISTS expected)
  if(NOT EXISTS "${prefix}/${f}")
    message(SEND_ERROR "not installed: ${f}")
  endif()
endforeach()
if(NOT EXISTS "${prefix}/share/velutra/translations/fr.txt" OR NOT EXISTS "${prefix}/share/velutra/sounds")
  message(FATAL_ERROR "the resources are not installed")
endif()
# The desktop entry once, where the desktop looks; nothing but the program's own files beside its resources.
file(GLOB_RECURSE extra LIST_DIRECTORIES false RELATIVE "${prefix}/share/velutra" "${prefix}/share/velutra/*")
foreach(f IN LISTS extra)
  if(NOT EXISTS "${SOURCE}/resources/${f}" OR f STREQUAL "velutra.desktop")
    message(SEND_ERROR "stray file installed: share/velutra/${f}")
  endif()
endforeach()

file(STRINGS "${prefix}/share/applications/velutra.desktop" exec REGEX "^Exec=")
if(NOT exec STREQUAL "Exec=velutra %F")
  message(SEND_ERROR "the desktop entry starts \"${exec}\"")
endif()
file(STRINGS "${prefix}/share/applications/velutra.desktop" comment REGEX "^Comment\\[fr\\]=.")
if(NOT comment)
  message(SEND_ERROR "the desktop entry has no French comment")
endif()
find_program(VALIDATE desktop-file-validate REQUIRED)
execute_process(COMMAND "${VALIDATE}" "${prefix}/share/applications/velutra.desktop" RESULT_VARIABLE rc
                OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR out MATCHES "error")
  message(SEND_ERROR "desktop-file-validate: ${out}")
endif()

# A home of its own, and a temporary folder of its own for the socket that joins launches.
file(MAKE_DIRECTORY "${WORK}/home" "${WORK}/data" "${WORK}/shared" "${WORK}/tmp")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen HOME=${WORK}/home XDG_DATA_HOME=${WORK}/data
          XDG_DATA_DIRS=${WORK}/shared XDG_CONFIG_HOME=${WORK}/home/.config TMPDIR=${WORK}/tmp LANGUAGE=
          LC_ALL=C.UTF-8 VELUTRA_QUIT_WHEN_STARTED=1 "${prefix}/bin/velutra"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT 300)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the installed program did not start and quit (${rc}): ${out}")
endif()
# Start-up finished and the closing sequence saved the preferences.
if(NOT EXISTS "${WORK}/data/fr.Parvane.Velutra Datas/Velutra Prefs.txt")
  message(FATAL_ERROR "the installed program wrote no preferences: ${out}")
endif()

# Without its resources it refuses to start and names where it looked.
file(RENAME "${prefix}/share/velutra" "${prefix}/share/velutra-away")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen HOME=${WORK}/home XDG_DATA_HOME=${WORK}/data
          XDG_DATA_DIRS=${WORK}/shared TMPDIR=${WORK}/tmp VELUTRA_QUIT_WHEN_STARTED=1 "${prefix}/bin/velutra"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT 300)
if(rc EQUAL 0 OR NOT out MATCHES "cannot find its resources" OR NOT out MATCHES "${prefix}/share/velutra")
  message(FATAL_ERROR "started without its resources (${rc}): ${out}")
endif()
file(REMOVE_RECURSE "${WORK}")
