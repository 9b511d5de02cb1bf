# Cross build for 64-bit Windows with mingw-w64 (posix thread model),
# linked statically so that sundial.exe needs no DLL beside it. The tests
# run under Wine through tests/wine/wine_run.sh.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(SUNDIAL_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${SUNDIAL_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SUNDIAL_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${SUNDIAL_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${SUNDIAL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# The wrapper keeps one warm Wine server and a prefix of the build's own.
set(CMAKE_CROSSCOMPILING_EMULATOR
    env SUNDIAL_WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix
    ${CMAKE_CURRENT_LIST_DIR}/../tests/wine/wine_run.sh)
