# Installs the kit of the build in BUILD into a fresh prefix, copies the
# module EXAMPLE out of the tree, builds it there against the installed kit
# (for Windows with the kit's own toolchain file), runs its tests, and
# checks its module file NAME.qvp with VALIDATOR (under EMULATOR, if given).
# Then a project without tests whose module registers its pins out of order
# (from PINS_FIXTURES), and includes headers by their old names: its build
# must fail with the pin check's line.
# cmake -DBUILD=dir -DEXAMPLE=dir -DNAME=name -DWORK=dir -DVALIDATOR=path [-DEMULATOR=a|b]
#       [-DWINDOWS=ON] -DPINS_FIXTURES=dir -P build_out_of_tree.cmake
cmake_policy(VERSION 3.25)
string(REPLACE "|" ";" emulator "${EMULATOR}")

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${output}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
set(kit ${WORK}/kit)
run("installing the kit" ${CMAKE_COMMAND} --install ${BUILD} --prefix ${kit})
get_filename_component(example_name ${EXAMPLE} NAME)
file(COPY ${EXAMPLE} DESTINATION ${WORK}/elsewhere)
set(source ${WORK}/elsewhere/${example_name})
set(build ${source}/build)

set(configure -S ${source} -B ${build} -DCMAKE_PREFIX_PATH=${kit} -DCMAKE_BUILD_TYPE=Release)
if(WINDOWS)
  list(APPEND configure -DCMAKE_TOOLCHAIN_FILE=${kit}/lib/cmake/QvModule/toolchains/mingw-w64-x86_64.cmake)
endif()
run("configuring ${example_name} against the kit" ${CMAKE_COMMAND} ${configure})
run("building ${example_name}" ${CMAKE_COMMAND} --build ${build})
run("${example_name}'s tests" ${CMAKE_CTEST_COMMAND} --test-dir ${build} --output-on-failure)
if(NOT output MATCHES "100% tests passed")
  message(FATAL_ERROR "${example_name} ran no tests:\n${output}")
endif()
set(module ${build}/${NAME}.qvp)
if(NOT EXISTS ${module})
  message(FATAL_ERROR "${example_name} built no ${NAME}.qvp")
endif()
# The Windows file is built as it ships (stripped, runtime inside): warnings fail it too.
set(strict "")
if(WINDOWS)
  set(strict --strict)
endif()
run("qvvalidate on ${NAME}.qvp" ${emulator} ${VALIDATOR} ${strict} --seed 1 --sessions 4 --only-failed ${module})
message(STATUS "${NAME}.qvp built out of the tree against the kit, tested and validated:\n${output}")

set(pins ${WORK}/pins)
file(MAKE_DIRECTORY ${pins})
file(COPY ${PINS_FIXTURES}/pins_plugin.cpp ${PINS_FIXTURES}/pins.xml DESTINATION ${pins})
# The headers by the names kit 0.1 gave them still compile: else the build
# stops at them, not at the pin check.
file(WRITE ${pins}/old_names.cpp [=[
#include "framework/block_processing.h"
#include "framework/plugin_views.h"
static_assert(sizeof(MpBase) >= sizeof(MpPluginBase));
]=])
file(WRITE ${pins}/CMakeLists.txt [=[
cmake_minimum_required(VERSION 3.25)
project(Pins LANGUAGES CXX)
find_package(QvModule 0.1 CONFIG REQUIRED)
qv_add_module(Pins SOURCES pins_plugin.cpp old_names.cpp DOCUMENT pins.xml)
target_compile_definitions(Pins PRIVATE QV_PINS_SWAPPED)
]=])
string(REPLACE "${source}" "${pins}" pins_configure "${configure}")
string(REPLACE "${build}" "${pins}/build" pins_configure "${pins_configure}")
run("configuring a module without tests" ${CMAKE_COMMAND} ${pins_configure})
execute_process(COMMAND ${CMAKE_COMMAND} --build ${pins}/build RESULT_VARIABLE status OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(status EQUAL 0 OR NOT output MATCHES "plugin \"QV Pins\", pin 2: pins\.xml has \"Semitones\"")
  message(FATAL_ERROR "a module registering its pins out of order built (${status}):\n${output}")
endif()
message(STATUS "a module registering its pins out of order does not build")
