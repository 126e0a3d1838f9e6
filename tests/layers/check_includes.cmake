# Fails when an #include crosses a layer the wrong way. Layers only point
# down: midi uses nothing of ours; the boundary headers only each other; the
# module uses neither framework nor arpeggiator; the framework never the
# arpeggiator; the host only the boundary headers of module/, and midi; the
# song layer midi alone; the tools everything but the module's inside, each
# program in its room: tools/common uses no program, tools/qvhost and
# tools/qvvalidate use tools/common and never each other.
# Usage: cmake -DROOT=<tree> -DBOUNDARY=<header>,... -P check_includes.cmake
cmake_policy(VERSION 3.25)
string(REPLACE "," ";" BOUNDARY "${BOUNDARY}")

# layer: the directories its files may include from ("module-boundary" is the
# boundary headers of module/ alone).
set(allowed_midi midi)
set(allowed_boundary module-boundary)
set(allowed_module module-boundary module)
set(allowed_framework module-boundary framework)
set(allowed_arpeggiator module-boundary module framework midi arpeggiator)
set(allowed_host module-boundary midi host)
set(allowed_song midi song)
set(allowed_tools/common tools/common)
set(allowed_tools/qvhost module-boundary midi host song tools/common tools/qvhost)
set(allowed_tools/qvvalidate module-boundary midi host tools/common tools/qvvalidate)
set(rooms tools/common tools/qvhost tools/qvvalidate)
set(ours module framework midi arpeggiator host song tools ${rooms} tests bench fuzz)

set(errors "")
foreach(layer midi module framework arpeggiator host song ${rooms})
  file(GLOB_RECURSE files ${ROOT}/${layer}/*.h ${ROOT}/${layer}/*.cpp ${ROOT}/${layer}/*.c)
  foreach(file IN LISTS files)
    get_filename_component(name ${file} NAME)
    set(kind ${layer})
    if(layer STREQUAL "module" AND name IN_LIST BOUNDARY)
      set(kind boundary)
    endif()
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "\"([^/\"]+)/([^\"]+)\"")
        continue()
      endif()
      set(target_dir ${CMAKE_MATCH_1})
      set(target_name ${CMAKE_MATCH_2})
      # A program's room is a layer of its own.
      if(target_dir STREQUAL "tools" AND target_name MATCHES "^([^/]+)/(.+)$")
        set(target_dir tools/${CMAKE_MATCH_1})
        set(target_name ${CMAKE_MATCH_2})
      endif()
      if(NOT target_dir IN_LIST ours)
        continue()
      endif()
      set(reached ${target_dir})
      if(target_dir STREQUAL "module" AND target_name IN_LIST BOUNDARY)
        set(reached module-boundary)
      endif()
      # Any layer that may use module/ may use its boundary headers.
      if(NOT reached IN_LIST allowed_${kind})
        file(RELATIVE_PATH shown ${ROOT} ${file})
        string(APPEND errors "${shown}: ${kind} must not include \"${target_dir}/${target_name}\"\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(errors)
  message(FATAL_ERROR "includes that cross a layer the wrong way:\n${errors}")
endif()
message(STATUS "every include points down its layers")
