# add_ofx_bundle(<target> SOURCES ... [LINK_LIBRARIES ...])
# Builds <target>.ofx as a module in the OpenFX bundle layout under the build tree,
# <target>.ofx.bundle/Contents/Linux-x86-64/<target>.ofx, exporting only the two OpenFX entry
# points, and installs the bundle under the install prefix.
function(add_ofx_bundle target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LINK_LIBRARIES")
  set(binary_dir "${VEKT_BUNDLE_DIR}/${target}.ofx.bundle/Contents/Linux-x86-64")
  add_library(${target} MODULE ${arg_SOURCES})
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME "${target}"
    SUFFIX ".ofx"
    LIBRARY_OUTPUT_DIRECTORY "${binary_dir}")
  target_link_libraries(${target} PRIVATE vekt_compile_options ${arg_LINK_LIBRARIES})
  set(exports "${PROJECT_SOURCE_DIR}/cmake/ofx_exports.map")
  target_link_options(${target} PRIVATE "LINKER:--version-script=${exports}" "LINKER:--as-needed")
  # Clang links the sanitizer runtimes into the executable alone, which then lends their
  # symbols to the modules it loads.
  if(NOT (VEKT_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
    target_link_options(${target} PRIVATE "LINKER:--no-undefined")
  endif()
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${exports}")
  if(VEKT_STATIC_RUNTIME AND NOT VEKT_SANITIZE)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
  install(TARGETS ${target} LIBRARY DESTINATION "${target}.ofx.bundle/Contents/Linux-x86-64"
    COMPONENT plugins)
  set_property(GLOBAL APPEND PROPERTY VEKT_PLUGIN_TARGETS ${target})
endfunction()
