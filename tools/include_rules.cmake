# Checks the one-way doors between the rooms of a source tree:
#   cmake -DROOT=<tree> -P include_rules.cmake
# Every quoted include names the folder it comes from. framework/ and effects/ never include
# host/; host/ never includes framework/ or effects/ and meets plug-ins only through the ABI;
# timeslice/ and framework/ share nothing. The program's rooms stack one way: image_files/
# stands on host/ alone; front/, which vekt-render, python/ and preview/ share, on image_files/
# and host/; preview/ on front/; cli/ on all of them; python/ on front/, never on cli/ or
# preview/. None of them reaches plug-ins but through host/. The build files keep the same
# doors: no room links the library of a room it may not include.
# Prints one line per broken rule, "<file>:<line>: <what> (<rule>)", and fails if there is any.
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED ROOT OR NOT IS_DIRECTORY "${ROOT}")
  message(FATAL_ERROR "usage: cmake -DROOT=<source tree> -P include_rules.cmake")
endif()

# The include roots each room may not use, and the library targets it may not link.
set(forbidden_framework host cli timeslice front image_files preview python)
set(forbidden_effects host cli timeslice front image_files preview python)
set(forbidden_host framework effects cli timeslice front image_files preview python)
set(forbidden_timeslice framework effects host cli front image_files preview python)
set(forbidden_image_files framework effects timeslice cli front preview python)
set(forbidden_front framework effects timeslice cli preview python)
set(forbidden_preview framework effects timeslice cli python)
set(forbidden_cli framework effects timeslice python)
set(forbidden_python framework effects timeslice cli preview)
set(library_framework vekt_framework)
set(library_host vekt_host)
set(library_image_files vekt_image_files vekt_image_files_loader)
set(library_front vekt_front)
set(library_preview vekt_preview)
set(library_cli vekt_cli)
set(rooms framework effects host timeslice image_files front preview cli python)

set(violations 0)

function(report file line what rule)
  file(RELATIVE_PATH shown "${ROOT}" "${file}")
  message("${shown}:${line}: ${what} (${rule})")
  math(EXPR count "${violations} + 1")
  set(violations ${count} PARENT_SCOPE)
endfunction()

function(check_sources room)
  file(GLOB_RECURSE sources LIST_DIRECTORIES false "${ROOT}/${room}/*.h" "${ROOT}/${room}/*.hpp"
       "${ROOT}/${room}/*.c" "${ROOT}/${room}/*.cpp" "${ROOT}/${room}/*.cl")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" lines)
    set(number 0)
    foreach(text IN LISTS lines)
      math(EXPR number "${number} + 1")
      if(NOT text MATCHES "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]+)[\">]")
        continue()
      endif()
      set(quoted "${CMAKE_MATCH_1}")
      set(included "${CMAKE_MATCH_2}")
      if(quoted STREQUAL "\"" AND NOT included MATCHES "/")
        report("${source}" ${number} "includes \"${included}\" by bare name"
               "an include names its folder")
        continue()
      endif()
      string(REGEX MATCH "^[^/]+" top "${included}")
      if(top IN_LIST forbidden_${room})
        report("${source}" ${number} "includes ${included}" "${room}/ never includes ${top}/")
      endif()
    endforeach()
  endforeach()
  set(violations ${violations} PARENT_SCOPE)
endfunction()

function(check_build_files room)
  file(GLOB_RECURSE build_files LIST_DIRECTORIES false "${ROOT}/${room}/CMakeLists.txt")
  foreach(build_file IN LISTS build_files)
    file(STRINGS "${build_file}" lines)
    set(number 0)
    foreach(text IN LISTS lines)
      math(EXPR number "${number} + 1")
      string(REGEX REPLACE "#.*" "" code "${text}")
      foreach(other IN LISTS forbidden_${room})
        foreach(library IN LISTS library_${other})
          if(code MATCHES "(^|[^A-Za-z0-9_])${library}($|[^A-Za-z0-9_])")
            report("${build_file}" ${number} "links ${library}" "${room}/ never uses ${other}/")
          endif()
        endforeach()
      endforeach()
    endforeach()
  endforeach()
  set(violations ${violations} PARENT_SCOPE)
endfunction()

foreach(room IN LISTS rooms)
  check_sources(${room})
  check_build_files(${room})
endforeach()

if(violations GREATER 0)
  message(FATAL_ERROR "${violations} include rule(s) broken")
endif()
message("include rules hold in ${ROOT}")
