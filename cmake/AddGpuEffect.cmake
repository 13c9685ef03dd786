include(OfxBundle)

# add_gpu_effect(<name> <folder> [KERNEL_LIBRARY <file>...])
# Builds the GPU plug-in vekt.<name> from effects/<folder>: the folder's C++ sources (its
# tables and handlers) and the kernel source tables made from its one OpenCL C file, over the
# framework. The kernel tables define vekt::kernelSource. KERNEL_LIBRARY names OpenCL C files,
# relative to effects/, holding kernel code that several effects share: they are put ahead of
# the folder's own file to make the one kernel text the plug-in carries.
function(add_gpu_effect name folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "KERNEL_LIBRARY")
  set(dir "${CMAKE_CURRENT_SOURCE_DIR}/${folder}")
  file(GLOB sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  file(GLOB kernels CONFIGURE_DEPENDS "${dir}/*.cl")
  list(LENGTH kernels kernel_count)
  if(NOT kernel_count EQUAL 1)
    message(FATAL_ERROR "effects/${folder} must hold exactly one .cl kernel file")
  endif()
  if(arg_KERNEL_LIBRARY)
    list(TRANSFORM arg_KERNEL_LIBRARY PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/")
    set(kernels ${arg_KERNEL_LIBRARY} ${kernels})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${kernels})
    set(text "")
    foreach(part IN LISTS kernels)
      file(READ "${part}" part_text)
      string(APPEND text "${part_text}")
    endforeach()
    set(kernels "${CMAKE_CURRENT_BINARY_DIR}/kernels/${folder}/${folder}.cl")
    file(WRITE "${kernels}.new" "${text}")
    file(COPY_FILE "${kernels}.new" "${kernels}" ONLY_IF_DIFFERENT)
    file(REMOVE "${kernels}.new")
  endif()
  vekt_kernel_source(kernel_tables "${kernels}" "vekt")
  add_ofx_bundle(vekt.${name}
    SOURCES ${sources} ${kernel_tables}
    LINK_LIBRARIES $<LINK_LIBRARY:WHOLE_ARCHIVE,vekt_framework> OpenCL::OpenCL)
  # Host-side arithmetic handed to kernels is exact to the order of its operations.
  target_compile_options(vekt.${name} PRIVATE -ffp-contract=off)
  set_property(GLOBAL APPEND PROPERTY VEKT_GPU_EFFECTS ${name})
  set_property(GLOBAL PROPERTY VEKT_EFFECT_KERNEL_${name} "${kernels}")
endfunction()
