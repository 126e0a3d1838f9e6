# Unpacks the distribution as a user would, loads the arpeggiator with the C
# host and validates every module that ships with the shipped validator: the
# zip holds exactly the modules the list says ship, as built. -DZIP= -DNAME=
# -DMODULE= (the built arpeggiator) -DMODULES= (every built module that
# ships, separated by |) -DHOST= -DEMULATOR= (its words separated by |) -DWORK=
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${ZIP} WORKING_DIRECTORY ${WORK} RESULT_VARIABLE unpacked)
if(NOT unpacked EQUAL 0)
  message(FATAL_ERROR "${ZIP} does not unpack: ${unpacked}")
endif()

file(GLOB_RECURSE files RELATIVE ${WORK} ${WORK}/*)
list(SORT files)
string(REPLACE "|" ";" MODULES "${MODULES}")
set(names "")
foreach(module IN LISTS MODULES)
  get_filename_component(name ${module} NAME)
  list(APPEND names ${name})
endforeach()
set(expected ${names} LICENSE.txt README.txt qvvalidate.exe third-party/cli11.txt third-party/gcc-runtime.txt
  third-party/mingw-w64.txt third-party/nlohmann-json.txt third-party/pugixml.txt)
list(TRANSFORM expected PREPEND ${NAME}/)
list(SORT expected)
if(NOT files STREQUAL expected)
  message(FATAL_ERROR "the zip holds\n  ${files}\ninstead of\n  ${expected}")
endif()

set(root ${WORK}/${NAME})
foreach(module IN LISTS MODULES)
  get_filename_component(name ${module} NAME)
  file(SHA256 ${root}/${name} shipped)
  file(SHA256 ${module} built)
  if(NOT shipped STREQUAL built)
    message(FATAL_ERROR "the zip's ${name} is not the built (stripped) one")
  endif()
endforeach()
file(READ ${root}/README.txt readme)
foreach(text ${names} "QV Arpeggiator" "Clock" "Reset" "Mode" "Octave" "MIDI In" "MIDI Out" "Leaving Mode Off"
    "QV Pattern Arpeggiator" "Octave Order" "Retrigger" "At Cycle End")
  string(FIND "${readme}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "README.txt does not mention ${text}")
  endif()
endforeach()
file(READ ${root}/LICENSE.txt license)
if(NOT license MATCHES "Copyright")
  message(FATAL_ERROR "LICENSE.txt has no copyright line")
endif()

string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(COMMAND ${emulator} ${HOST} ${root}/Arpeggiator.qvp RESULT_VARIABLE loaded
  OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT loaded EQUAL 0)
  message(FATAL_ERROR "the unpacked module failed the C host (${loaded}):\n${output}")
endif()
message(STATUS "${output}")

# The shipped validator passes the shipped modules, from where they landed.
execute_process(COMMAND ${emulator} ${root}/qvvalidate.exe --seed 1 --sessions 2 ${names}
  WORKING_DIRECTORY ${root} RESULT_VARIABLE validated OUTPUT_VARIABLE report ERROR_VARIABLE errors)
if(NOT validated EQUAL 0 OR NOT report MATCHES "\n[0-9]+ passed, 0 failed")
  message(FATAL_ERROR "the unpacked qvvalidate.exe did not pass the unpacked modules (${validated}):\n${report}${errors}")
endif()
file(REMOVE_RECURSE ${WORK})
