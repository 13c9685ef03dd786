# Debian packages, made with `cpack -G DEB` in the build tree: vekt-ofx-plugins, the bundles in
# the standard OpenFX folder, and vekt-render, the program in /usr/bin, which needs them. The
# OpenCL driver is any package that provides one, PoCL first. cmake/DebianStaging.cmake
# completes each package once CPack has installed it: binaries without their notes, the
# runtime libraries from dpkg-shlibdeps, the changelog, the copyright file made from LICENSE,
# the lintian overrides.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vekt)
set(CPACK_PACKAGE_VENDOR "The Vekt developers")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "Vekt developers <developers@vekt.dev>")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr/OFX/Plugins")
set(CPACK_COMPONENTS_ALL plugins program)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_STRIP_FILES ON)
# The program's install step puts it here rather than beside the bundles' prefix.
set(CPACK_CUSTOM_INSTALL_VARIABLES "VEKT_PACKAGE_PROGRAM_DIR=/usr/bin")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# dpkg-shlibdeps runs in cmake/DebianStaging.cmake instead: CPack's own run would add ldconfig
# to the maintainer scripts for a module in a private folder of /usr/lib, which no ldconfig
# cache should hold, and would list the OpenCL loader once for each API level used.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/DebianStaging.cmake")
set(CPACK_VEKT_DEBIAN_DIR "${PROJECT_SOURCE_DIR}/packaging/debian")
set(CPACK_VEKT_OBJCOPY "${CMAKE_OBJCOPY}")
set(vekt_opencl_driver "pocl-opencl-icd | opencl-icd")

# A description's first line is the package's synopsis; the rest is its description.
set(CPACK_DEBIAN_PLUGINS_PACKAGE_NAME vekt-ofx-plugins)
set(CPACK_COMPONENT_PLUGINS_DESCRIPTION
  "OpenFX image-effect plug-ins rendering with OpenCL
Eighteen OpenFX image-effect plug-ins: colour corrections (ASC CDL,
brightness and contrast, HSL, colour balance), creative effects (invert,
threshold, sepia, black and white, mirror, pixelate), blurs (quick blur,
sharpen), a mask generator, linear and clock wipes, a solid colour and
test patterns, all rendering their pixels as OpenCL kernels on the
host's OpenCL device or on one of their own, and Time Slice, a CPU
diagnostic effect.
.
The bundles are installed in /usr/OFX/Plugins, where OpenFX hosts look
for plug-ins.")
set(CPACK_DEBIAN_PLUGINS_PACKAGE_RECOMMENDS "${vekt_opencl_driver}")

set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME vekt-render)
set(CPACK_COMPONENT_PROGRAM_DESCRIPTION
  "command-line renderer for OpenFX image effects
vekt-render applies any OpenFX image effect, the Vekt effects among
them, to images and frame sequences through its own OpenFX host, on an
OpenCL device. It renders filters, transitions and generators with
keyframed parameters, lists and describes plug-ins, renders a demo
gallery, and serves a page that previews an effect live as its controls
move.
.
A Slurm job script splits a long render into the tasks of an array job.")
set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS
  "vekt-ofx-plugins (= ${PROJECT_VERSION}), ${vekt_opencl_driver}")
# Header-only libraries compiled into the program, whose notices its copyright file carries.
set(CPACK_VEKT_PROGRAM_EMBEDDED libcli11-dev nlohmann-json3-dev)

# The changelog's latest entry is the version packaged.
file(STRINGS "${CPACK_VEKT_DEBIAN_DIR}/changelog" changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^vekt \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog begins with '${changelog_head}': "
    "give version ${PROJECT_VERSION} an entry there")
endif()

include(CPack)
