# Runs a program and expects exit status 0 and exactly the output of a file
# (line ends as the platform writes them). -DPROGRAM= -DARGUMENTS= (words
# separated by |) -DEMULATOR= (likewise, may be empty) -DEXPECTED=
# [-DDIRECTORY= the folder to run it in]
string(REPLACE "|" ";" emulator "${EMULATOR}")
string(REPLACE "|" ";" arguments "${ARGUMENTS}")
if(NOT DIRECTORY)
  set(DIRECTORY .)
endif()
execute_process(COMMAND ${emulator} ${PROGRAM} ${arguments} WORKING_DIRECTORY ${DIRECTORY} RESULT_VARIABLE status
  OUTPUT_VARIABLE output ERROR_VARIABLE errors)
string(REPLACE "\r\n" "\n" output "${output}")
file(READ ${EXPECTED} expected)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} exited with ${status}:\n${errors}${output}")
endif()
if(NOT output STREQUAL expected)
  message(FATAL_ERROR "${PROGRAM} printed\n${output}\ninstead of\n${expected}")
endif()
