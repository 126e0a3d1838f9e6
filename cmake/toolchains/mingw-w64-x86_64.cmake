# Cross build for 64-bit Windows with Debian's mingw-w64 (posix thread model).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# The module must load where no compiler runtime is installed, and the test
# programs must run under wine without the toolchain's DLLs on a path.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

find_program(WINE_EXECUTABLE NAMES wine wine64 REQUIRED)
# With address space randomisation, about one wine start in a few thousand
# finds the shared user data's fixed address taken and fails before main.
find_program(SETARCH_EXECUTABLE setarch)
if(SETARCH_EXECUTABLE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${SETARCH_EXECUTABLE};x86_64;-R;${WINE_EXECUTABLE}")
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR "${WINE_EXECUTABLE}")
endif()
