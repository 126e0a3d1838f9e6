# qv_add_module(<name> SOURCES file... DOCUMENT file.xml
#               [LIBRARIES lib...] [WHOLE lib...] [OUTPUT_NAME name] [OUTPUT_DIRECTORY dir]
#               [DEF exports.def] [MAP exports.map] [NO_ENTRY] [NO_PIN_CHECK] [NO_BUILD_PIN_CHECK]
#               [NO_STRIP] [NO_RUNTIME_RELEASE])
#
# A module file as hosts load it, <name>.qvp, from target <name>: an ELF
# shared object on Linux, a PE32+ DLL with the mingw toolchain. Its one
# export is MP_GetFactory; its description document rides along as section
# .gmpxml (ELF) or resource "GMPXML" 1 (Windows); the file is stripped, its
# debug information beside it in <name>.qvp.debug (NO_STRIP keeps it in the
# file, for a fixture that must carry it). The module links the
# framework and the MIDI layer; WHOLE libraries are linked whole, for
# plugins that register from static initialisation inside them.
#
# With a document, the build checks the module's code against it: it creates
# each plugin of the document and compares the pins its code registers (id,
# datatype, direction) with the document's, and a difference fails the
# build with one line naming the first; the same check is the CTest test
# <name>.pins (NO_BUILD_PIN_CHECK leaves only the test, for a fixture whose
# pins are wrong on purpose). Fixtures leave out the document, the entry point or the test;
# MAP replaces the ELF export list, DEF the Windows one. A Windows file links
# the C++ runtime in, gives its exception pool back at unload and guards its
# function-local statics without the lock that runtime would leave behind (a
# fixture may leave both out: NO_RUNTIME_RELEASE).
#
# This file is installed with the kit: the same function builds our own
# module and an author's.
# The files a module is built from: in our tree, the entry point of module/
# and the build support of sdk/; the installed package points both at its
# support folder first.
get_property(_qv_kit_support GLOBAL PROPERTY QV_MODULE_SUPPORT_DIR)
if(NOT _qv_kit_support)
  get_filename_component(_qv_kit_tree ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
  set_property(GLOBAL PROPERTY QV_MODULE_SUPPORT_DIR ${_qv_kit_tree}/sdk)
  set_property(GLOBAL PROPERTY QV_MODULE_ENTRY_POINT ${_qv_kit_tree}/module/entry_point.cpp)
  set_property(GLOBAL PROPERTY QV_PIN_CHECK_SOURCE ${_qv_kit_tree}/sdk/pin_check.cpp)
  set_property(GLOBAL PROPERTY QV_DOCUMENT_HEADER_SOURCE ${_qv_kit_tree}/sdk/document_header.cpp)
endif()

function(qv_add_module target)
  cmake_parse_arguments(ARG "NO_ENTRY;NO_PIN_CHECK;NO_BUILD_PIN_CHECK;NO_STRIP;NO_RUNTIME_RELEASE" "OUTPUT_NAME;DOCUMENT;DEF;MAP;OUTPUT_DIRECTORY"
    "LIBRARIES;WHOLE;SOURCES" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "qv_add_module(${target}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  get_property(support GLOBAL PROPERTY QV_MODULE_SUPPORT_DIR)
  get_property(entry_point GLOBAL PROPERTY QV_MODULE_ENTRY_POINT)
  if(NOT ARG_OUTPUT_NAME)
    set(ARG_OUTPUT_NAME ${target})
  endif()
  if(NOT ARG_OUTPUT_DIRECTORY)
    set(ARG_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  endif()
  if(ARG_DOCUMENT)
    get_filename_component(ARG_DOCUMENT ${ARG_DOCUMENT} ABSOLUTE)
  endif()
  add_library(${target} MODULE ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".qvp" OUTPUT_NAME ${ARG_OUTPUT_NAME}
    LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY} RUNTIME_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY})
  if(NOT ARG_NO_ENTRY)
    target_sources(${target} PRIVATE ${entry_point})
  endif()
  foreach(library IN LISTS ARG_WHOLE)
    target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${library}>")
  endforeach()
  target_link_libraries(${target} PRIVATE ${ARG_LIBRARIES} Qv::framework Qv::midi Qv::module)

  if(WIN32)
    if(ARG_DEF)
      target_sources(${target} PRIVATE ${ARG_DEF})
    elseif(NOT ARG_NO_ENTRY)
      target_sources(${target} PRIVATE ${support}/exports.def)
    endif()
    # The runtime linked in gives its exception pool back at unload, and
    # the guards of function-local statics keep no lock to leave behind.
    if(NOT ARG_NO_RUNTIME_RELEASE AND NOT ARG_NO_ENTRY)
      target_sources(${target} PRIVATE ${support}/static_runtime_release.cpp ${support}/static_guard.cpp)
    endif()
    if(ARG_DOCUMENT)
      set(QV_DESCRIPTION_DOCUMENT ${ARG_DOCUMENT})
      set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_document.rc)
      configure_file(${support}/description_document.rc.in ${rc} @ONLY)
      target_sources(${target} PRIVATE ${rc})
      set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${ARG_DOCUMENT})
    endif()
  else()
    if(ARG_DOCUMENT)
      # One object per module: the section's contents come from a definition.
      set(section ${CMAKE_CURRENT_BINARY_DIR}/${target}_document_section.cpp)
      configure_file(${support}/description_section.cpp ${section} COPYONLY)
      target_sources(${target} PRIVATE ${section})
      set_property(SOURCE ${section} APPEND PROPERTY OBJECT_DEPENDS ${ARG_DOCUMENT})
      set_property(SOURCE ${section} APPEND PROPERTY COMPILE_DEFINITIONS QV_DESCRIPTION_DOCUMENT="${ARG_DOCUMENT}")
    endif()
    set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    set(map ${support}/exports.map)
    if(ARG_MAP)
      set(map ${ARG_MAP})
    endif()
    # The C++ runtime stays a shared library: linked in, it would leave its
    # exception pool behind at every unload (72 KB a load, to a host that rescans).
    target_link_options(${target} PRIVATE -Wl,--version-script=${map} -Wl,--no-undefined)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
  endif()

  # What ships is stripped, on either system (the kit's own libraries carry
  # debug information into every module); it stays beside the file in
  # NAME.qvp.debug, which debuggers find by the link.
  if(NOT ARG_NO_STRIP)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> $<TARGET_FILE:${target}>.debug
      COMMAND ${CMAKE_STRIP} --strip-all $<TARGET_FILE:${target}>
      COMMAND ${CMAKE_COMMAND} -E chdir $<TARGET_FILE_DIR:${target}>
              ${CMAKE_OBJCOPY} --add-gnu-debuglink=$<TARGET_FILE_NAME:${target}>.debug $<TARGET_FILE_NAME:${target}>
      VERBATIM)
  endif()

  if(ARG_DOCUMENT AND NOT ARG_NO_ENTRY AND NOT ARG_NO_PIN_CHECK)
    qv_add_pin_check(${target} DOCUMENT ${ARG_DOCUMENT} SOURCES ${ARG_SOURCES} LIBRARIES ${ARG_LIBRARIES}
      WHOLE ${ARG_WHOLE})
    # The code compiled as the module's is: what an author adds to <name> reaches the check too.
    target_compile_definitions(${target}_pin_check PRIVATE $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
    target_compile_options(${target}_pin_check PRIVATE $<TARGET_PROPERTY:${target},COMPILE_OPTIONS>)
    target_include_directories(${target}_pin_check PRIVATE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
    # And as part of the build, so that a project without tests cannot miss
    # it: a mismatch fails the build with its line, as a compile error does.
    # A cross build runs it under the toolchain's emulator, when it has one.
    if(NOT ARG_NO_BUILD_PIN_CHECK AND (NOT CMAKE_CROSSCOMPILING OR CMAKE_CROSSCOMPILING_EMULATOR))
      set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.pins.checked)
      add_custom_command(OUTPUT ${stamp}
        COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${target}_pin_check> ${ARG_DOCUMENT}
        COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
        DEPENDS ${target}_pin_check ${ARG_DOCUMENT}
        COMMENT "Checking the pins of ${target} against ${ARG_DOCUMENT}"
        VERBATIM)
      add_custom_target(${target}_pins_checked ALL DEPENDS ${stamp})
    endif()
  endif()
endfunction()

# qv_add_pin_check(<name> DOCUMENT file.xml SOURCES file... [LIBRARIES ...] [WHOLE ...])
#
# The program <name>_pin_check (the module's code, in a program of its own)
# and the test <name>.pins that runs it on the document. For a fixture whose
# pins are wrong on purpose, qv_add_module's NO_PIN_CHECK and this alone.
function(qv_add_pin_check target)
  cmake_parse_arguments(ARG "" "DOCUMENT" "LIBRARIES;WHOLE;SOURCES" ${ARGN})
  get_property(main GLOBAL PROPERTY QV_PIN_CHECK_SOURCE)
  set(check ${target}_pin_check)
  add_executable(${check} ${main} ${ARG_SOURCES})
  foreach(library IN LISTS ARG_WHOLE)
    target_link_libraries(${check} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${library}>")
  endforeach()
  target_link_libraries(${check} PRIVATE ${ARG_LIBRARIES} Qv::description Qv::framework Qv::midi Qv::module)
  set_target_properties(${check} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  add_test(NAME ${target}.pins COMMAND ${check} ${ARG_DOCUMENT})
endfunction()

# qv_document_header(<target> DOCUMENT file.xml NAME <Name>)
#
# Writes <Name>.h at build time from the document, read by the reader hosts
# use: in namespace <Name>, for each plugin an array of DocumentPin
# (framework/document_pin.h) by pin position, named after the plugin's id in
# lower camel case ("QV Echo" is qvEcho). <target>, the module or the library
# its code is in, includes it as "<Name>.h"; the plugin hands the array to
# startAsDocumented, and can static_assert its own tables against the
# choices. A cross build runs the writer under the toolchain's emulator.
function(qv_document_header target)
  cmake_parse_arguments(ARG "" "DOCUMENT;NAME" "" ${ARGN})
  if(NOT ARG_DOCUMENT OR NOT ARG_NAME OR ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "qv_document_header(${target} DOCUMENT file.xml NAME <Name>): ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    message(FATAL_ERROR "qv_document_header(${target}): a cross build runs the header's writer under the "
      "toolchain's emulator (CMAKE_CROSSCOMPILING_EMULATOR), and this toolchain names none")
  endif()
  get_filename_component(ARG_DOCUMENT ${ARG_DOCUMENT} ABSOLUTE)
  if(NOT TARGET qv_document_header)
    get_property(source GLOBAL PROPERTY QV_DOCUMENT_HEADER_SOURCE)
    add_executable(qv_document_header ${source})
    target_link_libraries(qv_document_header PRIVATE Qv::description)
    set_target_properties(qv_document_header PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  endif()
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/${target}_document)
  set(header ${folder}/${ARG_NAME}.h)
  add_custom_command(OUTPUT ${header}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:qv_document_header> ${ARG_DOCUMENT} ${header} ${ARG_NAME}
    DEPENDS qv_document_header ${ARG_DOCUMENT}
    COMMENT "Reading what ${ARG_DOCUMENT} says of each pin into ${ARG_NAME}.h"
    VERBATIM)
  target_sources(${target} PRIVATE ${header})
  target_include_directories(${target} PRIVATE ${folder})
endfunction()
