# Checks that effects read their parameter values by the indices named beside their tables:
#   cmake -DROOT=<tree> -P param_index_rule.cmake
# A numeric index into the values (`values.params[0]`) reads whatever the table holds there,
# which a reordered table changes silently; `params[kAngle]`, found by script name with
# paramIndex, does not compile when the name is wrong.
# Prints one line per numeric index, "<file>:<line>: <text>", and fails if there is any.
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED ROOT OR NOT IS_DIRECTORY "${ROOT}")
  message(FATAL_ERROR "usage: cmake -DROOT=<source tree> -P param_index_rule.cmake")
endif()

file(GLOB_RECURSE sources LIST_DIRECTORIES false "${ROOT}/effects/*.h" "${ROOT}/effects/*.cpp")
set(found 0)
foreach(source IN LISTS sources)
  file(STRINGS "${source}" lines)
  set(number 0)
  foreach(text IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(text MATCHES "params *(\\[ *[0-9]+ *\\]|\\.at *\\( *[0-9]+ *\\))")
      file(RELATIVE_PATH shown "${ROOT}" "${source}")
      string(STRIP "${text}" stripped)
      message("${shown}:${number}: ${stripped} (read a parameter by the index named for it)")
      math(EXPR found "${found} + 1")
    endif()
  endforeach()
endforeach()

if(found GREATER 0)
  message(FATAL_ERROR "${found} parameter value(s) read by a numeric index")
endif()
