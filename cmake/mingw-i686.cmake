# Cross-building the 32-bit Windows program with Debian's mingw-w64, posix-threads variant
# (std::thread needs it), and running what it builds under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(KORVENEL_MINGW i686-w64-mingw32)
set(CMAKE_C_COMPILER ${KORVENEL_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KORVENEL_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${KORVENEL_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KORVENEL_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained executable: no libgcc, libstdc++ or winpthread DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# CTest runs the cross-built programs under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run)
