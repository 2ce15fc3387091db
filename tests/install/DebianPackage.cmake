# cpack -G DEB makes a package that installs under /usr and depends on the libraries the program
# loads, those loaded only when first needed included.
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND ${CMAKE_COMMAND} -E chdir "${BUILD}" cpack -G DEB -B "${WORK}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(GLOB deb "${WORK}/*.deb")
if(NOT rc EQUAL 0 OR NOT deb)
  message(FATAL_ERROR "cpack -G DEB failed: ${out}")
endif()
execute_process(COMMAND dpkg-deb -f "${deb}" Depends OUTPUT_VARIABLE depends)
foreach(p libqt6widgets6 libqt6dbus6 libqt6network6 libcanberra0 qt6-translations-l10n)
  if(NOT depends MATCHES "(^|[ ,])${p}([ ,(]|$)")
    message(SEND_ERROR "the package does not depend on ${p}: ${depends}")
  endif()
endforeach()
execute_process(COMMAND dpkg-deb -c "${deb}" OUTPUT_VARIABLE contents)
foreach(f ./usr/bin/velutra ./usr/lib/velutra/libvelutra_net.so ./usr/share/velutra/translations/fr.txt
          ./usr/share/applications/velutra.desktop ./usr/share/icons/hicolor/48x48/apps/velutra.png)
  string(FIND "${contents}" " ${f}\n" at)
  if(at LESS 0)
    message(SEND_ERROR "the package lacks ${f}")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
