# Writes vekt-render's manual page, compressed, from the program's --help, the help of each
# command it lists, and the hand-written sections of vekt-render.h2m. Run as:
#   cmake -DPROGRAM=<vekt-render> -DHELP2MAN=<help2man> -DINCLUDE=<vekt-render.h2m>
#         -DOUTPUT=<vekt-render.1.gz> -P manual_page.cmake
cmake_minimum_required(VERSION 3.25)
get_filename_component(work "${OUTPUT}" DIRECTORY)

execute_process(COMMAND "${PROGRAM}" --help OUTPUT_VARIABLE help COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCH "\nSubcommands:\n(([ ]+[a-z]+[^\n]*\n)+)" listed "${help}")
string(REGEX MATCHALL "\n[ ]+[a-z]+" commands "\n${CMAKE_MATCH_1}")
if(NOT commands)
  message(FATAL_ERROR "no commands found in the help of ${PROGRAM}")
endif()

# Each command's help, verbatim: roff escapes doubled, and no line taken for a request.
set(sections "[COMMANDS]\n")
foreach(command IN LISTS commands)
  string(STRIP "${command}" command)
  execute_process(COMMAND "${PROGRAM}" ${command} --help OUTPUT_VARIABLE text
    COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  string(APPEND sections ".SS \"vekt-render ${command}\"\n.nf\n${text}.fi\n")
endforeach()
file(WRITE "${work}/commands.h2m" "${sections}")

set(page "${work}/vekt-render.1")
execute_process(
  COMMAND "${HELP2MAN}" --no-info --section=1 --name "apply OpenFX image effects to images and frame sequences"
    --include "${INCLUDE}" --include "${work}/commands.h2m" --output "${page}" "${PROGRAM}"
  COMMAND_ERROR_IS_FATAL ANY)
# No name or time in the gzip header, so that the same page compresses to the same bytes.
execute_process(COMMAND gzip -9 -n -c "${page}" OUTPUT_FILE "${OUTPUT}" COMMAND_ERROR_IS_FATAL ANY)
