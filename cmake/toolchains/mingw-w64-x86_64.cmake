# Cross-builds kelvoma for 64-bit Windows with Debian's mingw-w64 compiler
# (g++-mingw-w64-x86-64):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake
# The programs are linked statically, so that they need no DLL beyond the
# system's own. Tests built this way run under wine64 (tests/windows).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KELVOMA_MINGW_PREFIX x86_64-w64-mingw32)
# The posix thread model, whose C++ library has std::mutex (GoogleTest needs
# it); linked statically, its winpthreads is no DLL of its own.
find_program(CMAKE_CXX_COMPILER NAMES ${KELVOMA_MINGW_PREFIX}-g++-posix ${KELVOMA_MINGW_PREFIX}-g++
             REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${KELVOMA_MINGW_PREFIX}-gcc-posix ${KELVOMA_MINGW_PREFIX}-gcc)
find_program(CMAKE_RC_COMPILER NAMES ${KELVOMA_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KELVOMA_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests run the .exe files through wine64.
find_program(KELVOMA_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(KELVOMA_WINE NAMES wine64 wine)
if(KELVOMA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KELVOMA_WINE})
endif()
