# Debian packages, made with `cpack -G DEB` in the build tree: vekt-ofx-plugins, the bundles in
# the standard OpenFX folder, and vekt-render, the program in /usr/bin, which needs them. The
# runtime libraries come from dpkg-shlibdeps; the OpenCL driver is any package that provides
# one, PoCL first.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vekt)
set(CPACK_PACKAGE_VENDOR "Vekt")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "Vekt developers <vekt@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Vekt OpenFX image effects")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr/OFX/Plugins")
set(CPACK_COMPONENTS_ALL plugins program)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_STRIP_FILES ON)
# The program's install step puts it here rather than beside the bundles' prefix.
set(CPACK_CUSTOM_INSTALL_VARIABLES "VEKT_PACKAGE_PROGRAM_DIR=/usr/bin")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(vekt_opencl_driver "pocl-opencl-icd | opencl-icd")

set(CPACK_DEBIAN_PLUGINS_PACKAGE_NAME vekt-ofx-plugins)
set(CPACK_COMPONENT_PLUGINS_DESCRIPTION
  "Vekt OpenFX image-effect plug-ins\n Eighteen OpenFX image effects: seventeen whose pixel work\n runs as OpenCL kernels, and Time Slice, a CPU diagnostic. Installed in\n /usr/OFX/Plugins, where OpenFX hosts look for plug-ins.")
set(CPACK_DEBIAN_PLUGINS_PACKAGE_RECOMMENDS "${vekt_opencl_driver}")

set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME vekt-render)
set(CPACK_COMPONENT_PROGRAM_DESCRIPTION
  "command-line renderer for the Vekt OpenFX effects\n vekt-render applies any of the Vekt effects to images and frame sequences\n through its own OpenFX host, on an OpenCL device.")
set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS
  "vekt-ofx-plugins (= ${PROJECT_VERSION}), ${vekt_opencl_driver}")

include(CPack)
