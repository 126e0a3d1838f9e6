# qv_add_module_file(target NAME file-name [DOCUMENT xml] [DEF exports.def] [MAP exports.map]
#                    [LIBRARIES ...] [WHOLE ...] [SOURCES ...] [NO_ENTRY])
#
# A module file as hosts load it: the entry point MP_GetFactory as its only
# export, and the description document as resource "GMPXML" 1 (Windows) or
# section .gmpxml (ELF); a DLL stripped, its debug information in a file
# of its own. WHOLE libraries are linked whole, for registrations
# that run from static initialisation. Test fixtures leave out the document
# or the entry point; MAP replaces the ELF export list.
function(qv_add_module_file target)
  cmake_parse_arguments(ARG "NO_ENTRY" "NAME;DOCUMENT;DEF;MAP;OUTPUT_DIRECTORY" "LIBRARIES;WHOLE;SOURCES" ${ARGN})
  add_library(${target} MODULE ${ARG_SOURCES})
  if(NOT ARG_OUTPUT_DIRECTORY)
    set(ARG_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  endif()
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".qvp" OUTPUT_NAME ${ARG_NAME}
    LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY} RUNTIME_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY})
  if(NOT ARG_NO_ENTRY)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/module/entry_point.cpp)
  endif()
  foreach(library IN LISTS ARG_WHOLE)
    target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${library}>")
  endforeach()
  target_link_libraries(${target} PRIVATE ${ARG_LIBRARIES} module)

  if(WIN32)
    set(def ${CMAKE_CURRENT_BINARY_DIR}/${target}.def)
    if(ARG_DEF)
      set(def ${ARG_DEF})
    elseif(ARG_NO_ENTRY)
      file(WRITE ${def} "LIBRARY \"${ARG_NAME}.qvp\"\nEXPORTS\n")
    else()
      file(WRITE ${def} "LIBRARY \"${ARG_NAME}.qvp\"\nEXPORTS\n    MP_GetFactory @1\n")
    endif()
    target_sources(${target} PRIVATE ${def})
    # What ships is stripped (a fifth of the size); the debug information
    # stays beside it in NAME.qvp.debug, which debuggers find by the link.
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> $<TARGET_FILE:${target}>.debug
      COMMAND ${CMAKE_STRIP} --strip-all $<TARGET_FILE:${target}>
      COMMAND ${CMAKE_COMMAND} -E chdir $<TARGET_FILE_DIR:${target}>
              ${CMAKE_OBJCOPY} --add-gnu-debuglink=$<TARGET_FILE_NAME:${target}>.debug $<TARGET_FILE_NAME:${target}>
      VERBATIM)
    if(ARG_DOCUMENT)
      set(QV_DESCRIPTION_DOCUMENT ${ARG_DOCUMENT})
      set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_document.rc)
      configure_file(${PROJECT_SOURCE_DIR}/module/description_document.rc.in ${rc} @ONLY)
      target_sources(${target} PRIVATE ${rc})
      set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${ARG_DOCUMENT})
    endif()
  else()
    if(ARG_DOCUMENT)
      # One object per module: the section's contents come from a definition.
      set(section ${CMAKE_CURRENT_BINARY_DIR}/${target}_document_section.cpp)
      configure_file(${PROJECT_SOURCE_DIR}/module/description_section.cpp ${section} COPYONLY)
      target_sources(${target} PRIVATE ${section})
      set_property(SOURCE ${section} APPEND PROPERTY OBJECT_DEPENDS ${ARG_DOCUMENT})
      set_property(SOURCE ${section} APPEND PROPERTY COMPILE_DEFINITIONS QV_DESCRIPTION_DOCUMENT="${ARG_DOCUMENT}")
    endif()
    set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    set(map ${PROJECT_SOURCE_DIR}/module/exports.map)
    if(ARG_MAP)
      set(map ${ARG_MAP})
    endif()
    target_link_options(${target} PRIVATE -Wl,--version-script=${map} -Wl,--no-undefined)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
  endif()
endfunction()
