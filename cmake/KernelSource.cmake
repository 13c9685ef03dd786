# vekt_kernel_source(<out_var> <cl_file> <namespace>)
# Adds the build step that runs vekt-kernel-tokenizer on <cl_file> (relative paths start at the
# current source directory) to generate
# ${CMAKE_CURRENT_BINARY_DIR}/kernels/<stem>_kernel_source.cpp, which defines
# `extern const vekt::KernelSource <namespace>::kernelSource`. Sets <out_var> to that file, to be
# compiled into a target that links vekt_framework (for kernel_source.h).
function(vekt_kernel_source out_var cl_file namespace)
  cmake_path(ABSOLUTE_PATH cl_file BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
  cmake_path(GET cl_file STEM LAST_ONLY stem)
  set(output_dir "${CMAKE_CURRENT_BINARY_DIR}/kernels")
  set(output "${output_dir}/${stem}_kernel_source.cpp")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${output_dir}"
    COMMAND vekt-kernel-tokenizer "${cl_file}" "${output}" "${namespace}"
    DEPENDS vekt-kernel-tokenizer "${cl_file}"
    COMMENT "Tokenizing OpenCL kernel ${stem}.cl into ${namespace}::kernelSource"
    VERBATIM)
  set(${out_var} "${output}" PARENT_SCOPE)
endfunction()
