# Warnings and sanitizers shared by every target of the project.
add_library(vekt_compile_options INTERFACE)
target_compile_options(vekt_compile_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
  # Designated initializers that leave members at their defaults are intended.
  -Wno-missing-field-initializers
  $<$<BOOL:${VEKT_WARNINGS_AS_ERRORS}>:-Werror>)

if(VEKT_SANITIZE)
  target_compile_options(vekt_compile_options INTERFACE
    -fsanitize=${VEKT_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(vekt_compile_options INTERFACE -fsanitize=${VEKT_SANITIZE})
endif()
