# Cross-build for 64-bit Windows with Debian's mingw-w64 (the posix thread model, which gives
# std::thread and std::mutex). Use: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(AXO_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${AXO_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${AXO_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${AXO_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${AXO_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The test programs run under wine: link the compiler's runtime statically so that no
# libstdc++/libgcc/winpthread DLL has to be found next to them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
