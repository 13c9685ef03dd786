# Where vekt-render and what goes with it (its image-file module, its manual page, the farm's
# job scripts) are installed. The choice is made when installing, so that
# `cmake --install --prefix` moves all of them with the bundles: the folder a package names
# (VEKT_PACKAGE_PROGRAM_DIR, cmake/Packaging.cmake), else VEKT_PROGRAM_INSTALL_DIR, else
# /usr/local/bin when the bundles go to the standard OpenFX folder, else PREFIX/bin, where the
# program finds the bundles of PREFIX. Its companions go to ../lib/vekt and ../share of it.
set(VEKT_PROGRAM_INSTALL_DIR "" CACHE PATH
  "Where vekt-render is installed (empty: /usr/local/bin with the standard prefix, else PREFIX/bin)")

# install(CODE) text that sets vekt_program_dir, to put before the code that installs there.
set(VEKT_PROGRAM_DIR_CODE "
  set(vekt_program_dir \"${VEKT_PROGRAM_INSTALL_DIR}\")
  if(DEFINED VEKT_PACKAGE_PROGRAM_DIR)
    set(vekt_program_dir \"\${VEKT_PACKAGE_PROGRAM_DIR}\")
  endif()
  if(NOT vekt_program_dir)
    if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr/OFX/Plugins\")
      set(vekt_program_dir /usr/local/bin)
    else()
      set(vekt_program_dir \"\${CMAKE_INSTALL_PREFIX}/bin\")
    endif()
  endif()
  get_filename_component(vekt_program_parent \"\${vekt_program_dir}/..\" ABSOLUTE)
")
