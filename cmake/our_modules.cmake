# The one list of this tree's modules. A module is a folder at the top whose
# CMakeLists.txt declares it once:
#
#   qv_our_module(<Name> LIBRARY <library> DOCUMENT <file.xml> [SHIPS])
#
# It builds <Name>.qvp with qv_add_module, the library linked whole (its
# plugins register from static initialisation), makes the folder a layer
# whose row is every module folder's (QV_MODULE_LAYER_USES in
# cmake/layer_table.cmake), and puts the module on the list that the rest of
# the build reads: the distribution (SHIPS), the end-to-end and validator
# tests, tests/<folder>/ when it exists, the fuzz target fuzz/<library>_fuzzer.cpp
# when it exists; and ./dev, through <build>/modules.txt.
#
#   qv_list_module(<target>)
#
# puts a module built with qv_add_module alone on the list, unshipped: the
# kit's example, a project of its own that cannot call into ours.

# The folders at the top that declare a module, found by their declaration,
# so that a new module touches nothing outside its folder.
function(qv_find_module_folders out)
  file(GLOB lists CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/*/CMakeLists.txt)
  set(folders "")
  foreach(list IN LISTS lists)
    file(STRINGS ${PROJECT_SOURCE_DIR}/${list} declarations REGEX "^qv_our_module\\(")
    if(declarations)
      get_filename_component(folder ${list} DIRECTORY)
      list(APPEND folders ${folder})
    endif()
  endforeach()
  set(${out} ${folders} PARENT_SCOPE)
endfunction()

function(qv_our_module name)
  cmake_parse_arguments(ARG "SHIPS" "LIBRARY;DOCUMENT" "" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS OR NOT ARG_LIBRARY OR NOT ARG_DOCUMENT)
    message(FATAL_ERROR "qv_our_module(${name} LIBRARY <library> DOCUMENT <file.xml> [SHIPS]): "
      "${ARG_UNPARSED_ARGUMENTS}")
  endif()
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set_property(GLOBAL APPEND PROPERTY QV_MODULE_LAYERS ${folder})
  set_property(GLOBAL PROPERTY QV_MODULE_LAYER_TARGETS_${folder} ${ARG_LIBRARY})
  set_property(GLOBAL PROPERTY QV_MODULE_LIBRARY_${name} ${ARG_LIBRARY})
  set_property(GLOBAL PROPERTY QV_MODULE_FOLDER_${name} ${folder})
  # A fuzz build builds no module files, only the fuzz targets over the libraries.
  if(NOT QV_FUZZ)
    qv_add_module(${name} DOCUMENT ${ARG_DOCUMENT} WHOLE ${ARG_LIBRARY})
  endif()
  set_property(GLOBAL APPEND PROPERTY QV_MODULES ${name})
  if(ARG_SHIPS)
    set_property(GLOBAL APPEND PROPERTY QV_SHIPPED_MODULES ${name})
  endif()
endfunction()

function(qv_list_module name)
  set_property(GLOBAL APPEND PROPERTY QV_MODULES ${name})
endfunction()

# qv_modules(<out> [SHIPPED]): the modules on the list (or those that ship), in declaration order.
function(qv_modules out)
  cmake_parse_arguments(ARG "SHIPPED" "" "" ${ARGN})
  if(ARG_SHIPPED)
    get_property(modules GLOBAL PROPERTY QV_SHIPPED_MODULES)
  else()
    get_property(modules GLOBAL PROPERTY QV_MODULES)
  endif()
  set(${out} ${modules} PARENT_SCOPE)
endfunction()

# The module folders as layers, for qv_check_layer_links and the include check.
function(qv_module_layers out)
  get_property(layers GLOBAL PROPERTY QV_MODULE_LAYERS)
  set(${out} ${layers} PARENT_SCOPE)
endfunction()

# <build>/modules.txt, for ./dev: a line a module, "<Name> <library or -> shipped|unshipped".
# Deferred to the end of the configuration, when every module is declared.
function(qv_write_module_list)
  get_property(modules GLOBAL PROPERTY QV_MODULES)
  get_property(shipped GLOBAL PROPERTY QV_SHIPPED_MODULES)
  set(text "")
  foreach(name IN LISTS modules)
    get_property(library GLOBAL PROPERTY QV_MODULE_LIBRARY_${name})
    if(NOT library)
      set(library -)
    endif()
    set(state unshipped)
    if(name IN_LIST shipped)
      set(state shipped)
    endif()
    string(APPEND text "${name} ${library} ${state}\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/modules.txt "${text}")
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL qv_write_module_list)
