# The Windows distribution: build/win64/dist/QV-Arpeggiator-<version>-win64.zip
# with the stripped modules, the validator, the user README, the licence and the notices of
# the runtime linked into the module. ./dev dist copies it to dist/.
set(QV_DIST_NAME QV-Arpeggiator-${PROJECT_VERSION}-win64)
set(QV_DIST_ZIP ${CMAKE_BINARY_DIR}/dist/${QV_DIST_NAME}.zip)
set(stage ${CMAKE_BINARY_DIR}/dist/stage/${QV_DIST_NAME})

set(VERSION ${PROJECT_VERSION})
configure_file(${PROJECT_SOURCE_DIR}/docs/user/README.txt ${CMAKE_BINARY_DIR}/dist/README.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/dist/LICENSE.txt COPYONLY)

# Debian's copyright files of the cross toolchain's runtime packages, and
# of the libraries compiled into the validator.
set(notices
  /usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright gcc-runtime.txt
  /usr/share/doc/mingw-w64-x86-64-dev/copyright mingw-w64.txt
  /usr/share/doc/libcli11-dev/copyright cli11.txt
  /usr/share/doc/nlohmann-json3-dev/copyright nlohmann-json.txt
  ${QV_PUGIXML_SOURCE_DIR}/LICENSE.md pugixml.txt)
set(notice_commands)
set(notice_files)
while(notices)
  list(POP_FRONT notices source name)
  if(NOT EXISTS ${source})
    message(FATAL_ERROR "${source} is missing: the distribution needs the notices of the runtime it links")
  endif()
  list(APPEND notice_commands COMMAND ${CMAKE_COMMAND} -E copy ${source} ${stage}/third-party/${name})
  list(APPEND notice_files ${source})
endwhile()

# Every module on the list that ships (cmake/our_modules.cmake).
qv_modules(shipped SHIPPED)
set(module_commands)
foreach(module IN LISTS shipped)
  list(APPEND module_commands COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${module}> ${stage}/${module}.qvp)
endforeach()

add_custom_command(OUTPUT ${QV_DIST_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}/third-party
  ${module_commands}
  COMMAND ${CMAKE_STRIP} --strip-all -o ${stage}/qvvalidate.exe $<TARGET_FILE:qvvalidate>
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/dist/README.txt ${CMAKE_BINARY_DIR}/dist/LICENSE.txt ${stage}
  ${notice_commands}
  # A fixed date, so that the same sources give the same zip.
  COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/dist/stage
          ${CMAKE_COMMAND} -E tar cf ${QV_DIST_ZIP} --format=zip "--mtime=2026-01-01 00:00:00Z" ${QV_DIST_NAME}
  DEPENDS ${shipped} qvvalidate ${CMAKE_BINARY_DIR}/dist/README.txt ${CMAKE_BINARY_DIR}/dist/LICENSE.txt ${notice_files}
  COMMENT "Packing ${QV_DIST_NAME}.zip"
  VERBATIM)
add_custom_target(distribution ALL DEPENDS ${QV_DIST_ZIP})
