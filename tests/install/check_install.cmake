# Installs the build into a fresh folder and checks that every plug-in lands in the standard
# bundle layout there. Run as: cmake -DBUILD=<build dir> -DPREFIX=<folder> -DPLUGINS=<a;b> -P
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}" --component plugins
  RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()
foreach(plugin IN LISTS PLUGINS)
  set(binary "${PREFIX}/${plugin}.ofx.bundle/Contents/Linux-x86-64/${plugin}.ofx")
  if(NOT EXISTS "${binary}")
    message(FATAL_ERROR "not installed: ${binary}")
  endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
