# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) once every component is installed in its staging
# folder and before the packages are made: completes each package the way Debian's own tools
# would (dh_strip, dh_installchangelogs, dh_shlibdeps, dh_lintian).
cmake_minimum_required(VERSION 3.25)

# The groups of a Depends field, each alternative of a package named once: of groups that
# begin with the same package (dpkg-shlibdeps gives one per symbol version of a library), the
# one asking for the highest version of it is kept.
function(merge_dependencies out)
  set(kept_names)
  set(kept)
  string(REPLACE "," ";" groups "${ARGN}")
  foreach(group IN LISTS groups)
    string(STRIP "${group}" group)
    if(group STREQUAL "")
      continue()
    endif()
    string(REGEX MATCH "^[^ |(]+" name "${group}")
    set(version 0)
    if(group MATCHES "^[^ |(]+ *\\(>= *([^)]+)\\)")
      set(version "${CMAKE_MATCH_1}")
    endif()
    list(FIND kept_names "${name}" at)
    if(at EQUAL -1)
      list(APPEND kept_names "${name}")
      list(APPEND kept "${group}")
      set(version_${name} "${version}")
    elseif(version VERSION_GREATER version_${name})
      list(REMOVE_AT kept ${at})
      list(INSERT kept ${at} "${group}")
      set(version_${name} "${version}")
    endif()
  endforeach()
  list(JOIN kept ", " joined)
  set(${out} "${joined}" PARENT_SCOPE)
endfunction()

file(READ "${CPACK_RESOURCE_FILE_LICENSE}" license)
file(READ "${CPACK_VEKT_DEBIAN_DIR}/copyright.in" copyright_head)
set(shlibdeps_dir "${CPACK_TOPLEVEL_DIRECTORY}/shlibdeps")

foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER "${component}" upper)
  set(package "${CPACK_DEBIAN_${upper}_PACKAGE_NAME}")
  set(root "${CPACK_TEMPORARY_DIRECTORY}/${component}")
  if(NOT IS_DIRECTORY "${root}")
    message(FATAL_ERROR "no staging folder for ${component}: ${root}")
  endif()

  # The binaries are stripped already (CPACK_STRIP_FILES); the compiler's notes go too.
  file(GLOB_RECURSE files LIST_DIRECTORIES false "${root}/*")
  set(binaries)
  foreach(file IN LISTS files)
    file(READ "${file}" magic LIMIT 4 HEX)
    if(magic STREQUAL "7f454c46" AND NOT IS_SYMLINK "${file}")
      execute_process(COMMAND "${CPACK_VEKT_OBJCOPY}" --remove-section=.comment --remove-section=.note
        "${file}" COMMAND_ERROR_IS_FATAL ANY)
      list(APPEND binaries "${file}")
    endif()
  endforeach()

  # The install prefix CPack makes for every component, left empty in the program's.
  file(GLOB_RECURSE folders LIST_DIRECTORIES true "${root}/*")
  list(SORT folders ORDER DESCENDING)
  foreach(folder IN LISTS folders)
    if(IS_DIRECTORY "${folder}")
      file(GLOB entries "${folder}/*")
      if(NOT entries)
        file(REMOVE_RECURSE "${folder}")
      endif()
    endif()
  endforeach()

  set(doc "${root}/usr/share/doc/${package}")
  file(MAKE_DIRECTORY "${doc}")
  execute_process(COMMAND gzip -9 -n -c "${CPACK_VEKT_DEBIAN_DIR}/changelog"
    OUTPUT_FILE "${doc}/changelog.gz" COMMAND_ERROR_IS_FATAL ANY)
  set(copyright "${copyright_head}${license}")
  foreach(embedded IN LISTS CPACK_VEKT_${upper}_EMBEDDED)
    file(READ "/usr/share/doc/${embedded}/copyright" notice)
    string(APPEND copyright "\n\n${package} is compiled with the headers of Debian's ${embedded}; "
      "its copyright file follows.\n\n${notice}")
  endforeach()
  file(WRITE "${doc}/copyright" "${copyright}")
  set(overrides "${CPACK_VEKT_DEBIAN_DIR}/${package}.lintian-overrides")
  if(EXISTS "${overrides}")
    file(MAKE_DIRECTORY "${root}/usr/share/lintian/overrides")
    file(COPY_FILE "${overrides}" "${root}/usr/share/lintian/overrides/${package}")
  endif()

  # The shared libraries the binaries need, as Debian's packages of them name themselves.
  if(binaries)
    file(REMOVE_RECURSE "${shlibdeps_dir}")
    file(WRITE "${shlibdeps_dir}/debian/control" "")
    execute_process(COMMAND dpkg-shlibdeps -O ${binaries}
      WORKING_DIRECTORY "${shlibdeps_dir}" OUTPUT_VARIABLE substvars ERROR_VARIABLE complaints
      RESULT_VARIABLE status)
    # Its warning that the binaries are not under debian/<package> is no news here.
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "dpkg-shlibdeps failed for ${package}: ${complaints}")
    endif()
    string(REGEX REPLACE "^.*shlibs:Depends=([^\n]*).*$" "\\1" libraries "${substvars}")
    merge_dependencies(depends "${CPACK_DEBIAN_${upper}_PACKAGE_DEPENDS},${libraries}")
    set(CPACK_DEBIAN_${upper}_PACKAGE_DEPENDS "${depends}")
    file(REMOVE_RECURSE "${shlibdeps_dir}")
  endif()
endforeach()
