# qv_layer_headers(target DIRECTORY dir HEADERS file...)
#
# Gives target an include root of its own, build/include/<target>, in which
# dir/file links to each of the layer's headers. Includes are written from the
# repository root ("midi/ump.h"), and a library sees only the roots of the
# targets it links: an include that crosses a layer the wrong way does not
# compile. (tests/layers/check_includes.cmake checks the same from the sources.)
function(qv_layer_headers target)
  cmake_parse_arguments(ARG "" "DIRECTORY" "HEADERS" ${ARGN})
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root}/${ARG_DIRECTORY})
  foreach(header IN LISTS ARG_HEADERS)
    get_filename_component(folder ${root}/${ARG_DIRECTORY}/${header} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${ARG_DIRECTORY}/${header} ${root}/${ARG_DIRECTORY}/${header} SYMBOLIC)
  endforeach()
  # Installed with the kit, the headers keep these paths under include/.
  list(TRANSFORM ARG_HEADERS PREPEND ${ARG_DIRECTORY}/ OUTPUT_VARIABLE installed)
  set_property(TARGET ${target} PROPERTY QV_LAYER_HEADERS ${installed})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE $<BUILD_INTERFACE:${root}> $<INSTALL_INTERFACE:include>)
  else()
    target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${root}> $<INSTALL_INTERFACE:include>)
  endif()
endfunction()

# The headers of a layer directory but those listed; with RECURSE, those of
# its subfolders too, as paths relative to it.
function(qv_headers_of directory out)
  cmake_parse_arguments(ARG "RECURSE" "" "EXCEPT" ${ARGN})
  set(glob GLOB)
  if(ARG_RECURSE)
    set(glob GLOB_RECURSE)
  endif()
  file(${glob} headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/${directory} ${PROJECT_SOURCE_DIR}/${directory}/*.h)
  if(ARG_EXCEPT)
    list(REMOVE_ITEM headers ${ARG_EXCEPT})
  endif()
  set(${out} ${headers} PARENT_SCOPE)
endfunction()
